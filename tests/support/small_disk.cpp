/*
 * Mounts a size-limited tmpfs over a folder for the object's lifetime; a failed mount is recorded
 * as text instead of thrown.
 */
#include "tests/support/small_disk.h"

#include <cerrno>
#include <cstring>

#if defined(__linux__)
#include <sys/mount.h>
#endif

namespace presetup::test {

SmallDisk::SmallDisk(const std::string& folder, const char* size) : folder_(folder) {
#if defined(__linux__)
    const std::string options = std::string("size=") + size;
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
        mounted_ = true;
    else
        error_ = std::strerror(errno);
#else
    (void)size;
    error_ = "no tmpfs on this host";
#endif
}

SmallDisk::~SmallDisk() {
#if defined(__linux__)
    // Detaching lets the unmount go ahead even while files there are still open.
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
#endif
}

}  // namespace presetup::test
