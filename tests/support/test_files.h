// Files for tests: a temporary folder that removes itself, and whole-file reads and writes by a
// host path or, through the platform's file stream, by a DOS path.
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

// A whole file by its host path (empty when it cannot be read); writing creates the folders.
std::string Slurp(const std::string& hostPath);
void Write(const std::string& hostPath, const std::string& content);

// A whole file by its DOS path, through TFileStream (fmCreate; reading shares with everyone):
// the file as the engine writes and reads it. Raise the stream's errors.
void WriteFile(const std::string& dosPath, const std::string& bytes);
std::string ReadFile(const std::string& dosPath);

// A host path given as UTF-8, in the host's own form.
THostPath NativePath(const std::string& utf8);

}  // namespace presetup::test
