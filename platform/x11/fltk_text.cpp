/*
 * Both functions convert to UTF-8; WidgetText then doubles each "@" byte, which never occurs
 * inside a multi-byte UTF-8 character.
 */
#include "platform/x11/fltk_text.h"

#include "platform/dos_path.h"

namespace presetup::x11 {

std::string WidgetText(const std::string& cp1252) {
    std::string out;
    for (char c : dos::Cp1252ToUtf8(cp1252)) {
        if (c == '@') out += '@';
        out += c;
    }
    return out;
}

std::string PlainText(const std::string& cp1252) { return dos::Cp1252ToUtf8(cp1252); }

}  // namespace presetup::x11
