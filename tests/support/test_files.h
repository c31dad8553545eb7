// Files for tests: a temporary folder that removes itself, and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_stream.h"

namespace presetup::test {

// A fresh folder under the system's temporary folder, removed with all it holds on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() joined with name.
    std::string File(const std::string& name) const;

private:
    std::string path_;
};

// Throw std::runtime_error when the file cannot be read or written.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A host path given as UTF-8, in the host's own form.
THostPath NativePath(const std::string& utf8);

}  // namespace presetup::test
