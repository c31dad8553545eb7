// What every host's held folder shares: the names it takes, and owning its handle.
#include "platform/held_folder.h"

#include <utility>

#include "platform/dos_path.h"
#include "platform/exceptions.h"

namespace presetup {

bool IsFolderName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == '/' || c == ':') return false;
    return true;
}

std::string THeldFolder::FolderPath(const std::string& dosPath) {
    std::string path = dos::ExpandFileName(dosPath);
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

void THeldFolder::RefuseOpen(const std::string& name, uint16_t mode, const std::string& reason) const {
    if (mode == fmCreate) throw MakeFCreateError(PathOf(name), reason);
    throw MakeFOpenError(PathOf(name), reason);
}

THeldFolder::THeldFolder(intptr_t handle, std::string dosPath, THostPath hostPath, std::string shown)
    : handle_(handle), dos_path_(std::move(dosPath)), host_path_(std::move(hostPath)), shown_(std::move(shown)) {}

std::string THeldFolder::PathOf(const std::string& name) const {
    return DosNamed() ? dos_path_ + name : shown_ + dos::Cp1252ToUtf8(name);
}

THeldFolder THeldFolder::Sub(intptr_t handle, const std::string& name, THostPath hostPath) const {
#ifdef _WIN32
    constexpr char kSeparator = '\\';
#else
    constexpr char kSeparator = '/';
#endif
    return THeldFolder(handle, dos_path_ + name + '\\', std::move(hostPath),
                       DosNamed() ? std::string() : PathOf(name) + kSeparator);
}

THeldFolder::~THeldFolder() { Close(); }

THeldFolder::THeldFolder(THeldFolder&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      dos_path_(std::move(other.dos_path_)),
      host_path_(std::move(other.host_path_)),
      shown_(std::move(other.shown_)) {}

THeldFolder& THeldFolder::operator=(THeldFolder&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, -1);
        dos_path_ = std::move(other.dos_path_);
        host_path_ = std::move(other.host_path_);
        shown_ = std::move(other.shown_);
    }
    return *this;
}

}  // namespace presetup
