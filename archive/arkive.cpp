// TArkive's own small operations: the target path writer, method lookup, and the byte layout of
// the two headers.
#include "archive/arkive.h"

#include <cstring>

#include "archive/errors.h"
#include "platform/dos_path.h"
#include "platform/host_system.h"

namespace presetup {

namespace {

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Lowest byte first whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    // Each byte is widened before its shift, since p[3] << 24 on a plain int could run into the
    // sign bit.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

// The offsets follow from the field sizes, 5 + 3 + 4 + 1 + 4 + 4 = 21. Fields are placed one by
// one because a struct copy would bring in the compiler's padding. Decode must mirror any change.
std::array<uint8_t, kArchiveHeaderSize> TArchiveHeader::Encode() const {
    std::array<uint8_t, kArchiveHeaderSize> b{};
    std::memcpy(&b[0], Magic, 5);
    std::memcpy(&b[5], Id, 3);
    Put32(&b[8], static_cast<uint32_t>(TotalSize));
    b[12] = ArchiveType;
    std::memcpy(&b[13], Reserved, 4);
    Put32(&b[17], static_cast<uint32_t>(KeyMark));
    return b;
}

// Needs 21 readable bytes. Magic is copied and not compared, so checking it is left to the caller.
TArchiveHeader TArchiveHeader::Decode(const uint8_t* b) {
    TArchiveHeader h;
    std::memcpy(h.Magic, &b[0], 5);
    std::memcpy(h.Id, &b[5], 3);
    h.TotalSize = static_cast<int32_t>(Get32(&b[8]));
    h.ArchiveType = b[12];
    std::memcpy(h.Reserved, &b[13], 4);
    h.KeyMark = static_cast<int32_t>(Get32(&b[17]));
    return h;
}

// The fields take 2 + 4 + 2 + 4 + 4 + 1 + 4 + 4 = 25 bytes, and those behind Method start at odd
// offsets.
std::array<uint8_t, kEntryHeaderSize> TEntryHeader::Encode() const {
    std::array<uint8_t, kEntryHeaderSize> b{};
    Put16(&b[0], NameLength);
    Put32(&b[2], DateTime);
    Put16(&b[6], Attributes);
    Put32(&b[8], static_cast<uint32_t>(OriginalSize));
    Put32(&b[12], static_cast<uint32_t>(CompressedSize));
    b[16] = Method;
    Put32(&b[17], static_cast<uint32_t>(Checksum));
    Put32(&b[21], static_cast<uint32_t>(Lock));
    return b;
}

// Needs 25 readable bytes and checks no values: a stored size of FF FF FF FF comes back as -1.
TEntryHeader TEntryHeader::Decode(const uint8_t* b) {
    TEntryHeader h;
    h.NameLength = Get16(&b[0]);
    h.DateTime = Get32(&b[2]);
    h.Attributes = Get16(&b[6]);
    h.OriginalSize = static_cast<int32_t>(Get32(&b[8]));
    h.CompressedSize = static_cast<int32_t>(Get32(&b[12]));
    h.Method = b[16];
    h.Checksum = static_cast<int32_t>(Get32(&b[17]));
    h.Lock = static_cast<int32_t>(Get32(&b[21]));
    return h;
}

void TArkive::SetTargetPath(const std::string& Value) {
    target_path_ = Value;
    // An empty path stays empty, since a lone backslash would mean the root of the drive.
    if (!target_path_.empty() && target_path_.back() != '\\') target_path_ += '\\';
}

int TArkive::LookupMethod(const std::string& Id) const {
    if (const TCodecEntry* method = MethodById(Id)) return method->Number;
    if (OnRecognize) {
        bool recognized = false;
        OnRecognize(Id, recognized);
        if (recognized) return kMethodCUS;
    }
    throw EUnrecognizedCompressionMethod(Id);
}

bool IsDeviceName(const std::string& component) {
    // Cut at the first dot, then stripped of trailing spaces: "nul .tar.gz" becomes "NUL " and
    // then "NUL".
    std::string base = dos::UpperCaseAZ(component.substr(0, component.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    // The length test keeps COM10 an ordinary name, and the digit range does the same for COM0.
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

bool IsUnsafeEntryName(const std::string& name) {
    constexpr bool kDevicesByName = kWindowsHost;
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '\\') {
            const std::string component = name.substr(start, i - start);
            if (component == ".." || (kDevicesByName && IsDeviceName(component))) return true;
            start = i + 1;
            continue;
        }
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == ':' || c == '/') return true;
    }
    return false;
}

}  // namespace presetup
