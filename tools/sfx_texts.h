// The eight dialog texts of a bootstrapper: read from a texts file, the built-in English ones
// for each target, and the checks that tell the builder's user which texts the dialog would
// not show whole.
//
// The texts' roles are TPayloadText's (payload/payload_format.h); the label texts stand in the
// dialog's label (platform/ui.h, layout::Label1), which wraps at blanks and cuts off what passes
// its height.
#pragma once

#include <string>
#include <vector>

#include "payload/payload_format.h"

namespace presetup::cli {

using TSfxTexts = TPayloadTexts;

// The eight texts of a UTF-8 text file, one per line (a final line break, a byte-order mark
// and carriage returns before line breaks are allowed), converted to Windows-1252. Raises
// Exception naming the line when there are not exactly eight lines, or a text cannot be
// written in Windows-1252 or is longer than kMaxPayloadText bytes.
TSfxTexts ParseSfxTexts(const std::string& utf8);

// The texts a bootstrapper gets when none are given: English, in the eight roles, speaking of
// the target's own folders and programs (a Linux setup names no drive letter).
enum class TSfxTextsFor { Windows, Linux };
const TSfxTexts& EnglishSfxTexts(TSfxTextsFor target);

// The width in pixels of a Windows-1252 text in the dialog's font (8-point MS Sans Serif at 96
// pixels per inch), accelerator marks left out as a label leaves them out.
int DialogTextWidth(const std::string& cp1252);
// The lines the label needs for a text: wrapped at blanks to the label's width, a word wider
// than a line broken where it reaches the edge.
int LabelLines(const std::string& cp1252);
// The lines the label shows whole.
int LabelLinesShown();

// One warning per text the dialog cannot show as it stands: a label text needing more lines
// than the label shows, and any text holding a control character, which no dialog draws.
// Each names the text (and, for a texts file, its line: the text's own number).
std::vector<std::string> SfxTextWarnings(const TSfxTexts& texts);

}  // namespace presetup::cli
