// The bootstrapper's command line, parsed once at start into a settings value that main and
// TForm1 read. Without arguments every setting is off and the program runs as it always has.
//
// Switches (Windows: case-insensitive, starting with '/' or '-'; POSIX: long options):
//   /S, /silent        --silent           no window, the run starts as a click on OK would
//   /passexitcode      --pass-exit-code   accepted, changes nothing: a successful run exits
//                                         with the setup program's code anyway
//   /log=FILE          --log FILE         a log of the run's steps, appended to FILE
//   /list              --list             print the payload's entries and texts, run nothing
//   /check             --check            expand every entry in memory and verify it
//   /waitall           --wait-all         wait for every process the setup program starts
//   /extract=DIR       --extract DIR      expand the payload into DIR, run nothing
//   /keep              --keep             leave the expanded files in C:\temp
//   /?, /help          --help, -h         print the switches, run nothing
//   --                 --                 what follows goes to the setup program
// Everything after "--" is passed on unchanged. Arguments are UTF-8 (Windows: taken from the
// wide command line); FILE is a path of the host.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/host_system.h"

namespace presetup {

struct TSettings {
    bool Silent = false;
    bool PassExitCode = false;
    bool List = false;
    bool Check = false;
    bool WaitAll = false;
    bool Help = false;
    bool Keep = false;
    std::string LogFile;     // empty: no log
    std::string ExtractDir;  // not empty: the payload is expanded there and nothing is run
    std::vector<std::string> SetupArguments;

    // /list or /check: the payload is inspected and nothing is run.
    bool Inspects() const { return List || Check; }
};

enum class TSwitchSyntax { Windows, Posix };

constexpr TSwitchSyntax kHostSwitchSyntax = kWindowsHost ? TSwitchSyntax::Windows : TSwitchSyntax::Posix;

struct TParsedSettings {
    TSettings Settings;
    std::string Error;  // not empty: the command line is unusable and says why
};

// args: the arguments after the program's name.
TParsedSettings ParseSettings(const std::vector<std::string>& args, TSwitchSyntax syntax = kHostSwitchSyntax);

// The switches and what each does, one line each after a usage line, in the syntax's spelling.
std::vector<std::string> SwitchHelp(TSwitchSyntax syntax = kHostSwitchSyntax);

}  // namespace presetup
