#include "tools/sfx_texts.h"

#include <algorithm>
#include <cstdint>

#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/ui.h"

namespace presetup::cli {

namespace {

// Advance widths of 8-point MS Sans Serif at 96 pixels per inch for Windows-1252 0x20 to
// 0xFF, as GDI reports them (GetTextExtentPoint32) for the face the dialog asks for.
constexpr uint8_t kDialogFontWidths[224] = {
    3,  3, 5, 7, 6, 8, 6,  2,  3, 3,  4, 6, 3,  3, 3, 5,  // 0x20
    6,  6, 6, 6, 6, 6, 6,  6,  6, 6,  3, 3, 6,  6, 6, 6,  // 0x30
    11, 7, 7, 7, 8, 7, 6,  8,  8, 3,  5, 7, 6,  9, 8, 8,  // 0x40
    7,  8, 8, 7, 7, 8, 7,  11, 7, 7,  7, 3, 5,  3, 6, 6,  // 0x50
    3,  6, 6, 6, 6, 6, 3,  6,  6, 2,  2, 6, 2,  8, 6, 6,  // 0x60
    6,  6, 3, 5, 3, 6, 6,  8,  5, 5,  5, 4, 2,  4, 7, 3,  // 0x70
    6,  3, 3, 3, 5, 6, 5,  5,  3, 11, 7, 6, 10, 3, 7, 3,  // 0x80
    3,  3, 3, 4, 4, 6, 5,  6,  3, 9,  5, 6, 10, 3, 5, 7,  // 0x90
    3,  3, 6, 6, 6, 6, 2,  6,  3, 9,  4, 6, 6,  3, 8, 6,  // 0xA0
    4,  6, 3, 3, 3, 6, 6,  3,  3, 3,  4, 6, 8,  8, 8, 6,  // 0xB0
    7,  7, 7, 7, 7, 7, 10, 7,  7, 7,  7, 7, 3,  3, 3, 3,  // 0xC0
    8,  8, 8, 8, 8, 8, 8,  6,  8, 8,  8, 8, 8,  7, 7, 6,  // 0xD0
    6,  6, 6, 6, 6, 6, 10, 6,  6, 6,  6, 6, 2,  4, 4, 4,  // 0xE0
    6,  6, 6, 6, 6, 6, 6,  6,  6, 6,  6, 6, 6,  5, 6, 5,  // 0xF0
};
// 8-point MS Sans Serif is 13 pixels from one line to the next.
constexpr int kDialogLineHeight = 13;
constexpr int kLabelWidth = layout::Label1.Right - layout::Label1.Left;
constexpr int kLabelHeight = layout::Label1.Bottom - layout::Label1.Top;

int CharWidth(unsigned char ch) { return ch < 0x20 ? 0 : kDialogFontWidths[ch - 0x20]; }

// The text as a label draws it: "&x" is x, "&&" one ampersand.
std::string Drawn(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && ++i == text.size()) break;
        out += text[i];
    }
    return out;
}

// Whether text i (from 0) stands in the dialog's label.
bool InLabel(size_t i) {
    return std::ranges::any_of(kLabelTexts,
                               [i](TPayloadText role) { return static_cast<size_t>(TextNumber(role)) == i + 1; });
}

bool IsControl(unsigned char ch) { return ch < 0x20 || ch == 0x7F; }

// Text i of the file (from 0) as messages name it: a text per line, so both numbers agree.
std::string TextAndLine(size_t i) { return "text " + std::to_string(i + 1) + " (line " + std::to_string(i + 1) + ")"; }

}  // namespace

TSfxTexts ParseSfxTexts(const std::string& utf8) {
    std::string text = utf8;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    if (lines.size() != kPayloadTextCount)
        throw Exception("the texts file must hold " + std::to_string(kPayloadTextCount) +
                        " lines, one text each; it holds " + std::to_string(lines.size()));
    TSfxTexts texts;
    for (size_t i = 0; i < texts.size(); ++i) {
        const auto converted = dos::Utf8ToCp1252(lines[i]);
        if (!converted) throw Exception(TextAndLine(i) + " cannot be written in Windows-1252");
        if (converted->size() > kMaxPayloadText)
            throw Exception("text " + std::to_string(i + 1) + " is " + std::to_string(converted->size()) +
                            " bytes long in Windows-1252; at most " + std::to_string(kMaxPayloadText) + " fit");
        texts[i] = *converted;
    }
    return texts;
}

const TSfxTexts& EnglishSfxTexts(TSfxTextsFor target) {
    static const TSfxTexts windows = {
        "&Cancel",
        "Setup will prepare the temporary files needed for the installation.",
        "Setup needs to run on Win-32. Installation may fail!",
        "Starting setup.",
        "Error while expanding the files needed for the installation. Is drive C: full? "
        "Remove all files from C:\\TEMP.",
        "One moment, please...",
        "Error during launching qov_s??.exe! Error-Code:_",
        "Setup preparation",
    };
    static const TSfxTexts linux = {
        "&Cancel",
        "Setup will prepare the temporary files needed for the installation.",
        "This system may not run the setup program. Installation may fail!",
        "Starting setup.",
        "Error while expanding the files needed for the installation. Is the disk full?",
        "One moment, please...",
        "The setup program could not be started. Error code: ",
        "Setup preparation",
    };
    return target == TSfxTextsFor::Windows ? windows : linux;
}

int DialogTextWidth(const std::string& cp1252) {
    int width = 0;
    for (const char ch : Drawn(cp1252)) width += CharWidth(static_cast<unsigned char>(ch));
    return width;
}

int LabelLines(const std::string& cp1252) {
    const std::string text = Drawn(cp1252);
    const int space = CharWidth(' ');
    int lines = 1;
    int used = 0;  // of the current line; 0: nothing on it yet
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        const int width = DialogTextWidth(word);
        // The blank before the word counts only when the word stays on the line.
        if (used > 0 && used + space + width > kLabelWidth) {
            ++lines;
            used = 0;
        }
        if (used == 0 && width > kLabelWidth) {
            // A word wider than the label: broken where it reaches the edge.
            for (const char ch : word) {
                const int w = CharWidth(static_cast<unsigned char>(ch));
                if (used + w > kLabelWidth) {
                    ++lines;
                    used = 0;
                }
                used += w;
            }
        } else {
            used += (used > 0 ? space : 0) + width;
        }
        at = end;
    }
    return lines;
}

int LabelLinesShown() { return kLabelHeight / kDialogLineHeight; }

std::vector<std::string> SfxTextWarnings(const TSfxTexts& texts) {
    std::vector<std::string> warnings;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string name = TextAndLine(i);
        const int lines = InLabel(i) ? LabelLines(texts[i]) : 0;
        if (lines > LabelLinesShown())
            warnings.push_back(name + " needs " + std::to_string(lines) + " lines in the dialog's label, which shows " +
                               std::to_string(LabelLinesShown()) + " (" + std::to_string(kLabelWidth) +
                               " pixels wide at 8-point MS Sans Serif): the rest is cut off");
        for (const char ch : texts[i]) {
            if (IsControl(static_cast<unsigned char>(ch))) {
                warnings.push_back(name + " holds a control character (" +
                                   std::to_string(static_cast<unsigned char>(ch)) + "), which the dialog cannot show");
                break;
            }
        }
    }
    return warnings;
}

}  // namespace presetup::cli
