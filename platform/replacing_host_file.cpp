// The host form of the replacing file: a temporary of a random name beside the target.
#include <filesystem>

#include "platform/exceptions.h"
#include "platform/host_file.h"
#include "platform/replacing_form.h"
#include "platform/stop_signals.h"

namespace presetup {

namespace {

namespace fs = std::filesystem;

class THostForm : public TReplacingFile::TForm {
public:
    THostForm(const fs::path& target, const std::string& shown) : target_(target) {
        fs::path folder = target.parent_path();
        if (folder.empty()) folder = ".";
        const std::string prefix = "." + Utf8Of(target.filename()) + ".";
        stream_ = CreateUniqueHostFile(folder, prefix, temporary_, shown);
        remove_on_stop_.Set(temporary_);
    }
    TStream& Stream() override { return *stream_; }
    bool CloseStream() override { return stream_->Close(); }
    bool Rename(std::string& why) override {
        // The target keeps its permission bits when it existed.
        std::error_code ec;
        const fs::file_status old = fs::status(target_, ec);
        if (fs::is_regular_file(old)) fs::permissions(temporary_, old.permissions(), ec);
        fs::rename(temporary_, target_, ec);
        if (ec) why = ec.message();
        return !ec;
    }
    void Remove() override {
        std::error_code ec;
        fs::remove(temporary_, ec);
    }
    void Replaced() override { remove_on_stop_.Set({}); }

private:
    fs::path target_;
    fs::path temporary_;
    std::unique_ptr<THostFile> stream_;
    TRemoveOnStop remove_on_stop_;
};

}  // namespace

TReplacingFile::TReplacingFile(const fs::path& target, const std::string& shown)
    : form_(std::make_unique<THostForm>(target, shown)) {}

}  // namespace presetup
