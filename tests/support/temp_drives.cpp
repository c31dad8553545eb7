#include "tests/support/temp_drives.h"

#include <cstdio>
#include <random>
#include <filesystem>
#include <stdexcept>

#include "platform/dos_path.h"
#include "platform/file_services.h"

namespace presetup::test {

namespace fs = std::filesystem;

namespace {

std::string MakeTempFolder() {
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "presetup-drives-%08x", static_cast<unsigned>(random()));
        // create_directory is false for a folder that exists: another test's, keep looking.
        if (fs::create_directory(base / name)) return (base / name).string();
    }
    throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

// Tests make files and folders read-only; give the owner write access back so that a
// non-root run can remove them.
void MakeWritable(const fs::path& root) {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_symlink(ec)) continue;
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
}

}  // namespace

TempDrives::TempDrives() : root_(MakeTempFolder()) {
    fs::create_directory(root_ + "/c");
    fs::create_directory(root_ + "/d");
    dos::ResetDriveTable();
    // Only C:, D: and the host root Z: exist, whatever drives the user's own folder holds.
    for (char letter = 'A'; letter < 'Z'; ++letter) dos::SetDriveRoot(letter, "");
    dos::SetDriveRoot('C', root_ + "/c");
    dos::SetDriveRoot('D', root_ + "/d");
}

TempDrives::~TempDrives() {
    dos::ResetDriveTable();
    SetDiskFreeProbe({});
    MakeWritable(root_);
    std::error_code ec;
    fs::remove_all(root_, ec);
}

std::string TempDrives::Host(const std::string& dosPath) const {
    return dos::ToHostPath(dosPath).value_or(std::string());
}

const std::string& TempDrives::Root() const { return root_; }

}  // namespace presetup::test
