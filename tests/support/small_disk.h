// A real small disk for tests: a tmpfs of a given size mounted over a folder for the life of
// the object. Needs the right to mount (root on Linux); elsewhere Mounted() is false and
// Error() says why, for the test to skip.
#pragma once

#include <string>

namespace presetup::test {

class SmallDisk {
public:
    SmallDisk(const std::string& folder, const char* size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace presetup::test
