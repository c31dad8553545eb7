// The archive engine's exception classes. Each derives from Exception and carries one fixed
// message; the texts are built only in errors.cpp.
#pragma once

#include <cstdint>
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

// Writing: the original sizes of an archive's entries add up to more than its header holds.
class EArchiveTooLarge : public Exception {
public:
    explicit EArchiveTooLarge(int64_t total);
};

}  // namespace presetup
