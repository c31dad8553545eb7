// The Windows kernel: WinExec's codes from CreateProcess, a handle to wait on, the 32-bit test,
// the quoting of extra arguments.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "platform/process.h"
#include "platform/win32/host.h"
#include "tests/support/temp_drives.h"

namespace presetup {
namespace {

TEST(ProcessWin32, StartFailuresGiveWinExecCodes) {
    test::TempDrives drives;
    {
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
    const uint16_t instance = HostKernel().WinExec(self + " --gtest_filter=-*", kSwShow);
    ASSERT_GE(instance, kFirstInstance);
    const intptr_t handle = HostKernel().InstanceWaitHandle(instance);
    ASSERT_NE(handle, -1);
    ASSERT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 60000), WAIT_OBJECT_0);
    EXPECT_EQ(HostKernel().GetModuleUsage(instance), 0);
    EXPECT_EQ(HostKernel().InstanceWaitHandle(instance), -1);
    EXPECT_EQ(HostKernel().GetModuleUsage(instance), 0);
    EXPECT_EQ(HostKernel().GetModuleUsage(12345), 0);  // never handed out
    EXPECT_EQ(HostKernel().ExitCode(instance), 0);
}

TEST(ProcessWin32, QuotedArgumentsReadBackUnchanged) {
    const std::wstring args[] = {L"plain",     L"two words",           L"",       L"say \"hi\"", L"back\\slash\\",
                                 L"tab\there", L"\\\\server\\share\\", L"a\\\"b", L"end\\\\"};
    std::wstring line = L"program.exe";
    for (const std::wstring& a : args) line += L" " + win32::QuoteArgument(a);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(argc, static_cast<int>(std::size(args)) + 1);
    for (int i = 1; i < argc; ++i) EXPECT_EQ(std::wstring(argv[i]), args[i - 1]) << i;
    LocalFree(argv);
    EXPECT_EQ(win32::QuoteArgument(L"plain"), L"plain");  // nothing to quote
}

TEST(ProcessWin32, ThirtyTwoBitTestAsksKernel32) {
    EXPECT_TRUE(HostKernel().ExportsGetVersionEx());
    _putenv_s("PRESETUP_GETVERSIONEX", "0");
    EXPECT_FALSE(HostKernel().ExportsGetVersionEx());
    _putenv_s("PRESETUP_GETVERSIONEX", "");
    EXPECT_TRUE(HostKernel().ExportsGetVersionEx());
}

}  // namespace
}  // namespace presetup
