// The packing options that arkive pack and arkive sfx share: one parser over each command's
// defaults, one rule per option, and the same rule for settings made in code.
#include "tools/pack_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace presetup::cli {
namespace {

// Splits at white space only and knows no quotes, so a test line cannot hold an empty argument or
// one with a space in it.
TArgs Words(const std::string& line) {
    std::istringstream in(line);
    TArgs words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

TPackSettings SfxDefaults() {
    TPackSettings s;
    s.Command = "sfx";
    s.Method = kMethodLH5;
    return s;
}

// Both steps run here, so a refusal may come from either. -o is named to the first one, which lets
// the sfx line with "-o out" through.
TPackSettings Parse(const std::string& line, const TPackSettings& defaults) {
    return ParsePackOptions(ParsePackCommandLine(Words(line), {"-o"}), defaults);
}

TEST(PackOptions, ValuesOverTheCommandsDefaults) {
    const TPackSettings pack = Parse("a.qar f", {});
    EXPECT_EQ(pack.Method, kMethodLZH);
    // Jobs without -j is unset, which differs from 0: an explicit 0 is refused below.
    EXPECT_FALSE(pack.Jobs);
    EXPECT_EQ(pack.Command, "pack");
    const TPackSettings sfx = Parse("-o out dist", SfxDefaults());
    EXPECT_EQ(sfx.Method, kMethodLH5);
    EXPECT_EQ(sfx.Command, "sfx");
    // No -m is needed, since the method that --best is checked against comes from the sfx
    // defaults, LH5.
    EXPECT_TRUE(Parse("--best dist", SfxDefaults()).Best);

    // Starting from the sfx defaults shows that -m replaces LH5 while Command stays. The key is
    // read as hexadecimal, 0x10 giving 16, and 1024 is the highest number of jobs accepted.
    const TPackSettings given = Parse("-m rle -k 0x10 -l 2 -j 1024 a.qar f", SfxDefaults());
    EXPECT_EQ(given.Method, kMethodRLE);
    EXPECT_EQ(given.Key, 16);
    EXPECT_EQ(given.Lock, 2);
    EXPECT_EQ(given.Jobs, 1024);
    EXPECT_EQ(given.Command, "sfx");
    EXPECT_EQ(Parse("-j 1 a.qar f", {}).Jobs, 1);
}

TEST(PackOptions, EachRuleRefusesWithOneMessage) {
    struct Case {
        std::string line;
        std::string message;
    };
    // The jobs cases stand just outside both ends of the range, or are no plain decimal number:
    // 0x10 is refused here although -k takes it. The twenty-digit value exceeds even 64 bits and
    // must not wrap into the range. 0x100000000 is 2 to the power 32, one more than 32 bits hold.
    const Case cases[] = {
        {"-j 0 a.qar f", "jobs must be a number from 1 to 1024, not \"0\""},
        {"-j 1025 a.qar f", "jobs must be a number from 1 to 1024, not \"1025\""},
        {"-j -3 a.qar f", "jobs must be a number from 1 to 1024, not \"-3\""},
        {"-j 2x a.qar f", "jobs must be a number from 1 to 1024, not \"2x\""},
        {"-j 99999999999999999999 a.qar f", "jobs must be a number from 1 to 1024, not \"99999999999999999999\""},
        {"-j 0x10 a.qar f", "jobs must be a number from 1 to 1024, not \"0x10\""},
        {"-m ZIP a.qar f", "method must be NON|RLE|LZH|LH5, not \"ZIP\""},
        {"-m LZH --best a.qar f", "--best needs -m LH5"},
        {"-k seven a.qar f", "key must be a 32-bit number, not \"seven\""},
        {"-l 0x100000000 a.qar f", "lock must be a 32-bit number, not \"0x100000000\""},
        {"-x a.qar f", "unknown option -x"},
        {"a.qar f -j", "option -j needs a value"},
    };
    // Each line must fail with the same words under both sets of defaults, which is why the --best
    // case names LZH itself instead of relying on the default.
    for (const TPackSettings& defaults : {TPackSettings{}, SfxDefaults()}) {
        for (const Case& c : cases) {
            try {
                Parse(c.line, defaults);
                // Reached only when nothing was thrown; it records the failure and lets the
                // remaining cases run.
                ADD_FAILURE() << c.line << ": accepted";
            } catch (const EUsageError& e) {
                EXPECT_EQ(e.what(), c.message) << c.line;
            }
        }
    }
}

// These settings never pass through the parser, so CheckPackSettings alone has to refuse them.
TEST(PackOptions, SettingsMadeInCodeMeetTheSameRules) {
    struct Case {
        std::string what;
        TPackSettings settings;
        std::string message;  // empty: accepted
    };
    // Changes one copy of the defaults, so a case differs from accepted settings only in the
    // fields it sets.
    auto with = [](auto change) {
        TPackSettings s;
        change(s);
        return s;
    };
    // The method message quotes no word here, as a number set in code was never typed. "best LZH"
    // sets only Best, the default method being LZH already.
    const Case cases[] = {
        {"the defaults", {}, ""},
        {"jobs 1024", with([](TPackSettings& s) { s.Jobs = 1024; }), ""},
        {"jobs 0", with([](TPackSettings& s) { s.Jobs = 0; }), "jobs must be a number from 1 to 1024, not \"0\""},
        {"jobs 4096", with([](TPackSettings& s) { s.Jobs = 4096; }),
         "jobs must be a number from 1 to 1024, not \"4096\""},
        {"method 7", with([](TPackSettings& s) { s.Method = 7; }), "method must be NON|RLE|LZH|LH5"},
        {"best LZH", with([](TPackSettings& s) { s.Best = true; }), "--best needs -m LH5"},
        {"lock without key", with([](TPackSettings& s) { s.Lock = 1; }), "a lock needs a key (-k)"},
        {"lock 2 stored", with([](TPackSettings& s) {
             // The key is set so that the rule about a lock without a key does not answer first;
             // what remains wrong is lock 2 with the method NON.
             s.Method = kMethodNON;
             s.Key = 1;
             s.Lock = 2;
         }),
         "lock 2 scrambles through a codec: use -m RLE|LZH|LH5"},
    };
    for (const Case& c : cases) {
        try {
            CheckPackSettings(c.settings);
            // Getting here means the settings were accepted, which is right only for an empty
            // message; a refusal of such a case fails in the handler instead.
            EXPECT_EQ(c.message, "") << c.what << ": accepted";
        } catch (const EUsageError& e) {
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
    }
}

}  // namespace
}  // namespace presetup::cli
