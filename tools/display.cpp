#include "tools/display.h"

#include <cctype>
#include <cstdio>
#include <optional>

#include "platform/dos_path.h"
#include "platform/host_system.h"

namespace presetup::cli {

namespace {

// Bytes a terminal would act on: C0 controls, DEL, and the Windows-1252 bytes that stand for
// C1 controls.
bool IsControl(unsigned char c, bool cp1252) {
    if (c < 0x20 || c == 0x7F) return true;
    return cp1252 && (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D);
}

std::string Escaped(const std::string& text, bool cp1252) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!IsControl(c, cp1252)) {
            out += ch;
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\%03o", c);
        out += escape;
    }
    return out;
}

// Well-formed UTF-8 (overlong forms and surrogates are not told apart: only the shape matters
// here, to tell the tool's own texts from Windows-1252 bytes).
bool IsUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += length;
    }
    return true;
}

// Where a DOS path that starts at i ends: at " (" (the reason that follows a path in the
// platform's messages) or the end of the text.
size_t PathEnd(const std::string& text, size_t i) {
    const size_t reason = text.find(" (", i);
    return reason == std::string::npos ? text.size() : reason;
}

bool DosPathAt(const std::string& text, size_t i) {
    return i + 2 < text.size() && std::isalpha(static_cast<unsigned char>(text[i])) && text[i + 1] == ':' &&
           text[i + 2] == '\\' && (i == 0 || text[i - 1] == ' ');
}

}  // namespace

std::string ShownName(const std::string& name) { return dos::Cp1252ToUtf8(Escaped(name, true)); }

std::string ShownText(const std::string& utf8) { return Escaped(utf8, false); }

std::string ShownMessage(const std::string& text) {
    // Text that is well-formed UTF-8 is the tool's own (or ASCII); other text is the engine's.
    const bool utf8 = IsUtf8(text);
    std::string out;
    const auto shown = [utf8](const std::string& piece) {
        return utf8 ? Escaped(piece, false) : dos::Cp1252ToUtf8(Escaped(piece, true));
    };
    size_t plain = 0;  // where the text since the last path began
    for (size_t i = 0; i < text.size();) {
        if (!DosPathAt(text, i)) {
            ++i;
            continue;
        }
        out += shown(text.substr(plain, i - plain));
        const size_t end = PathEnd(text, i);
        const std::string dosPath = text.substr(i, end - i);
        i = plain = end;
        const std::optional<std::string> spoken = utf8 ? dos::Utf8ToCp1252(dosPath) : dosPath;
        if (!spoken) {
            // A host path no DOS path spells (a held folder's messages name such paths so).
            out += Escaped(dosPath, false);
            continue;
        }
        const std::optional<std::string> host = kWindowsHost ? std::nullopt : dos::ToHostPath(*spoken);
        out += host ? Escaped(*host, false) : ShownName(*spoken);
    }
    return out + shown(text.substr(plain));
}

}  // namespace presetup::cli
