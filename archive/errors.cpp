/*
 * Turns the facts of a failure (a path, a method id, a byte position, a size) into the message its
 * exception carries. Texts with variable parts are put together by file-local helpers, which run
 * inside the constructor's initializer list because the base class takes the finished string.
 */
#include "archive/errors.h"

namespace presetup {

EInsufficientDiskSpace::EInsufficientDiskSpace(const std::string& path)
    : Exception("Not enough disk space to expand " + path) {}

EUnrecognizedCompressionMethod::EUnrecognizedCompressionMethod(const std::string& id)
    : EDataError("Unrecognized compression method: \"" + id + "\" in header") {}

EInvalidHeaderArchiveType::EInvalidHeaderArchiveType() : EDataError("Archive type must be caMulti") {}

EInvalidHeader::EInvalidHeader() : EDataError("Can't recognize compressed file header") {}

// Lets EBadEntryHeader supply its own text while a handler for EInvalidHeader still catches it.
EInvalidHeader::EInvalidHeader(const std::string& message) : EDataError(message) {}

namespace {
std::string EntryHeaderText(int64_t at, const std::string& what) {
    std::string text = "Bad entry header";
    // Position 0 is a real place and is named; only a negative one is left out, so -1 gives "Bad
    // entry header: ...".
    if (at >= 0) text += " at byte " + std::to_string(at);
    return text + ": " + what;
}
}  // namespace

EBadEntryHeader EBadEntryHeader::NameTooLong(int64_t at, int nameLength) {
    return EBadEntryHeader(EntryHeaderText(at, "its name length " + std::to_string(nameLength) +
                                                   " is more than the 255 a name can have"));
}

EBadEntryHeader EBadEntryHeader::NegativeSize(int64_t at, int32_t originalSize) {
    return EBadEntryHeader(EntryHeaderText(at, "its original size " + std::to_string(originalSize) + " is negative"));
}

EBadChecksum::EBadChecksum() : EDataError("Bad checksum during expansion -- data may be invalid") {}

EInvalidKey::EInvalidKey() : EDataError("File locked -- valid key required") {}

EBadStoredData::EBadStoredData() : Exception("stored data do not match their size or checksum") {}

namespace {
// With held 100, total 250 and insideHeader false: "the archive ends early: its entries hold 100
// of the 250 bytes its header counts".
std::string EndsEarlyText(int64_t held, int32_t total, bool insideHeader) {
    std::string text = "the archive ends ";
    text += insideHeader ? "inside an entry header" : "early";
    text +=
        ": its entries hold " + std::to_string(held) + " of the " + std::to_string(total) + " bytes its header counts";
    return text;
}

std::string TooLargeText(int64_t total) {
    std::string text = "Archive too large: the files add up to ";
    text += std::to_string(total);
    text += " bytes, more than the 2,147,483,647 an archive holds";
    return text;
}
}  // namespace

EArchiveEndsEarly::EArchiveEndsEarly(int64_t held, int32_t total, bool insideHeader)
    : EDataError(EndsEarlyText(held, total, insideHeader)) {}

EArchiveTooLarge::EArchiveTooLarge(int64_t total) : Exception(TooLargeText(total)) {}

// The cast is made on a pointer, so a mismatch yields null instead of raising std::bad_cast.
// EBadStoredData derives directly from Exception and so gives false.
bool IsDataError(const std::exception& e) { return dynamic_cast<const EDataError*>(&e) != nullptr; }

}  // namespace presetup
