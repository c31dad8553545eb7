// File streams over DOS paths, with the open modes and share rules of the class library.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/stream.h"

namespace presetup {

// Open modes: access in the low bits, sharing in bits 4-6; fmCreate creates or empties.
// Compatibility sharing (0) shares as fmShareDenyNone does. fmShareDelete added to an open
// mode also lets others delete or rename the file while it is open, and opens it while others
// hold it with that right (Windows: FILE_SHARE_DELETE; POSIX never holds anyone off).
constexpr uint16_t fmOpenRead = 0x0000, fmOpenWrite = 0x0001, fmOpenReadWrite = 0x0002, fmShareCompat = 0x0000,
                   fmShareExclusive = 0x0010, fmShareDenyWrite = 0x0020, fmShareDenyRead = 0x0030,
                   fmShareDenyNone = 0x0040, fmShareDelete = 0x0100, fmCreate = 0xFFFF;

// A path as the host itself spells it (POSIX: the bytes of the name; Windows: UTF-16). It is
// opened as it stands: no drive table, no DOS-name conversion, so every name the host allows
// can be opened, also one that Windows-1252 cannot spell.
struct THostPath {
#ifdef _WIN32
    std::wstring Native;
#else
    std::string Native;
#endif
};

// The host path of the running program's file (POSIX: the target of /proc/self/exe, else, where
// /proc is missing, the path the program was started by; Windows: GetModuleFileNameW); empty
// when the system does not tell it.
THostPath ModuleHostPath();

// A file the host has opened already (THeldFolder's opens), handed to a TFileStream to own.
struct TOpenedFile {
    std::string Name;  // as messages name it
    intptr_t Handle;
};

class TFileStream : public TStream {
public:
    // Raises EFOpenError (open modes) or EFCreateError (fmCreate), naming the path: for a
    // missing file or drive, a directory, a read-only file opened for writing, a name that is
    // no regular file (POSIX: a FIFO, device or socket; never waited on), or a sharing
    // conflict. Sharing is kept among the processes that open files through this class: a
    // file open with fmShareExclusive cannot be opened again until it is closed (POSIX:
    // advisory locks). fmCreate opens for reading and writing and denies all others; a
    // refused create leaves the existing file's bytes alone. On POSIX fmCreate replaces a
    // symbolic link, FIFO or device at the name by a new file instead of writing through it.
    // Handles are never inherited by started programs.
    TFileStream(const std::string& dosPath, uint16_t mode);
    // The same, by host path; errors name the path as UTF-8.
    TFileStream(const THostPath& hostPath, uint16_t mode);
    // Takes over the open file.
    explicit TFileStream(TOpenedFile opened) : name_(std::move(opened.Name)), handle_(opened.Handle) {}
    ~TFileStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override;
    std::string WriteFailure() override;

    // Last-write time through the open handle, DOS date/time in local time; false for a
    // closed stream or a field that names no time.
    bool SetDosDateTime(uint32_t dosDateTime);
    // POSIX: a file that begins with "#!" or the ELF magic gets the execute bits the umask
    // allows, beside the mode it has; Windows, and any other file: nothing. False when the
    // stream could not be read or its mode not changed. REQUIRES: a stream open for reading.
    bool MarkExecutableIfProgram();
    // Releases the handle now; the destructor does it otherwise.
    void Close();
    bool IsOpen() const;
    // The host's descriptor (POSIX) or handle (Windows), for a start from the open file.
    intptr_t Handle() const { return handle_; }
    const std::string& FileName() const { return name_; }

private:
    // Opens host for mode; errors name name_.
    void Open(const THostPath& host, uint16_t mode);

    std::string name_;
    intptr_t handle_;
    unsigned long write_error_ = 0;  // the host's error code of the last short write
};

// A stream over an inherited handle (standard input or output); not seekable beyond
// reporting its position, and not closed by the destructor.
class THandleStream : public TStream {
public:
    explicit THandleStream(intptr_t handle) : handle_(handle) {}
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;

private:
    intptr_t handle_;
    int64_t pos_ = 0;
};

}  // namespace presetup
