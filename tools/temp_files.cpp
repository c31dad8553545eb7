#include "tools/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <random>

#include "platform/exceptions.h"
#include "platform/file_stream.h"
#include "tools/options.h"

namespace presetup::cli {

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
int OpenHost(const fs::path& p, int flags) {
    return _wopen(p.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int ReadHost(int fd, void* b, int32_t n) { return _read(fd, b, static_cast<unsigned>(n)); }
int WriteHost(int fd, const void* b, int32_t n) { return _write(fd, b, static_cast<unsigned>(n)); }
int64_t SeekHost(int fd, int64_t at, int whence) { return _lseeki64(fd, at, whence); }
int CloseHost(int fd) { return _close(fd); }
constexpr int kCreateNew = _O_RDWR | _O_CREAT | _O_EXCL;
#else
int OpenHost(const fs::path& p, int flags) { return open(p.c_str(), flags | O_CLOEXEC, 0666); }
int ReadHost(int fd, void* b, int32_t n) { return static_cast<int>(read(fd, b, static_cast<size_t>(n))); }
int WriteHost(int fd, const void* b, int32_t n) { return static_cast<int>(write(fd, b, static_cast<size_t>(n))); }
int64_t SeekHost(int fd, int64_t at, int whence) { return lseek(fd, static_cast<off_t>(at), whence); }
int CloseHost(int fd) { return close(fd); }
constexpr int kCreateNew = O_RDWR | O_CREAT | O_EXCL;
#endif

// A file of the host by its descriptor, which it owns.
class THostFileStream : public TStream {
public:
    // shown: the file's name in messages.
    THostFileStream(int fd, std::string shown) : fd_(fd), shown_(std::move(shown)) {}
    ~THostFileStream() override { Close(); }

    int32_t Read(void* buffer, int32_t count) override {
        for (;;) {
            const int n = ReadHost(fd_, buffer, count);
            if (n >= 0) return n;
            if (errno != EINTR) return 0;
        }
    }
    int32_t Write(const void* buffer, int32_t count) override {
        const auto* p = static_cast<const uint8_t*>(buffer);
        int32_t done = 0;
        while (done < count) {
            const int n = WriteHost(fd_, p + done, count - done);
            if (n > 0) {
                done += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                error_ = n < 0 ? errno : ENOSPC;
                break;
            }
        }
        return done;
    }
    std::string WriteFailure() override {
        return error_ == 0 ? std::string() : shown_ + " (" + std::strerror(error_) + ")";
    }
    int64_t Seek(int64_t offset, SeekOrigin origin) override {
        const int whence = origin == SeekOrigin::soBeginning ? SEEK_SET
                           : origin == SeekOrigin::soCurrent ? SEEK_CUR
                                                             : SEEK_END;
        const int64_t at = SeekHost(fd_, offset, whence);
        if (at >= 0) return pos_ = at;
        // A pipe or a device: only the position itself can be told.
        return offset == 0 && origin == SeekOrigin::soCurrent ? pos_ : -1;
    }
    // False when the last writes could not be completed.
    bool Close() {
        if (fd_ < 0) return true;
        const bool ok = CloseHost(fd_) == 0;
        fd_ = -1;
        return ok;
    }

private:
    int fd_;
    std::string shown_;
    int error_ = 0;    // errno of the last short write
    int64_t pos_ = 0;  // for streams that cannot seek
};

// Opens a new file of a random name in folder: prefix, 16 hex digits, ".tmp"; messages name
// it shown (its own path when empty).
std::unique_ptr<THostFileStream> CreateUniqueFile(const fs::path& folder, const std::string& prefix, fs::path& path,
                                                  const std::string& shown) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0;; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%016llx.tmp", static_cast<unsigned long long>(random()));
        path = folder / (prefix + suffix);
        const int fd = OpenHost(path, kCreateNew);
        if (fd >= 0) return std::make_unique<THostFileStream>(fd, shown.empty() ? PathText(path) : shown);
        if (errno != EEXIST || attempt == 100) throw MakeFCreateError(PathText(path), std::strerror(errno));
    }
}

#ifndef _WIN32
// A device or pipe as an output: standard output itself when it is that file.
std::unique_ptr<TStream> OpenDirectOutput(const std::string& hostPath, const struct stat& target) {
    struct stat out {};
    if (fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == target.st_dev && out.st_ino == target.st_ino)
        return std::make_unique<THandleStream>(STDOUT_FILENO);
    const int fd = OpenHost(HostPath(hostPath), O_WRONLY);
    if (fd < 0) throw MakeFCreateError(hostPath, std::strerror(errno));
    return std::make_unique<THostFileStream>(fd, hostPath);
}
#endif

#ifndef _WIN32
// Temporary outputs that a stop signal (SIGINT, SIGTERM, SIGHUP, SIGXFSZ) removes before the process
// ends. Fixed slots, so that the handler needs nothing but unlink: 0 free, 1 being filled,
// 2 armed.
struct TCleanupSlot {
    std::atomic<int> state{0};
    char path[4096];
};
TCleanupSlot cleanup_slots[8];

extern "C" void RemoveTemporariesAndStop(int signal_number) {
    for (TCleanupSlot& slot : cleanup_slots) {
        if (slot.state.load() == 2) unlink(slot.path);
    }
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// The slot that holds path, or -1 (all taken, or too long: the file then stays on a signal).
int ArmCleanup(const fs::path& path) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
            struct sigaction old {};
            // A signal ignored (as by nohup) or handled by someone else is left so.
            if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_handler = RemoveTemporariesAndStop;
            sigemptyset(&action.sa_mask);
            sigaction(signal_number, &action, nullptr);
        }
    });
    std::error_code ec;
    const std::string absolute = fs::absolute(path, ec).native();
    if (ec || absolute.size() >= sizeof cleanup_slots[0].path) return -1;
    for (int i = 0; i < static_cast<int>(std::size(cleanup_slots)); ++i) {
        int expected = 0;
        if (!cleanup_slots[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(cleanup_slots[i].path, absolute.c_str(), absolute.size() + 1);
        cleanup_slots[i].state.store(2);
        return i;
    }
    return -1;
}

void DisarmCleanup(int slot) {
    if (slot >= 0) cleanup_slots[slot].state.store(0);
}
#else
int ArmCleanup(const fs::path&) { return -1; }
void DisarmCleanup(int) {}
#endif

}  // namespace

TReplacingOutput::TReplacingOutput(const std::string& hostPath) {
    if (hostPath == "-") {
        target_ = HostPath(hostPath);
        stream_ = std::make_unique<THandleStream>(1);
        return;
    }
#ifndef _WIN32
    struct stat st {};
    if (stat(hostPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        target_ = HostPath(hostPath);
        stream_ = OpenDirectOutput(hostPath, st);
        return;
    }
#endif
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
    std::string prefix = PathText(target.filename());
    prefix.insert(0, 1, '.');
    prefix += '.';
    try {
        stream_ = CreateUniqueFile(folder, prefix, temp_, hostPath);
    } catch (const Exception& e) {
        throw MakeFCreateError(hostPath, e.what());
    }
    cleanup_slot_ = ArmCleanup(temp_);
}

TReplacingOutput::~TReplacingOutput() {
    stream_.reset();
    if (!temp_.empty() && !committed_) {
        std::error_code ec;
        fs::remove(temp_, ec);
    }
    DisarmCleanup(cleanup_slot_);
}

void TReplacingOutput::Commit() {
    auto* file = dynamic_cast<THostFileStream*>(stream_.get());
    if (file && !file->Close()) throw MakeFCreateError(PathText(target_), std::strerror(errno));
    if (temp_.empty()) return;
    std::error_code ec;
    const fs::file_status old = fs::status(target_, ec);
    if (fs::is_regular_file(old)) fs::permissions(temp_, old.permissions(), ec);
    fs::rename(temp_, target_, ec);
    if (ec) throw MakeFCreateError(PathText(target_), ec.message());
    committed_ = true;
    DisarmCleanup(cleanup_slot_);
    cleanup_slot_ = -1;
}

void TRemoveOnStop::Set(const fs::path& hostPath) {
    DisarmCleanup(slot_);
    slot_ = hostPath.empty() ? -1 : ArmCleanup(hostPath);
}

TSpillStream::TSpillStream(int64_t memoryLimit) : limit_(memoryLimit) {}

TSpillStream::~TSpillStream() {
    file_.reset();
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
        std::unique_ptr<THostFileStream> file = CreateUniqueFile(folder, "arkive-", path, {});
#ifndef _WIN32
        // Gone from the folder at once: nothing is left behind whatever ends the process.
        fs::remove(path, ec);
#else
        file_path_ = path;
#endif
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
