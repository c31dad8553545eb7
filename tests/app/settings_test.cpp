// The bootstrapper's command line in both spellings: what each switch sets, what goes to the
// setup program, and the arguments that make the command line unusable.
#include <gtest/gtest.h>

#include "app/settings.h"

namespace presetup {
namespace {

using Args = std::vector<std::string>;
constexpr auto W = TSwitchSyntax::Windows, P = TSwitchSyntax::Posix;

// A command line in one spelling, and what it gives (a summary of the settings, or the error).
struct Case {
    // Decides how the same words are read: "/S" means silent under Windows and is an unknown
    // argument under Posix.
    TSwitchSyntax syntax;
    Args args;
    const char* expected;
};

TEST(Settings, NoArgumentsLeaveEverySettingOff) {
    for (const TSwitchSyntax syntax : {W, P}) {
        const TParsedSettings p = ParseSettings({}, syntax);
        EXPECT_TRUE(p.Error.empty());
        EXPECT_FALSE(p.Settings.Silent || p.Settings.PassExitCode || p.Settings.List || p.Settings.Check ||
                     p.Settings.WaitAll || p.Settings.Inspects());
        // An empty string stands for no log file; Summary relies on the same convention.
        EXPECT_TRUE(p.Settings.LogFile.empty());
        EXPECT_TRUE(p.Settings.SetupArguments.empty());
    }
}

// The settings as one word per switch that is on, and the log file.
std::string Summary(const TSettings& s) {
    // The words come in this fixed order, not in that of the command line: "--extract", "out dir",
    // "--log=x" gives "log=x extract=out dir ". Each word ends with a space, so the expected
    // strings do too.
    std::string out;
    if (s.Silent) out += "silent ";
    if (s.PassExitCode) out += "pass ";
    if (s.List) out += "list ";
    if (s.Check) out += "check ";
    if (s.WaitAll) out += "waitall ";
    if (s.Help) out += "help ";
    if (s.Keep) out += "keep ";
    if (!s.LogFile.empty()) out += "log=" + s.LogFile + " ";
    if (!s.ExtractDir.empty()) out += "extract=" + s.ExtractDir + " ";
    // Brackets keep the argument boundaries visible: "a b" stays one argument as [a b], and an
    // empty one still shows as [].
    for (const std::string& a : s.SetupArguments) out += "[" + a + "]";
    return out;
}

// The Windows cases take a slash or a single dash in upper or lower case, with a value after "=".
// The Posix cases take two dashes, or "-h", with a value after "=" or as the next argument. In
// both, what follows "--" goes to the setup program untouched, even when it looks like a switch.
TEST(Settings, EachSwitchInItsSpellings) {
    const Case cases[] = {
        {W, {"/S"}, "silent "},
        {W, {"-s"}, "silent "},
        {W, {"/SILENT"}, "silent "},
        {W, {"/PassExitCode", "-waitall"}, "pass waitall "},
        {W, {"/list", "/Check"}, "list check "},
        {W, {"/log=C:\\logs\\setup run.txt"}, "log=C:\\logs\\setup run.txt "},
        {W, {"/LOG=a=b"}, "log=a=b "},
        {W, {"/S", "--", "/S", "a b", ""}, "silent [/S][a b][]"},
        {W, {"--"}, ""},
        {W, {"/?"}, "help "},
        {W, {"/Extract=C:\\unpacked here"}, "extract=C:\\unpacked here "},
        {P, {"--extract", "out dir", "--log=x"}, "log=x extract=out dir "},
        {P, {"--extract=d"}, "extract=d "},
        {W, {"/KEEP"}, "keep "},
        {P, {"--keep", "--silent"}, "silent keep "},
        {W, {"-HELP"}, "help "},
        {P, {"--help"}, "help "},
        {P, {"-h", "--silent"}, "silent help "},
        {P, {"--silent", "--pass-exit-code", "--wait-all"}, "silent pass waitall "},
        {P, {"--list", "--check"}, "list check "},
        {P, {"--log", "/tmp/x.log"}, "log=/tmp/x.log "},
        {P, {"--log=/tmp/y.log"}, "log=/tmp/y.log "},
        {P, {"--log", "--silent"}, "log=--silent "},  // a value is taken as it stands
        {P, {"--", "--silent", "two words"}, "[--silent][two words]"},
    };
    for (const Case& c : cases) {
        const TParsedSettings p = ParseSettings(c.args, c.syntax);
        // Checked before the summary, so a rejected command line shows its reason beside the
        // settings that differ.
        EXPECT_EQ(p.Error, "") << c.expected;
        EXPECT_EQ(Summary(p.Settings), c.expected);
    }
}

// The message quotes the whole argument as typed, value included, as in "/S=1". An empty value
// counts as a missing one, so "/log=" fails like "/log". Spellings do not cross over: Windows
// refuses "--silent" and Posix refuses "/S", and Posix also minds the case, refusing "--SILENT".
TEST(Settings, UnusableCommandLinesSayWhy) {
    const Case cases[] = {
        {W, {"/quiet"}, "unknown argument \"/quiet\""},
        {W, {"setup.ini"}, "unknown argument \"setup.ini\""},
        {W, {"/"}, "unknown argument \"/\""},
        {W, {"/log"}, "\"/log\" needs a file name"},
        {W, {"/log="}, "\"/log=\" needs a file name"},
        {W, {"/S=1"}, "\"/S=1\" takes no value"},
        {W, {"--silent"}, "unknown argument \"--silent\""},
        {P, {"/S"}, "unknown argument \"/S\""},
        {P, {"--SILENT"}, "unknown argument \"--SILENT\""},
        {P, {"--log"}, "\"--log\" needs a file name"},
        {P, {"--list=yes"}, "\"--list=yes\" takes no value"},
        {P, {"-?"}, "unknown argument \"-?\""},
        {P, {"--extract"}, "\"--extract\" needs a folder name"},
        {W, {"/extract"}, "\"/extract\" needs a folder name"},
        {W, {"/h"}, "unknown argument \"/h\""},
    };
    // Compares only the error; what Settings holds after a failed parse is left open here.
    for (const Case& c : cases) EXPECT_EQ(ParseSettings(c.args, c.syntax).Error, c.expected);
}

TEST(Settings, TheHelpNamesEverySwitchInItsSpelling) {
    // Looks for the part within a single line, so text split over two help lines does not count as
    // found.
    const auto has = [](const std::vector<std::string>& lines, const std::string& part) {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    };
    const auto windows = SwitchHelp(W);
    // The space that ends each part marks the end of the switch or its value name, so a longer
    // name does not match. In "  -- " it keeps the bare separator apart from switches such as
    // "--silent".
    for (const char* part : {"/S, /silent ", "/log=FILE ", "/passexitcode ", "/?, /help ", "  -- "})
        EXPECT_TRUE(has(windows, part)) << part;
    const auto posix = SwitchHelp(P);
    for (const char* part : {"  --silent ", "--log FILE ", "--wait-all ", "--help, -h ", "  -- "})
        EXPECT_TRUE(has(posix, part)) << part;
    // The search minds the case, so this catches the Windows entry "/S, /silent" turning up in the
    // Posix help.
    EXPECT_FALSE(has(posix, "/S"));
}

}  // namespace
}  // namespace presetup
