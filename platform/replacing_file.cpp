// The replacing file and its DOS form, in a held folder. The host form is a file of its own
// (replacing_host_file.cpp), so that a program that only expands links none of it.
#include "platform/replacing_file.h"

#include <cstdio>

#include "platform/exceptions.h"
#include "platform/held_folder.h"
#include "platform/requires.h"
#include "platform/replacing_form.h"

namespace presetup {

namespace {

class TDosForm : public TReplacingFile::TForm {
public:
    TDosForm(const THeldFolder& folder, const std::string& name,
             const std::function<void(const THostPath&)>* beforeCreate)
        : folder_(folder), name_(name), temporary_(FreeName()) {
        if (beforeCreate) (*beforeCreate)(folder_.HostPathOf(temporary_));
        stream_ = folder_.OpenFile(temporary_, fmCreate);
    }
    TStream& Stream() override { return *stream_; }
    TFileStream* FileStream() override { return stream_.get(); }
    bool CloseStream() override {
        stream_.reset();
        return true;
    }
    bool Rename(std::string&) override { return folder_.Rename(temporary_, name_); }
    void Remove() override { folder_.DeleteFile(temporary_); }

private:
    std::string FreeName() const {
        for (unsigned n = 0; n <= 0xFFFF; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "~ark%04X.tmp", n);
            if (!folder_.Exists(name)) return name;
        }
        throw MakeFCreateError(folder_.PathOf(name_), "no free name for a temporary file beside it");
    }

    const THeldFolder& folder_;
    std::string name_;
    std::string temporary_;
    std::unique_ptr<TFileStream> stream_;
};

}  // namespace

TReplacingFile::TReplacingFile(const THeldFolder& folder, const std::string& name,
                               const std::function<void(const THostPath&)>* beforeCreate)
    : form_(std::make_unique<TDosForm>(folder, name, beforeCreate)) {}

TReplacingFile::TReplacingFile(std::unique_ptr<TForm> form) : form_(std::move(form)) {}

TReplacingFile::~TReplacingFile() {
    try {
        Discard();
    } catch (...) {}
}

TStream& TReplacingFile::Stream() { return form_->Stream(); }

TFileStream& TReplacingFile::FileStream() {
    TFileStream* stream = form_->FileStream();
    PRESETUP_REQUIRES(stream != nullptr);
    return *stream;
}

bool TReplacingFile::CloseStream() {
    // A later close of the closed file succeeds: the loss is kept, not asked again.
    if (!form_->CloseStream()) lost_ = true;
    return !lost_;
}

bool TReplacingFile::Replace(std::string& why) {
    if (done_) return true;
    if (!CloseStream()) {
        why = "its last writes could not be completed";
        return false;
    }
    if (!form_->Rename(why)) return false;
    done_ = true;
    form_->Replaced();
    return true;
}

void TReplacingFile::Discard() {
    if (done_) return;
    done_ = true;
    form_->CloseStream();
    form_->Remove();
    form_->Replaced();
}

}  // namespace presetup
