// Program entry of the bootstrapper: the command line, the application, the window and the
// message loop, and the exit code of the run.
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/form1.h"
#include "app/launch.h"
#include "app/payload.h"
#include "app/payload_extract.h"
#include "app/payload_report.h"
#include "app/run_log.h"
#include "app/settings.h"
#include "platform/console.h"
#include "platform/file_services.h"
#include "platform/host_system.h"
#include "platform/stop_signals.h"
#include "platform/ui_backend.h"

#ifdef PRESETUP_X11_MODULE
#include "app/x11_module_image.h"
#include "platform/x11/x11_module.h"
#endif

namespace {

using namespace presetup;

// The stub's mark (payload/payload_format.h), read once at the start so that neither the
// optimiser nor the linker drops it from the image.
const char* volatile stub_mark = kStubMark;

// The arguments after the program's name, UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> args = Utf8Arguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    return args;
}

// The switch table for whoever asked: the console the program was started from, else (a
// Windows program started from the desktop) a message box. False when it reached nobody: the
// terminal dialog's box would go where the table could not, and wait for a key.
bool PrintHelp() {
    const std::vector<std::string> lines = SwitchHelp();
    std::string text;
    bool printed = true;
    for (const std::string& line : lines) {
        printed = printed && ConsoleLine(TConsoleStream::Out, line);
        text += line + "\n";
    }
    if (printed) return true;
    try {
        std::unique_ptr<TUiBackend> backend = SelectUiBackend(nullptr);
        if (std::string_view(backend->Name()) == "tty") return false;
        TApplication application(std::move(backend));
        application.MessageBox(text, kMessageCaption, kMbIconInformation | kMbOk);
        return true;
    } catch (const std::exception&) {
        return false;  // no window layer can run here either
    }
}

int Run(const TSettings& settings, TRunLog& log) {
    InstallStopSignals();
    // A silent run has no window: the headless backend, and the run starts as OK would.
    TApplication application(SelectUiBackend(settings.Silent ? "headless" : nullptr));
    application.SetTitle("PreSetup");
    TAppHost host = TAppHost::Default();
    if (log.IsOpen()) host.Log = [&log](const std::string& line) { log.Line(line); };
    TForm1 Form1(application, host, settings);
    if (!application.Terminated()) {
        if (settings.Silent) {
            Form1.Button1Click();
        } else {
            Form1.Show();
            application.Run();
        }
    }
    // A run ended by a stop signal says so as shells report it.
    if (const int signal = StopSignal()) return 128 + signal;
    return Form1.ExitCode();
}

}  // namespace

int main(int argc, char** argv) {
    RestrictDllSearchToSystem32();  // first: nothing may load a DLL from the program's folder
    [[maybe_unused]] const char* const mark = stub_mark;
#ifdef PRESETUP_X11_MODULE
    x11::CarryModule(&CarriedX11Module);  // before any window backend is chosen
#endif
    const TParsedSettings parsed = ParseSettings(ProgramArguments(argc, argv));
    const TSettings& settings = parsed.Settings;
    TRunLog log(settings.LogFile);
    int code = 0;
    if (!parsed.Error.empty()) {
        ConsoleLine(TConsoleStream::Err, "presetup: " + parsed.Error);
        log.Line("command line: " + parsed.Error);
        code = ExitCodeOf(TRunOutcome::BadCommandLine);
    } else if (settings.Help) {
        if (!PrintHelp()) {
            ConsoleLine(TConsoleStream::Err, "presetup: the help could not be written to standard output");
            code = 1;
        }
    } else if (settings.Inspects() || !settings.ExtractDir.empty()) {
        // Before the window and its start-up: an inspection or an extraction makes no C:\temp.
        bool lost = false;
        const auto print = [&log, &lost](const std::string& line) {
            lost |= !ConsoleLine(TConsoleStream::Out, line);
            log.Line(line);
        };
        code = ExitCodeOf(settings.Inspects() ? ReportPayload(ModuleHostPath(), settings, print)
                                              : ExtractPayload(ModuleHostPath(), settings.ExtractDir, print));
        // A sound report that reached neither the console nor a log has told nobody anything.
        if (lost && !log.IsOpen() && code == 0) {
            ConsoleLine(TConsoleStream::Err, "presetup: the report could not be written to standard output");
            code = 1;
        }
    } else {
        try {
            code = Run(settings, log);
        } catch (const std::exception& e) {
            ConsoleLine(TConsoleStream::Err, std::string("presetup: ") + e.what());
            log.Line(std::string("failed: ") + e.what());
            code = 1;
        }
    }
    log.Line("exit code " + std::to_string(code));
    return code;
}
