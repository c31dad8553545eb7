// The archive engine's exception classes. Each derives from Exception and carries one fixed
// message; the texts are built only in errors.cpp, and those of a codec run's own errors
// (codecs/codec_errors.h, included here) only in codecs/codec_errors.cpp. Those that say the
// archive's own bytes are wrong (a header that is none, an unknown method, a bad decode table, a
// bad checksum, of a locked entry too, an archive that ends early) derive from EDataError.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "codecs/codec_errors.h"
#include "platform/exceptions.h"

namespace presetup {

class EInsufficientDiskSpace : public Exception {
public:
    explicit EInsufficientDiskSpace(const std::string& path);
};

class EUnrecognizedCompressionMethod : public EDataError {
public:
    explicit EUnrecognizedCompressionMethod(const std::string& id);
};

class EInvalidHeaderArchiveType : public EDataError {
public:
    EInvalidHeaderArchiveType();
};

class EInvalidHeader : public EDataError {
public:
    EInvalidHeader();

protected:
    explicit EInvalidHeader(const std::string& message);
};

// An entry header whose fields no writer of the format makes: what is wrong, and where the
// header begins (its position in the stream read, -1 when the stream cannot tell).
class EBadEntryHeader : public EInvalidHeader {
public:
    static EBadEntryHeader NameTooLong(int64_t at, int nameLength);
    static EBadEntryHeader NegativeSize(int64_t at, int32_t originalSize);

private:
    explicit EBadEntryHeader(const std::string& message) : EInvalidHeader(message) {}
};

class EBadChecksum : public EDataError {
public:
    EBadChecksum();
};

class EInvalidKey : public EDataError {
public:
    EInvalidKey();
};

// A stored entry whose data do not have the size or checksum its header gives.
class EBadStoredData : public Exception {
public:
    EBadStoredData();
};

// An archive that ends before its entries' original sizes reach the header's total: Held of
// Total bytes; insideHeader when it ends inside an entry header or its name.
class EArchiveEndsEarly : public EDataError {
public:
    EArchiveEndsEarly(int64_t held, int32_t total, bool insideHeader);
};

// Writing: the original sizes of an archive's entries add up to more than its header holds.
class EArchiveTooLarge : public Exception {
public:
    explicit EArchiveTooLarge(int64_t total);
};

// Whether e is an EDataError: the archive's own bytes are wrong, as in a damaged or cut-short
// file, rather than the system around them failing.
bool IsDataError(const std::exception& e);

}  // namespace presetup
