/*
 * Turns host names into the names an archive stores, and stored names into a form that can be
 * compared byte by byte. StoredName rebuilds the path component by component in UTF-8, then
 * converts it and applies the limits that concern the stored bytes. FoldedName expects that
 * converted form, since its ranges are Windows-1252 codes.
 */
#include "tools/pack_names.h"

#include <cctype>
#include <cstdio>

#include "archive/arkive.h"
#include "platform/dos_path.h"
#include "platform/host_system.h"

namespace presetup::cli {

void PackWarning(const std::string& command, const std::string& text) {
    std::fprintf(stderr, "arkive %s: %s\n", command.c_str(), text.c_str());
}

// Returns the exception rather than throwing it, so the caller writes the throw.
Exception PackError(const std::string& hostPath, const std::string& reason) {
    return Exception("Cannot pack " + hostPath + " (" + reason + ")");
}

// The caller passes rootDropped as false and refusal as empty: the first is set but not cleared
// here, and text already in the second would end the character loop at once.
std::string StoredName(const std::string& utf8, bool& rootDropped, std::string& refusal) {
    std::string rest = utf8;
    if (kWindowsHost && rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        rest.erase(0, 2);
        rootDropped = true;
    }
    if (!rest.empty() && IsHostSeparator(rest[0])) rootDropped = true;
    std::string joined;
    size_t at = 0;
    // "/a/./b" splits into "", "a", "." and "b" and gives "a\b"; the empty part and the dot are
    // skipped.
    while (at <= rest.size()) {
        size_t end = at;
        while (end < rest.size() && !IsHostSeparator(rest[end])) ++end;
        const std::string part = rest.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        // Tested before the trailing dot below, which would otherwise catch ".." and give the
        // wrong reason.
        if (part == "..") {
            refusal = "its name has a \"..\" component";
            return {};
        }
        if (part.back() == '.' || part.back() == ' ') {
            refusal = "a name that ends in a dot or a space, which Windows cannot hold";
            return {};
        }
        for (const unsigned char c : part) {
            if (c < 0x20 || c == 0x7F)
                refusal = "its name has a control character";
            else if (c == ':')
                refusal = "its name has a colon";
            else if (c == '\\')
                refusal = "its name has a backslash, which would come back as a folder";
            if (!refusal.empty()) return {};
        }
        if (!joined.empty()) joined += '\\';
        joined += part;
    }
    if (joined.empty()) {
        refusal = "its name is empty";
        return {};
    }
    const auto converted = dos::Utf8ToCp1252(joined);
    if (!converted) {
        refusal = "its name cannot be written in Windows-1252";
        return {};
    }
    // Counted after conversion: an "é" takes two bytes in UTF-8 but one here.
    if (converted->size() > 255) {
        refusal = "its name is longer than 255 bytes";
        return {};
    }
    if (IsUnsafeEntryName(*converted)) {
        refusal = "its name is not safe to extract";
        return {};
    }
    return *converted;
}

std::string FoldedName(const std::string& cp1252) {
    std::string folded = cp1252;
    for (char& ch : folded) {
        const auto c = static_cast<unsigned char>(ch);
        // Capitals lie 0x20 lower, so 0xE9 (é) becomes 0xC9 (É). 0xF7 is the division sign, which
        // would turn into the multiplication sign at 0xD7.
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            ch = static_cast<char>(c - 0x20);
        else if (c == 0x9A || c == 0x9C || c == 0x9E)  // š œ ž
            ch = static_cast<char>(c - 0x10);
        else if (c == 0xFF)  // ÿ
            ch = static_cast<char>(0x9F);
    }
    return folded;
}

}  // namespace presetup::cli
