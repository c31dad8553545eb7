// Windows-1252 <-> UTF-8 with the code page's own table, and the case folding of Windows-1252
// names. The table is built in rather than asked of iconv: a C library without its conversion
// modules (a minimal container, a root holding only the loader and libc) still reads and
// writes every name and text the same.
//
// The code page leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined. Windows itself passes them
// through as U+0081 ... U+009D, and so do we: every byte string then survives the trip to a
// host name and back.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos_path.h"
#include "platform/posix/host.h"

namespace presetup {

namespace {

// The code points of 0x80-0x9F; the undefined five stand for themselves. 0xA0-0xFF are
// U+00A0-U+00FF.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

char32_t CodePointOf(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kHighControls[c - 0x80] : c; }

std::optional<char> ByteOf(char32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
    for (unsigned i = 0; i < 32; ++i)
        if (kHighControls[i] == u) return static_cast<char>(0x80 + i);
    return std::nullopt;
}

void AppendUtf8(char32_t u, std::string& out) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {  // the table holds nothing beyond U+FFFF
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Length of the UTF-8 sequence that begins with lead (1 for a stray byte).
size_t SequenceLength(const char* p, size_t left) {
    const auto lead = static_cast<unsigned char>(*p);
    size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (n > left) n = left;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return i;
    return n;
}

// The code point of the well-formed sequence of n bytes at p, or nullopt for a cut-off,
// overlong or otherwise broken one (a surrogate, beyond U+10FFFF).
std::optional<char32_t> Decode(const char* p, size_t n) {
    const auto lead = static_cast<unsigned char>(p[0]);
    if (lead < 0x80) return lead;
    static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    const size_t expected = lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 0;
    if (expected == 0 || n != expected) return std::nullopt;
    char32_t u = lead & (0x7F >> expected);
    for (size_t i = 1; i < n; ++i) u = (u << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
    if (u < kLeast[n] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return std::nullopt;
    return u;
}

// UTF-8 -> Windows-1252; an unconvertible character is replaced by the result of
// onFailure, or the whole conversion fails when it gives nullopt.
template <typename OnFailure>
std::optional<std::string> FromUtf8With(const std::string& s, OnFailure onFailure) {
    std::string out;
    out.reserve(s.size());
    for (size_t at = 0; at < s.size();) {
        const size_t n = SequenceLength(s.data() + at, s.size() - at);
        const std::optional<char32_t> u = Decode(s.data() + at, n);
        std::optional<char> byte = u ? ByteOf(*u) : std::nullopt;
        if (!byte) byte = onFailure();
        if (!byte) return std::nullopt;
        out += *byte;
        at += n;
    }
    return out;
}

}  // namespace

namespace dos {

std::string Cp1252ToUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) AppendUtf8(CodePointOf(static_cast<unsigned char>(c)), out);
    return out;
}

std::optional<std::string> Utf8ToCp1252(const std::string& s) {
    return FromUtf8With(s, [] { return std::optional<char>(); });
}

}  // namespace dos

namespace posix {

std::string Utf8ToCp1252Lossy(const std::string& s) {
    return *FromUtf8With(s, [] { return std::optional<char>('_'); });
}

unsigned char FoldCp1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
    switch (c) {
    case 0x9A: return 0x8A;  // s caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z caron
    case 0xFF: return 0x9F;  // y diaeresis
    default: return c;
    }
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCp1252(static_cast<unsigned char>(a[i])) != FoldCp1252(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace posix

}  // namespace presetup
