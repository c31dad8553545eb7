// The Windows kernel: WinExec's codes from CreateProcess, a handle to wait on, the start through
// the elevation prompt (the system's start calls replaced: Wine never asks for elevation), the
// 32-bit test, the quoting of extra arguments.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "platform/process.h"
#include "platform/win32/host.h"
#include "platform/win32/kernel_win32.h"
#include "platform/win32/wide.h"
#include "tests/support/temp_drives.h"

namespace presetup {
namespace {

// Checks that a start that cannot happen comes back as a WinExec code. A missing file in a folder
// that exists is kExecFileNotFound, while a missing folder or drive on the way to it is
// kExecPathNotFound.
TEST(ProcessWin32, StartFailuresGiveWinExecCodes) {
    test::TempDrives drives;
    {
        // The inner block closes the stream before the starts below, so that the code for this
        // file comes from its contents and not from a sharing conflict.
        TFileStream text("C:\\qov_s32.exe", fmCreate);  // not a program
        text.WriteBuffer("hello", 5);
    }
    ASSERT_TRUE(CreateDir("C:\\setup.exe"));  // a folder is no program
    struct Case {
        const char* commandLine;
        uint16_t code;
    } cases[] = {
        {"C:\\qov_s16.exe", kExecFileNotFound}, {"C:\\temp\\qov_s32.exe", kExecPathNotFound},
        {"C:\\qov_s32.exe", kExecBadFormat},    {"E:\\qov_s32.exe", kExecPathNotFound},  // a drive that is not there
        {"C:\\setup.exe", kExecAccessDenied},   {"   ", kExecFileNotFound},
    };
    for (const Case& c : cases) EXPECT_EQ(HostKernel().WinExec(c.commandLine, kSwShow), c.code) << c.commandLine;
}

TEST(ProcessWin32, StartedProgramIsInUseUntilItEnds) {
    // This test program itself, asked to run no test, is a program that ends at once.
    const std::string self = ModuleFileName();
    // The filter "-*" excludes every test, so the child does not run this test again and start
    // children of its own.
    const uint16_t instance = HostKernel().WinExec(self + " --gtest_filter=-*", kSwShow);
    ASSERT_GE(instance, kFirstInstance);
    const intptr_t handle = HostKernel().InstanceWaitHandle(instance);
    ASSERT_NE(handle, -1);
    // The limit of a minute turns a child that hangs into a failed test instead of a run that
    // never ends.
    ASSERT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 60000), WAIT_OBJECT_0);
    EXPECT_EQ(HostKernel().GetModuleUsage(instance), 0);
    // Once the program is known to have ended there is no handle left to wait on, yet its exit
    // code can still be asked for below.
    EXPECT_EQ(HostKernel().InstanceWaitHandle(instance), -1);
    EXPECT_EQ(HostKernel().GetModuleUsage(instance), 0);
    EXPECT_EQ(HostKernel().GetModuleUsage(12345), 0);  // never handed out
    EXPECT_EQ(HostKernel().ExitCode(instance), 0);
}

// A system on which every CreateProcess fails (by default: the program needs elevation) and
// ShellExecuteEx, recorded, either fails as told or starts the program for real.
struct TElevatingSystem {
    DWORD createError = 740;  // ERROR_ELEVATION_REQUIRED
    DWORD shellError = 0;     // 0: start it
    int shellCalls = 0;
    // A plain copy of the structure whose string pointers belong to the caller and may not outlast
    // the call; the texts are therefore copied into the strings below.
    SHELLEXECUTEINFOW seen{};
    std::wstring file, parameters, directory;

    // The returned calls hold the address of this object, so it must outlive the kernel they are
    // given to. The tests declare the system before the kernel for that reason.
    win32::TStartCalls Calls() {
        win32::TStartCalls calls = win32::TStartCalls::System();
        calls.CreateProcessCall = [this](wchar_t*, DWORD, const wchar_t*, STARTUPINFOW&, PROCESS_INFORMATION&) {
            // The kernel learns the reason for the failure from the thread's last error, as it
            // would after the real call.
            SetLastError(createError);
            return FALSE;
        };
        // The system's own function is saved in real before the assignment replaces it; calling
        // through the member instead would come back to this lambda without end.
        calls.ShellExecuteExCall = [this, real = calls.ShellExecuteExCall](SHELLEXECUTEINFOW& info) {
            ++shellCalls;
            // Copied before the real call runs, so seen shows what the kernel asked for and not
            // the process handle the shell fills in.
            seen = info;
            file = info.lpFile ? info.lpFile : L"";
            parameters = info.lpParameters ? info.lpParameters : L"";
            directory = info.lpDirectory ? info.lpDirectory : L"";
            if (shellError == 0) return real(info);
            // Set last, after the string copies, so that nothing in between can overwrite the
            // error the kernel reads.
            SetLastError(shellError);
            return FALSE;
        };
        return calls;
    }
};

// The system's command interpreter: a real program whose exit code a test chooses.
std::string CommandInterpreter() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return win32::NarrowUtf8(folder) + "\\cmd.exe";
}

TEST(ProcessWin32, ElevationRequiredStartsThroughTheShellAndIsWaitedFor) {
    const std::string cmd = CommandInterpreter();
    for (const bool wholeTree : {false, true}) {
        // Built anew in each pass, so shellCalls counts from zero and one start means exactly 1.
        TElevatingSystem system;
        win32::TWin32Kernel kernel(system.Calls());
        TStartOptions options;
        // The space makes the kernel quote this argument, and it is added after the command line's
        // own parameters: /c exit 7 "two words".
        options.Arguments = {"two words"};
        options.WholeTree = wholeTree;
        const uint16_t instance = kernel.WinExec(cmd + " /c exit 7", kSwShow, options);
        ASSERT_GE(instance, kFirstInstance) << wholeTree;
        EXPECT_EQ(system.shellCalls, 1);
        // SEE_MASK_NOCLOSEPROCESS makes the shell hand back a process handle, without which there
        // would be nothing to wait on. SEE_MASK_NOASYNC has the call finish its work before it
        // returns, and SEE_MASK_FLAG_NO_UI keeps the shell from showing its own error box.
        EXPECT_EQ(system.seen.fMask, static_cast<ULONG>(SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI));
        EXPECT_EQ(system.seen.lpVerb, nullptr) << "the default verb: the program's manifest decides";
        EXPECT_EQ(system.file, win32::WidenUtf8(cmd));
        EXPECT_EQ(system.parameters, L"/c exit 7 \"two words\"");
        // The program's own folder with its closing backslash: C:\Windows\System32\cmd.exe gives
        // C:\Windows\System32\.
        EXPECT_EQ(system.directory, win32::WidenUtf8(cmd.substr(0, cmd.rfind('\\') + 1)));
        EXPECT_EQ(system.seen.nShow, kSwShow);
        char mask[16];
        std::snprintf(mask, sizeof mask, "0x%lx", static_cast<unsigned long>(system.seen.fMask));
        // Google Test keeps one value for a property name, so the two passes need different names
        // or the second would replace the first.
        RecordProperty(wholeTree ? "whole_tree_start" : "start",
                       std::string("fMask=") + mask + " verb=default file=" +
                           win32::NarrowUtf8(system.file) + " parameters=" + win32::NarrowUtf8(system.parameters) +
                           " directory=" + win32::NarrowUtf8(system.directory) +
                           " nShow=" + std::to_string(system.seen.nShow));

        const intptr_t handle = kernel.InstanceWaitHandle(instance);
        ASSERT_NE(handle, -1) << "the shell's process handle is waited on";
        ASSERT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 60000), WAIT_OBJECT_0);
        EXPECT_EQ(kernel.GetModuleUsage(instance), 0);
        // The 7 comes from the real interpreter, which shows that the handle got from the shell
        // belongs to the program that was asked for.
        EXPECT_EQ(kernel.ExitCode(instance), 7);
        const TStartReport report = kernel.LastStart();
        EXPECT_TRUE(report.Elevated);
        EXPECT_FALSE(report.Declined);
        // A start through the shell cannot follow the processes the program starts in turn, and
        // the report says so just when WholeTree asked for it.
        EXPECT_EQ(report.TreeNotFollowed, wholeTree);
        // The 740 of the first attempt must not linger in the report once the shell has started
        // the program.
        EXPECT_EQ(report.SystemError, 0u);
    }
}

TEST(ProcessWin32, DeclinedElevationAndBlockedStartsSayWhy) {
    const std::string cmd = CommandInterpreter();
    struct Case {
        const char* what;
        // A shellError of 0 with a createError other than 740 means the shell is never reached, so
        // nothing is started in those rows.
        DWORD createError, shellError;
        uint16_t code;
        bool declined;
    } cases[] = {
        {"the user declined the prompt", 740, 1223, kExecAccessDenied, true},
        {"blocked by policy", 1260, 0, kExecAccessDenied, false},
        {"signature required", 577, 0, kExecAccessDenied, false},
        {"antivirus", 225, 0, kExecAccessDenied, false},
        {"elevated start failed", 740, ERROR_FILE_NOT_FOUND, kExecFileNotFound, false},
    };
    for (const Case& c : cases) {
        TElevatingSystem system;
        system.createError = c.createError;
        system.shellError = c.shellError;
        win32::TWin32Kernel kernel(system.Calls());
        EXPECT_EQ(kernel.WinExec(cmd + " /c exit 7", kSwShow, {}), c.code) << c.what;
        const TStartReport report = kernel.LastStart();
        // The error reported is that of the last call tried: 1223 rather than 740 for the declined
        // prompt, but 1260 where the shell was not asked.
        EXPECT_EQ(report.SystemError, c.shellError ? c.shellError : c.createError) << c.what;
        EXPECT_EQ(report.Declined, c.declined) << c.what;
        EXPECT_FALSE(report.Elevated) << c.what;
        EXPECT_EQ(system.shellCalls, c.createError == 740 ? 1 : 0) << c.what;
    }
    // The system's own words go to the log.
    TElevatingSystem system;
    system.createError = ERROR_ACCESS_DENIED;
    win32::TWin32Kernel kernel(system.Calls());
    kernel.WinExec(cmd, kSwShow, {});
    EXPECT_FALSE(kernel.LastStart().SystemText.empty());
    // Windows message texts usually end in a line break; the kernel's text has none, so it fits on
    // one line of the log.
    EXPECT_EQ(kernel.LastStart().SystemText.find('\n'), std::string::npos);
}

// Quotes arguments, joins them into one line and has Windows split it again. The hard cases are
// backslashes before a quote or at the end, where an unescaped one would swallow the closing
// quote.
TEST(ProcessWin32, QuotedArgumentsReadBackUnchanged) {
    const std::wstring args[] = {L"plain",     L"two words",           L"",       L"say \"hi\"", L"back\\slash\\",
                                 L"tab\there", L"\\\\server\\share\\", L"a\\\"b", L"end\\\\"};
    // The first word is read as the program's name, so the arguments begin at argv[1] and argc is
    // one more than their number.
    std::wstring line = L"program.exe";
    for (const std::wstring& a : args) line += L" " + win32::QuoteArgument(a);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(argc, static_cast<int>(std::size(args)) + 1);
    for (int i = 1; i < argc; ++i) EXPECT_EQ(std::wstring(argv[i]), args[i - 1]) << i;
    // The array and its strings are one block, so a single LocalFree releases them.
    LocalFree(argv);
    EXPECT_EQ(win32::QuoteArgument(L"plain"), L"plain");  // nothing to quote
}

TEST(ProcessWin32, ThirtyTwoBitTestAsksKernel32) {
    EXPECT_TRUE(HostKernel().ExportsGetVersionEx());
    _putenv_s("PRESETUP_GETVERSIONEX", "0");
    // The variable overrides the answer, and it is read on every call: the same kernel object said
    // yes a moment ago.
    EXPECT_FALSE(HostKernel().ExportsGetVersionEx());
    _putenv_s("PRESETUP_GETVERSIONEX", "");
    EXPECT_TRUE(HostKernel().ExportsGetVersionEx());
}

}  // namespace
}  // namespace presetup
