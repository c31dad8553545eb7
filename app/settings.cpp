#include "app/settings.h"

#include <algorithm>
#include <cctype>

namespace presetup {

namespace {

enum class TSwitch { Silent, PassExitCode, List, Check, WaitAll, Keep, Log, Extract, Help };

struct TSwitchName {
    const char* Windows;  // without its '/' or '-'; matched without case
    const char* Posix;    // with its "--"
    TSwitch Switch;
};

constexpr TSwitchName kSwitches[] = {
    {"s", "--silent", TSwitch::Silent},
    {"silent", "--silent", TSwitch::Silent},
    {"passexitcode", "--pass-exit-code", TSwitch::PassExitCode},
    {"list", "--list", TSwitch::List},
    {"check", "--check", TSwitch::Check},
    {"waitall", "--wait-all", TSwitch::WaitAll},
    {"keep", "--keep", TSwitch::Keep},
    {"log", "--log", TSwitch::Log},
    {"extract", "--extract", TSwitch::Extract},
    {"?", "--help", TSwitch::Help},
    {"help", "-h", TSwitch::Help},
};

// What each switch does, in the order the help lists them; VALUE names what it takes.
struct TSwitchHelp {
    TSwitch Switch;
    const char* Value;  // "" for none
    const char* Text;
};

constexpr TSwitchHelp kSwitchHelp[] = {
    {TSwitch::Silent, "", "no window and no message box: the run starts at once, as a click on OK would"},
    {TSwitch::Log, "FILE", "append one line per step of the run to FILE"},
    {TSwitch::List, "", "print the texts and the entries of the payload; run nothing"},
    {TSwitch::Check, "", "verify every entry of the payload; run nothing"},
    {TSwitch::Extract, "DIR", "expand the payload into the folder DIR (made when missing); run nothing"},
    {TSwitch::WaitAll, "", "wait until every process the setup program started has ended"},
    {TSwitch::Keep, "", "leave the expanded files in the temporary folder after the run"},
    {TSwitch::PassExitCode, "", "accepted for older scripts: the setup program's exit code is the run's anyway"},
    {TSwitch::Help, "", "print this list"},
};

std::string Lower(std::string text) {
    // tolower is undefined for negative values other than EOF, hence the unsigned char parameter
    // for bytes above 0x7F.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

// The switch an argument names and the value it carries after '=' (Windows) or "=" (POSIX).
struct TSwitchUse {
    // Stays null when the argument names no known switch.
    const TSwitchName* Name = nullptr;
    std::optional<std::string> Value;
};

TSwitchUse Recognize(const std::string& arg, TSwitchSyntax syntax) {
    TSwitchUse use;
    std::string name = arg;
    // Split at the first '=' and before lowering, so "/LOG=A=b" gives the name "log" and the value
    // "A=b" with its case kept.
    const size_t equals = arg.find('=');
    if (equals != std::string::npos) {
        name = arg.substr(0, equals);
        use.Value = arg.substr(equals + 1);
    }
    if (syntax == TSwitchSyntax::Windows) {
        if (name.size() < 2 || (name[0] != '/' && name[0] != '-')) return use;
        // Only one leading character is dropped: "--silent" becomes "-silent" here and matches
        // nothing under Windows syntax.
        name = Lower(name.substr(1));
    }
    // "--silent" stands in two rows and the later one wins, which is harmless because both carry
    // the same Switch.
    for (const TSwitchName& candidate : kSwitches)
        if (name == (syntax == TSwitchSyntax::Windows ? candidate.Windows : candidate.Posix)) use.Name = &candidate;
    return use;
}

}  // namespace

TParsedSettings ParseSettings(const std::vector<std::string>& args, TSwitchSyntax syntax) {
    TParsedSettings parsed;
    TSettings& s = parsed.Settings;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            s.SetupArguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        TSwitchUse use = Recognize(arg, syntax);
        if (!use.Name) {
            parsed.Error = "unknown argument \"" + arg + "\"";
            return parsed;
        }
        if (use.Name->Switch == TSwitch::Log || use.Name->Switch == TSwitch::Extract) {
            const bool log = use.Name->Switch == TSwitch::Log;
            // Windows writes the value with the switch (/log=FILE); POSIX also takes the next word.
            if (!use.Value && syntax == TSwitchSyntax::Posix && i + 1 < args.size()) use.Value = args[++i];
            if (!use.Value || use.Value->empty()) {
                parsed.Error = "\"" + arg + "\" needs a " + (log ? "file" : "folder") + " name";
                return parsed;
            }
            (log ? s.LogFile : s.ExtractDir) = *use.Value;
            continue;
        }
        if (use.Value) {
            parsed.Error = "\"" + arg + "\" takes no value";
            return parsed;
        }
        switch (use.Name->Switch) {
        case TSwitch::Silent: s.Silent = true; break;
        case TSwitch::PassExitCode: s.PassExitCode = true; break;
        case TSwitch::List: s.List = true; break;
        case TSwitch::Check: s.Check = true; break;
        case TSwitch::WaitAll: s.WaitAll = true; break;
        case TSwitch::Keep: s.Keep = true; break;
        case TSwitch::Help: s.Help = true; break;
        case TSwitch::Log:
        case TSwitch::Extract: break;
        }
    }
    return parsed;
}

std::vector<std::string> SwitchHelp(TSwitchSyntax syntax) {
    const bool windows = syntax == TSwitchSyntax::Windows;
    std::vector<std::string> lines = {windows ? "Usage: setup.exe [switches] [-- arguments of the setup program]"
                                              : "Usage: setup [switches] [-- arguments of the setup program]"};
    for (const TSwitchHelp& help : kSwitchHelp) {
        std::vector<std::string> spellings;
        for (const TSwitchName& name : kSwitches) {
            if (name.Switch != help.Switch) continue;
            std::string spelled = windows ? std::string("/") + name.Windows : name.Posix;
            if (windows && spelled.size() == 2) spelled[1] = static_cast<char>(std::toupper(spelled[1]));  // /S
            if (*help.Value) spelled += (windows ? "=" : " ") + std::string(help.Value);
            // One spelling may stand in two rows (POSIX --silent); it is named once.
            if (std::find(spellings.begin(), spellings.end(), spelled) == spellings.end()) spellings.push_back(spelled);
        }
        std::string names;
        for (const std::string& spelled : spellings) names += (names.empty() ? "" : ", ") + spelled;
        lines.push_back("  " + names + std::string(names.size() < 22 ? 22 - names.size() : 1, ' ') + help.Text);
    }
    lines.push_back(std::string("  --") + std::string(20, ' ') + "what follows goes to the setup program");
    return lines;
}

}  // namespace presetup
