// Exception classes of the platform layer: the base every engine exception derives from, and
// the file, stream, I/O and memory errors that pass through the engine unchanged.
//
// Guarantees: every class carries one human-readable message (what()); the texts of the
// platform's own errors are built only by the Make* helpers below, so they live in one place.
#pragma once

#include <stdexcept>
#include <string>

namespace presetup {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A file could not be opened (missing, no access, held open by another program).
class EFOpenError : public Exception {
    using Exception::Exception;
};
// A file could not be created or emptied for writing.
class EFCreateError : public Exception {
    using Exception::Exception;
};
// A run-time file service failed (directory creation, measuring a file, ...).
class EInOutError : public Exception {
    using Exception::Exception;
};
// The bytes read are not what they should be, as in a damaged or cut-short file; the engine's
// errors of that kind derive from it too. Every other error is a failure of the system around
// the data: a file that cannot be opened or created, a write error, a full disk, no memory.
class EDataError : public Exception {
    using Exception::Exception;
};
// A stream delivered fewer bytes than a read-all operation needed: the data ended early.
class EReadError : public EDataError {
    using EDataError::EDataError;
};
// A stream could not take all the bytes of a write-all operation (disk full, closed pipe).
class EWriteError : public Exception {
    using Exception::Exception;
};
// An allocation failed; raised in place of std::bad_alloc at the engine's boundaries.
class EOutOfMemory : public Exception {
    using Exception::Exception;
};

// The platform's message texts.
EFOpenError MakeFOpenError(const std::string& path, const std::string& reason = {});
EFCreateError MakeFCreateError(const std::string& path, const std::string& reason = {});
EInOutError MakeInOutError(int code, const std::string& what = {});
EReadError MakeReadError();
// cause: the file and why it took no more ("C:\\a.txt (No space left on device)"), or empty.
EWriteError MakeWriteError(const std::string& cause = {});
EOutOfMemory MakeOutOfMemory();

}  // namespace presetup
