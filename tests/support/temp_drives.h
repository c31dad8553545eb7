// A throw-away pair of drives for tests: C: and D: mapped into a fresh temporary folder,
// the current directory reset to C:\, and everything removed again on destruction (with
// the free-space probe cleared).
#pragma once

#include <string>

namespace presetup::test {

class TempDrives {
public:
    TempDrives();
    ~TempDrives();
    TempDrives(const TempDrives&) = delete;
    TempDrives& operator=(const TempDrives&) = delete;

    // Host path of a DOS path on these drives (empty when it cannot be mapped).
    std::string Host(const std::string& dosPath) const;
    // The temporary folder; drive C: is its subfolder "c", D: is "d".
    const std::string& Root() const;

private:
    std::string root_;
};

}  // namespace presetup::test
