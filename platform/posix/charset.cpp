// Windows-1252 <-> UTF-8 through iconv, and the case folding of Windows-1252 names.
//
// A system may lack iconv's conversion modules (a minimal container or chroot holds libc.so.6
// but not gconv/): the fixed table of Windows-1252 below then converts, with the same results.
//
// glibc's WINDOWS-1252 table leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined. Windows itself
// passes them through as U+0081 ... U+009D, and so do we: every byte string then survives
// the trip to a host name and back.
#include <errno.h>
#include <iconv.h>

#include <optional>
#include <string>

#include "platform/dos_path.h"
#include "platform/posix/host.h"

namespace presetup {

namespace {

bool IsUndefinedCp1252(unsigned char c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

// One conversion descriptor per direction and thread, closed at thread exit.
class TConverter {
public:
    TConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~TConverter() {
        if (ok()) iconv_close(cd_);
    }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts from in as far as it can; in and left advance past what was consumed.
    // Returns 0 when everything was converted, else the errno that stopped it.
    int Run(const char*& in, size_t& left, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[256];
        while (left > 0) {
            char* dst = buffer;
            size_t room = sizeof buffer;
            char* src = const_cast<char*>(in);
            const size_t r = iconv(cd_, &src, &left, &dst, &room);
            const int err = r == static_cast<size_t>(-1) ? errno : 0;
            in = src;
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (err && err != E2BIG) return err;
        }
        return 0;
    }

private:
    iconv_t cd_;
};

TConverter& ToUtf8() {
    thread_local TConverter c("UTF-8", "WINDOWS-1252");
    return c;
}
TConverter& FromUtf8() {
    thread_local TConverter c("WINDOWS-1252", "UTF-8");
    return c;
}

// Windows-1252's 0x80-0x9F in Unicode; the five undefined bytes stand for themselves.
constexpr char16_t kHighCodePoints[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The Windows-1252 byte of a code point, if it has one.
std::optional<char> TableByte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHighCodePoints[i] == cp) return static_cast<char>(0x80 + i);
    return std::nullopt;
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

// UTF-8 -> Windows-1252; an unconvertible character is replaced by the result of
// onFailure, or the whole conversion fails when it gives nullopt.
template <typename OnFailure>
std::optional<std::string> FromUtf8With(const std::string& s, OnFailure onFailure) {
    std::string out;
    const char* in = s.data();
    size_t left = s.size();
    TConverter& c = FromUtf8();
    while (left > 0 && !c.ok()) {
        const size_t n = SequenceLength(in, left);
        const auto lead = static_cast<unsigned char>(in[0]);
        const size_t whole = lead < 0x80 ? 1 : lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? lead : lead & (0x7F >> n);
        for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(in[i]) & 0x3F);
        if (n != whole) cp = 0xFFFD;  // a stray or cut-off sequence
        std::optional<char> byte = TableByte(cp);
        if (!byte) byte = onFailure();
        if (!byte) return std::nullopt;
        out += *byte;
        in += n;
        left -= n;
    }
    while (left > 0) {
        const int err = c.Run(in, left, out);
        if (err == 0) break;
        // U+0081 etc. stand for the bytes that the table leaves undefined.
        const auto b0 = static_cast<unsigned char>(in[0]);
        const auto b1 = left > 1 ? static_cast<unsigned char>(in[1]) : 0;
        if (b0 == 0xC2 && IsUndefinedCp1252(b1)) {
            out += static_cast<char>(b1);
            in += 2;
            left -= 2;
            continue;
        }
        const size_t skip = SequenceLength(in, left);
        const std::optional<char> replacement = onFailure();
        if (!replacement) return std::nullopt;
        out += *replacement;
        in += skip;
        left -= skip;
    }
    return out;
}

}  // namespace

namespace dos {

std::string Cp1252ToUtf8(const std::string& s) {
    std::string out;
    const char* in = s.data();
    size_t left = s.size();
    TConverter& c = ToUtf8();
    if (!c.ok()) {
        for (const char b : s) {
            const auto u = static_cast<unsigned char>(b);
            AppendUtf8(u >= 0x80 && u < 0xA0 ? kHighCodePoints[u - 0x80] : u, out);
        }
        return out;
    }
    while (left > 0) {
        if (c.Run(in, left, out) == 0) break;
        // An undefined byte: the byte as the code point of that value.
        AppendUtf8(static_cast<unsigned char>(*in), out);
        ++in;
        --left;
    }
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
