// The dialog texts: the texts file, the built-in ones, and what the dialog would not show.
#include "tools/sfx_texts.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace presetup::cli {
namespace {

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST(SfxTexts, EightUtf8LinesBecomeWindows1252) {
    const auto texts = ParseSfxTexts(
        "\xEF\xBB\xBF"
        "Can&celar\r\n\n3\n4\n5\n6\n7\nPr\xC3\xA9-configura\xC3\xA7\xC3\xA3o");
    EXPECT_EQ(texts[0], "Can&celar");
    EXPECT_EQ(texts[1], "");
    EXPECT_EQ(texts[7], "Pr\xE9-configura\xE7\xE3o");
    // 256 bytes of UTF-8 are 255 of Windows-1252: the limit counts the converted text.
    const auto full = ParseSfxTexts(Lines({"1", "2", "3", "4", std::string(254, 'x') + "\xC3\xA9", "6", "7", "8"}));
    EXPECT_EQ(full[4].size(), 255u);
}

TEST(SfxTexts, RefusesWhatTheBootstrapperCannotHold) {
    const std::string cases[] = {
        Lines({"1", "2", "3", "4", "5", "6", "7"}),                                      // seven lines
        Lines({"1", "2", "3", "4", "5", "6", "7", "8", "9"}),                            // nine
        Lines({"1", "2", "3", "4", std::string(256, 'x'), "6", "7", "8"}),               // too long
        Lines({"1", "\xE2\x82\xAC ok", "\xE2\x86\x92 arrow", "4", "5", "6", "7", "8"}),  // U+2192 has no byte
        Lines({"1", "\xFF\xFE", "3", "4", "5", "6", "7", "8"}),                          // not UTF-8
    };
    for (const std::string& c : cases) EXPECT_THROW(ParseSfxTexts(c), Exception) << c;
}

TEST(SfxTexts, TheLabelWrapsAtBlanksAsTheDialogFontMeasures) {
    EXPECT_EQ(DialogTextWidth("Setup"), 7 + 6 + 3 + 6 + 6);
    EXPECT_EQ(DialogTextWidth("&Cancel"), DialogTextWidth("Cancel"));  // the mark is not drawn
    EXPECT_EQ(DialogTextWidth("a&&b"), 6 + 6 + 6);  // "&&" is an ampersand
    EXPECT_EQ(LabelLinesShown(), 2);
    const struct {
        std::string text;
        int lines;
    } cases[] = {
        {"", 1},
        {std::string(46, 'n'), 1},                               // 46 x 6 = 276 of 278 pixels
        {std::string(47, 'n'), 2},                               // one word too wide: broken at the edge
        {std::string(23, 'n') + " " + std::string(22, 'n'), 1},  // 138 + 3 + 132 = 273
        {std::string(23, 'n') + " " + std::string(23, 'n'), 2},  // 279: the second word moves down
        {std::string(23, 'n') + "   " + std::string(22, 'n'), 1},
        {std::string(140, 'n'), 4},
    };
    for (const auto& c : cases) EXPECT_EQ(LabelLines(c.text), c.lines) << c.text;
}

TEST(SfxTexts, WarningsNameTheTextThatWouldNotShow) {
    // A German waiting message of 170 characters: four lines in a label that shows two.
    TSfxTexts texts = EnglishSfxTexts(TSfxTextsFor::Windows);
    texts[1] =
        "Das Setup bereitet jetzt die tempor\xE4ren Dateien vor, die f\xFCr die Installation ben\xF6tigt werden. "
        "Bitte haben Sie einen Moment Geduld, bis alle Dateien entpackt sind.";
    texts[6] = "Fehler\tbeim Start: ";
    const auto warnings = SfxTextWarnings(texts);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("text 2 (line 2) needs 3 lines"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("text 7 (line 7) holds a control character"), std::string::npos) << warnings[1];
    // Text 6 is the other one in the label; texts shown in message boxes may be long.
    texts = EnglishSfxTexts(TSfxTextsFor::Linux);
    texts[5] = texts[1] = std::string(100, 'w');
    texts[4] = std::string(255, 'w');
    EXPECT_EQ(SfxTextWarnings(texts).size(), 2u);
}

TEST(SfxTexts, TheBuiltInTextsFitTheirTarget) {
    for (const TSfxTextsFor target : {TSfxTextsFor::Windows, TSfxTextsFor::Linux})
        EXPECT_TRUE(SfxTextWarnings(EnglishSfxTexts(target)).empty());
    for (const std::string& text : EnglishSfxTexts(TSfxTextsFor::Linux)) {
        EXPECT_EQ(text.find("C:"), std::string::npos) << text;
        EXPECT_EQ(text.find("Win-32"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace presetup::cli
