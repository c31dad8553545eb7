// A host file that takes whole lines at its end: a log that other runs may append to as well.
//
// Guarantees: opening never waits (POSIX: a FIFO without a reader is refused, not waited on);
// each Append reaches the system in one write, so lines of several writers never mix; the
// handle is never inherited by started programs. Nothing raises.
#pragma once

#include <cstdint>
#include <string>

namespace presetup {

class TAppendFile {
public:
    // Opens (or creates) the file at hostPath (UTF-8) for appending. Not open afterwards when
    // it cannot be opened, or (POSIX) when it is no regular file, which notRegular is told.
    TAppendFile(const std::string& hostPath, bool& notRegular);
    ~TAppendFile();
    TAppendFile(const TAppendFile&) = delete;
    TAppendFile& operator=(const TAppendFile&) = delete;

    bool IsOpen() const { return file_ != kNoFile; }
    void Append(const std::string& bytes);

private:
    static constexpr intptr_t kNoFile = -1;
    intptr_t file_ = kNoFile;  // POSIX: a descriptor; Windows: a HANDLE
};

}  // namespace presetup
