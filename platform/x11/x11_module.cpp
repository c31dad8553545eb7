// Loads the carried x11 module from memory: an anonymous memory file (memfd_create) opened by
// its /proc/self/fd name; where the kernel or /proc lacks that, an unlinked temporary file.
#include "platform/x11/x11_module.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

#include <cstdlib>
#include <string>

#include "platform/exceptions.h"

namespace presetup {

namespace x11 {

namespace {

TModuleImage g_module_image = nullptr;

// A descriptor closed with its owner; a temporary file's name, when it has one, goes with it.
class TModuleFile {
public:
    TModuleFile() = default;
    TModuleFile(const TModuleFile&) = delete;
    TModuleFile& operator=(const TModuleFile&) = delete;
    ~TModuleFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
        if (fd_ >= 0) ::close(fd_);
    }

    // An anonymous memory file (Linux 3.17 and later; called through syscall, since the C
    // library's wrapper is newer than the glibc the program needs). It asks to be executable
    // (MFD_EXEC), which kernels since 6.3 may otherwise refuse; older ones do not know the flag.
    bool OpenInMemory() {
#ifdef SYS_memfd_create
        constexpr unsigned kCloseOnExec = 0x1, kExecutable = 0x10;
        fd_ = static_cast<int>(::syscall(SYS_memfd_create, "presetup-x11", kCloseOnExec | kExecutable));
        if (fd_ < 0 && errno == EINVAL)
            fd_ = static_cast<int>(::syscall(SYS_memfd_create, "presetup-x11", kCloseOnExec));
#endif
        return fd_ >= 0;
    }

    // A temporary file in $TMPDIR (else /tmp), removed when this owner goes.
    bool OpenTemporary() {
        const char* dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/presetup-x11-XXXXXX";
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0) path_ = name;
        return fd_ >= 0;
    }

    bool Write(const std::vector<uint8_t>& bytes) const {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Opens the written file as a shared object: by its descriptor's name, else by its path.
    void* Load() const {
        const int flags = RTLD_NOW | RTLD_LOCAL;
        void* handle = ::dlopen(("/proc/self/fd/" + std::to_string(fd_)).c_str(), flags);
        if (!handle && !path_.empty()) handle = ::dlopen(path_.c_str(), flags);
        return handle;
    }

private:
    int fd_ = -1;
    std::string path_;
};

void* LoadImage(const std::vector<uint8_t>& image) {
    {
        TModuleFile memory;
        if (memory.OpenInMemory() && memory.Write(image))
            if (void* handle = memory.Load()) return handle;
    }
    TModuleFile file;
    if (file.OpenTemporary() && file.Write(image)) return file.Load();
    return nullptr;
}

// The module's registry entry, loaded on the first call; null when it cannot be loaded here.
const TUiBackendInfo* ModuleBackend() {
    static const TUiBackendInfo* const backend = []() -> const TUiBackendInfo* {
        if (!g_module_image) return nullptr;
        const std::vector<uint8_t> image = g_module_image();
        if (image.empty()) return nullptr;
        // Never closed: see the header.
        void* handle = LoadImage(image);
        if (!handle) return nullptr;
        const auto entry = reinterpret_cast<TModuleEntry>(::dlsym(handle, kModuleEntry));
        return entry ? entry() : nullptr;
    }();
    return backend;
}

}  // namespace

void CarryModule(TModuleImage image) { g_module_image = image; }

}  // namespace x11

// Registers the X11 backend: preferred whenever its module loads and a display can be opened.
const TUiBackendInfo& UiBackend_x11() {
    static const TUiBackendInfo info{"x11", 20, true,
                                     [] {
                                         // No display named: not worth expanding and loading.
                                         const char* display = std::getenv("DISPLAY");
                                         if (!display || !*display) return false;
                                         const TUiBackendInfo* module = x11::ModuleBackend();
                                         return module && module->Usable();
                                     },
                                     []() -> std::unique_ptr<TUiBackend> {
                                         const TUiBackendInfo* module = x11::ModuleBackend();
                                         if (!module) throw Exception("Cannot load the X11 window module");
                                         return module->Create();
                                     }};
    return info;
}

}  // namespace presetup

// The module's cleanups hand an exception on through this name (its link wraps _Unwind_Resume):
// the unwinder that threw it is the program's, whose own names a static libgcc keeps hidden.
extern "C" [[gnu::visibility("default")]] void __wrap__Unwind_Resume(_Unwind_Exception* exception) {
    _Unwind_Resume(exception);
}
