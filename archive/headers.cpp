// Reading and building the archive and entry headers.
#include <cstring>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "platform/stream.h"

namespace presetup {

void TArkive::ReadArchiveHeader(TStream& Stream, TArchiveHeader& Header, std::string& Id) const {
    Id.assign(3, '\0');
    if (Stream.Size() - Stream.Position() < kArchiveHeaderSize) {
        // Too short to hold a header: an empty archive, not an error.
        MakeArchiveHeader(Header, Id, caMulti, 0);
        return;
    }
    uint8_t bytes[kArchiveHeaderSize] = {};
    if (Stream.Read(bytes, kArchiveHeaderSize) < kArchiveHeaderSize) {
        // A stream of unknown size (a pipe) that ends within the header: empty as well.
        MakeArchiveHeader(Header, Id, caMulti, 0);
        return;
    }
    Header = TArchiveHeader::Decode(bytes);
    if (std::memcmp(Header.Magic, kArchiveMagic, sizeof kArchiveMagic) != 0) throw EInvalidHeader();
    if (Header.ArchiveType != caMulti) throw EInvalidHeaderArchiveType();
    Id.assign(Header.Id, 3);
    LookupMethod(Id);
}

bool TArkive::ReadEntryHeader(TStream& Stream, TEntryHeader& Header, std::string& Name) const {
    uint8_t bytes[kEntryHeaderSize];
    if (Stream.Read(bytes, kEntryHeaderSize) < kEntryHeaderSize) return false;
    Header = TEntryHeader::Decode(bytes);
    // A name is a short string: a longer one cannot come from this format's writers. A
    // negative size would let the entries' sum stay below any total, without end.
    if (Header.NameLength > 255 || Header.OriginalSize < 0) {
        const int64_t here = Stream.Position();
        const int64_t at = here >= kEntryHeaderSize ? here - kEntryHeaderSize : -1;
        if (Header.NameLength > 255) throw EBadEntryHeader::NameTooLong(at, Header.NameLength);
        throw EBadEntryHeader::NegativeSize(at, Header.OriginalSize);
    }
    Name.assign(Header.NameLength, '\0');
    return Stream.Read(Name.data(), Header.NameLength) == Header.NameLength;
}

void TArkive::MakeArchiveHeader(TArchiveHeader& Header, const std::string& Id, uint8_t ArchiveType,
                                int32_t TotalSize) const {
    Header = TArchiveHeader{};
    std::memcpy(Header.Magic, kArchiveMagic, sizeof kArchiveMagic);
    for (size_t i = 0; i < 3; ++i) Header.Id[i] = i < Id.size() ? Id[i] : '\0';
    Header.TotalSize = TotalSize;
    Header.ArchiveType = ArchiveType;
    if (Key > 0) Header.KeyMark = 2;
}

}  // namespace presetup
