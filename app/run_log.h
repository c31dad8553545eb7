// The log of a run (/log=FILE): one line per step, each behind a local timestamp
// ("2026-12-20 17:35:01.123 copy: ..."), appended to the file.
//
// Guarantees: a file that cannot be opened never fails the run (the log then drops its
// lines); each line reaches the system in one write as it is made, so a run that crashes
// still leaves every line before the crash. Lines are UTF-8; the file is a host path.
#pragma once

#include <exception>
#include <memory>
#include <string>

namespace presetup {

class TAppendFile;
struct THostPath;

class TRunLog {
public:
    // No file: every line is dropped.
    TRunLog() = default;
    // Opens (or creates) the file for appending; an empty path names no file. POSIX: anything
    // but a regular file (a FIFO, a device) is refused with a warning on stderr, never waited on.
    explicit TRunLog(const std::string& hostPath);
    TRunLog(const TRunLog&) = delete;
    TRunLog& operator=(const TRunLog&) = delete;
    ~TRunLog();

    bool IsOpen() const;
    void Line(const std::string& text);

private:
    std::unique_ptr<TAppendFile> file_;
};

// "EBadChecksum: <message>": the class of an exception and its message, for a log.
std::string DescribeException(const std::exception& e);
// A host path as a log shows it (UTF-8).
std::string LogText(const THostPath& path);

}  // namespace presetup
