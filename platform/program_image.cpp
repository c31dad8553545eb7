// Reading PE and ELF headers: only the fields that place the image's end and the signature.
#include "platform/program_image.h"

#include <algorithm>

#include "platform/stream.h"

namespace presetup {

namespace {

constexpr int kPeMaxSections = 96;  // the Windows loader refuses more
constexpr int kPeSectionSize = 40;
constexpr int kCoffSymbolSize = 18;
constexpr int kPeSecurityDirectory = 4;

// A byte window of the file, read in one piece; fields outside it read as absent. Its room
// holds the largest PE section table; larger windows (an ELF with very many segments) are
// absent too.
class TBlock {
public:
    TBlock(TStream& file, int64_t pos, int64_t count, int64_t size) {
        if (pos < 0 || count <= 0 || pos > size) return;
        count = std::min({count, size - pos, int64_t{kRoom}});
        file.SetPosition(pos);
        while (size_ < count) {
            const int32_t n = file.Read(bytes_ + size_, static_cast<int32_t>(count - size_));
            if (n <= 0) break;
            size_ += n;
        }
    }
    bool Has(int64_t at, int64_t width) const { return at >= 0 && at + width <= size_; }
    // Little- or big-endian unsigned field of width bytes; 0 when outside the block.
    uint64_t Get(int64_t at, int width, bool bigEndian = false) const {
        if (!Has(at, width)) return 0;
        uint64_t v = 0;
        for (int i = 0; i < width; ++i) {
            const uint64_t b = bytes_[static_cast<size_t>(at + (bigEndian ? i : width - 1 - i))];
            v = (v << 8) | b;
        }
        return v;
    }

private:
    static constexpr int kRoom = kPeMaxSections * kPeSectionSize;
    uint8_t bytes_[kRoom];
    int64_t size_ = 0;
};

// The end of length bytes at offset at, for a file of size bytes: exact while it lies within
// the file, else size + 1, past the file's end whatever the fields say, so that no sum of
// header fields can overflow. REQUIRES: at, length and size not negative.
int64_t Reach(int64_t at, int64_t length, int64_t size) {
    if (at > size || length > size - at) return size + 1;
    return at + length;
}

TProgramImage ReadPe(TStream& file, const TBlock& dos, int64_t size) {
    TProgramImage image;
    const auto peOffset = static_cast<int64_t>(dos.Get(0x3C, 4));
    const TBlock pe(file, peOffset, 24 + 240, size);                 // signature, COFF header, optional header
    if (!pe.Has(0, 24) || pe.Get(0, 4) != 0x00004550) return image;  // "PE\0\0"
    const auto sections = static_cast<int>(pe.Get(4 + 2, 2));
    const auto symbols = static_cast<int64_t>(pe.Get(4 + 8, 4));
    const auto symbolCount = static_cast<int64_t>(pe.Get(4 + 12, 4));
    const auto optionalSize = static_cast<int64_t>(pe.Get(4 + 16, 2));
    constexpr int64_t opt = 24;
    const uint64_t magic = pe.Get(opt, 2);
    if ((magic != 0x10B && magic != 0x20B) || sections > kPeMaxSections) return image;
    const int64_t directories = opt + (magic == 0x20B ? 112 : 96);
    const auto directoryCount = static_cast<int64_t>(pe.Get(directories - 4, 4));
    if (!pe.Has(opt, 64 + 4) || optionalSize < directories - opt) return image;

    int64_t end = static_cast<int64_t>(pe.Get(opt + 60, 4));  // SizeOfHeaders
    const TBlock table(file, peOffset + opt + optionalSize, int64_t{sections} * kPeSectionSize, size);
    if (!table.Has(0, int64_t{sections} * kPeSectionSize)) return image;
    for (int i = 0; i < sections; ++i) {
        const auto raw = static_cast<int64_t>(table.Get(i * kPeSectionSize + 16, 4));
        const auto at = static_cast<int64_t>(table.Get(i * kPeSectionSize + 20, 4));
        if (raw > 0) end = std::max(end, Reach(at, raw, size));
    }
    if (symbols > 0) {
        // An unstripped image: the symbol table, then the string table that gives its length.
        const int64_t strings = Reach(symbols, symbolCount * kCoffSymbolSize, size);
        const TBlock length(file, strings, 4, size);
        end = std::max(end, Reach(strings, static_cast<int64_t>(length.Get(0, 4)), size));
    }
    image.End = end;
    image.ChecksumOffset = peOffset + opt + 64;
    if (directoryCount > kPeSecurityDirectory) {
        const int64_t entry = directories + kPeSecurityDirectory * 8;
        image.CertificateOffset = static_cast<int64_t>(pe.Get(entry, 4));
        image.CertificateSize = static_cast<int64_t>(pe.Get(entry + 4, 4));
        if (image.CertificateOffset == 0) image.CertificateSize = 0;
    }
    return image;
}

TProgramImage ReadElf(TStream& file, const TBlock& header, int64_t size) {
    TProgramImage image;
    const uint64_t elfClass = header.Get(4, 1);
    const bool big = header.Get(5, 1) == 2;
    if ((elfClass != 1 && elfClass != 2) || (header.Get(5, 1) != 1 && !big)) return image;
    const bool wide = elfClass == 2;
    const int word = wide ? 8 : 4;
    const auto phoff = static_cast<int64_t>(header.Get(wide ? 0x20 : 0x1C, word, big));
    const auto shoff = static_cast<int64_t>(header.Get(wide ? 0x28 : 0x20, word, big));
    const auto phentsize = static_cast<int64_t>(header.Get(wide ? 0x36 : 0x2A, 2, big));
    const auto phnum = static_cast<int64_t>(header.Get(wide ? 0x38 : 0x2C, 2, big));
    const auto shentsize = static_cast<int64_t>(header.Get(wide ? 0x3A : 0x2E, 2, big));
    const auto shnum = static_cast<int64_t>(header.Get(wide ? 0x3C : 0x30, 2, big));
    if (!header.Has(0, wide ? 0x40 : 0x34) || phoff < 0 || shoff < 0) return image;

    int64_t end = wide ? 0x40 : 0x34;
    if (shoff > 0) end = std::max(end, Reach(shoff, shnum * shentsize, size));
    if (phoff > 0 && phnum > 0) {
        const TBlock table(file, phoff, phnum * phentsize, size);
        if (!table.Has(0, phnum * phentsize)) return image;
        for (int64_t i = 0; i < phnum; ++i) {
            const int64_t p = i * phentsize;
            const auto offset = static_cast<int64_t>(table.Get(p + (wide ? 8 : 4), word, big));
            const auto fileSize = static_cast<int64_t>(table.Get(p + (wide ? 32 : 16), word, big));
            if (offset >= 0 && fileSize >= 0) end = std::max(end, Reach(offset, fileSize, size));
        }
        end = std::max(end, Reach(phoff, phnum * phentsize, size));
    }
    image.End = end;
    return image;
}

}  // namespace

TProgramImage ReadProgramImage(TStream& file) {
    const int64_t size = file.Size();
    if (size <= 0) return {};
    const TBlock header(file, 0, 64, size);
    if (header.Get(0, 2) == 0x5A4D) return ReadPe(file, header, size);             // "MZ"
    if (header.Get(0, 4, true) == 0x7F454C46) return ReadElf(file, header, size);  // 0x7F "ELF"
    return {};
}

void TPeChecksum::Add(const uint8_t* bytes, size_t count) {
    // Each byte adds itself at an even offset and 256 times itself at an odd one; the carries
    // fold into the low 16 bits at the end, which gives the same sum as folding every word.
    uint64_t sum = sum_;
    for (size_t i = 0; i < count; ++i) {
        const int64_t at = length_ + static_cast<int64_t>(i);
        if (at >= field_ && at < field_ + 4) continue;
        sum += (at & 1) ? uint64_t{bytes[i]} << 8 : bytes[i];
    }
    sum_ = sum;
    length_ += static_cast<int64_t>(count);
}

uint32_t TPeChecksum::Value() const {
    uint64_t sum = sum_;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + static_cast<uint64_t>(length_));
}

uint32_t PeChecksum(const uint8_t* bytes, size_t size, size_t checksumOffset) {
    TPeChecksum sum(static_cast<int64_t>(checksumOffset));
    sum.Add(bytes, size);
    return sum.Value();
}

}  // namespace presetup
