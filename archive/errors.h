// The archive engine's exception classes. Each derives from Exception and carries one fixed
// message; the texts are built only in errors.cpp.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/exceptions.h"

namespace presetup {

class EInsufficientDiskSpace : public Exception {
public:
    explicit EInsufficientDiskSpace(const std::string& path);
};

class EUnrecognizedCompressionMethod : public Exception {
public:
    explicit EUnrecognizedCompressionMethod(const std::string& id);
};

class EInvalidHeaderArchiveType : public Exception {
public:
    EInvalidHeaderArchiveType();
};

class EInvalidHeader : public Exception {
public:
    EInvalidHeader();
};

class EBadChecksum : public Exception {
public:
    EBadChecksum();
};

class EInvalidKey : public Exception {
public:
    EInvalidKey();
};

class ELZHBadDecodeTable : public Exception {
public:
    ELZHBadDecodeTable();
};

class EUnableToCompress : public Exception {
public:
    EUnableToCompress();
};

// A stored entry whose data do not have the size or checksum its header gives.
class EBadStoredData : public Exception {
public:
    EBadStoredData();
};

// An archive that ends before its entries' original sizes reach the header's total: Held of
// Total bytes; insideHeader when it ends inside an entry header or its name.
class EArchiveEndsEarly : public Exception {
public:
    EArchiveEndsEarly(int64_t held, int32_t total, bool insideHeader);
};

// Writing: the original sizes of an archive's entries add up to more than its header holds.
class EArchiveTooLarge : public Exception {
public:
    explicit EArchiveTooLarge(int64_t total);
};

// Whether e says that an archive's own bytes are wrong, as in a damaged or cut-short file: a
// header that is none, an unknown method, a bad decode table, a bad checksum (of a locked entry
// too), data that ends early (EReadError). Everything else (a file that cannot be opened or
// created, a write error, a full disk, no memory) is a failure of the system around it.
bool IsDataError(const std::exception& e);

}  // namespace presetup
