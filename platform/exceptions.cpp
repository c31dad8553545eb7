/*
 * Builds the exceptions for file, stream, I/O and memory errors and returns them by value, so
 * throwing is left to the caller.
 */
#include "platform/exceptions.h"

namespace presetup {

namespace {
// An empty reason adds nothing; otherwise "Cannot open file C:\a" with "denied" becomes "Cannot
// open file C:\a (denied)".
std::string WithReason(std::string text, const std::string& reason) {
    if (!reason.empty()) text += " (" + reason + ")";
    return text;
}
}  // namespace

EFOpenError MakeFOpenError(const std::string& path, const std::string& reason) {
    return EFOpenError(WithReason("Cannot open file " + path, reason));
}

EFCreateError MakeFCreateError(const std::string& path, const std::string& reason) {
    return EFCreateError(WithReason("Cannot create file " + path, reason));
}

EInOutError MakeInOutError(int code, const std::string& what) {
    std::string text = "I/O error " + std::to_string(code);
    if (!what.empty()) text += ": " + what;
    return EInOutError(text);
}

EReadError MakeReadError() { return EReadError("Stream read error"); }
EWriteError MakeWriteError(const std::string& cause) {
    return EWriteError(cause.empty() ? "Stream write error" : "Stream write error: " + cause);
}
EOutOfMemory MakeOutOfMemory() { return EOutOfMemory("Out of memory"); }

}  // namespace presetup
