// Texts for FLTK widgets: the program's Windows-1252 bytes as the UTF-8 that FLTK draws,
// with FLTK's own markup neutralised.
#pragma once

#include <string>

namespace presetup::x11 {

// For widget labels: "@" would start one of FLTK's symbols, so it is doubled. An "&" keeps its
// meaning where the widget draws accelerators ("&&" is a literal ampersand in both systems).
std::string WidgetText(const std::string& cp1252);
// For window captions, which the window manager shows as they are.
std::string PlainText(const std::string& cp1252);

}  // namespace presetup::x11
