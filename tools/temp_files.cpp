#include "tools/temp_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/exceptions.h"
#include "platform/file_stream.h"
#include "platform/host_file.h"
#include "tools/options.h"

namespace presetup::cli {

namespace fs = std::filesystem;

TReplacingOutput::TReplacingOutput(const std::string& hostPath) {
    if (hostPath == "-") {
        target_ = HostPath(hostPath);
        direct_ = std::make_unique<THandleStream>(1);
        return;
    }
    if ((direct_ = OpenHostDevice(hostPath))) {
        target_ = HostPath(hostPath);
        return;
    }
    std::error_code ec;
    fs::path target = HostPath(hostPath);
    if (fs::is_symlink(target, ec)) {
        target = fs::weakly_canonical(target, ec);
        if (ec) throw MakeFCreateError(hostPath, ec.message());
    }
    if (fs::is_directory(target, ec)) throw MakeFCreateError(hostPath, "is a folder");
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec)) throw MakeFCreateError(hostPath, "no such folder");
    target_ = target;
    try {
        replacing_ = std::make_unique<TReplacingFile>(target, hostPath);
    } catch (const Exception& e) {
        throw MakeFCreateError(hostPath, e.what());
    }
}

void TReplacingOutput::Commit() {
    if (!replacing_) {
        auto* file = dynamic_cast<THostFile*>(direct_.get());
        if (file && !file->Close()) throw MakeFCreateError(Utf8Of(target_), std::strerror(errno));
        return;
    }
    if (!replacing_->CloseStream()) throw MakeFCreateError(Utf8Of(target_), std::strerror(errno));
    std::string why;
    if (!replacing_->Replace(why)) throw MakeFCreateError(Utf8Of(target_), why);
}

TSpillStream::TSpillStream(int64_t memoryLimit) : limit_(memoryLimit) {}

TSpillStream::~TSpillStream() {
    file_.reset();
    // The path is set only on Windows, where the file must be closed before it can be removed.
    if (!file_path_.empty()) {
        std::error_code ec;
        fs::remove(file_path_, ec);
    }
}

TStream& TSpillStream::Current() { return file_ ? *file_ : static_cast<TStream&>(memory_); }

int32_t TSpillStream::Read(void* buffer, int32_t count) { return Current().Read(buffer, count); }

int32_t TSpillStream::Write(const void* buffer, int32_t count) {
    if (!file_ && memory_.Position() + count > limit_) {
        std::error_code ec;
        fs::path folder = fs::temp_directory_path(ec);
        if (ec) folder = ".";
        fs::path path;
        std::unique_ptr<THostFile> file = CreateUniqueHostFile(folder, "arkive-", path);
        // Gone from the folder at once where the host allows: nothing is left behind whatever
        // ends the process.
        if (HostRemovesOpenFiles())
            fs::remove(path, ec);
        else
            file_path_ = path;
        const int64_t at = memory_.Position();
        file->WriteBuffer(memory_.Bytes().data(), static_cast<int32_t>(memory_.Bytes().size()));
        file->Seek(at, SeekOrigin::soBeginning);
        file_ = std::move(file);
        memory_.Bytes().clear();
        memory_.Bytes().shrink_to_fit();
        memory_.SetPosition(0);
    }
    return Current().Write(buffer, count);
}

int64_t TSpillStream::Seek(int64_t offset, SeekOrigin origin) { return Current().Seek(offset, origin); }

int64_t TSpillStream::Size() { return Current().Size(); }

}  // namespace presetup::cli
