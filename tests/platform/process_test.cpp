// The POSIX kernel: what WinExec starts, the codes it gives for what it cannot start, and the
// end of a started program as GetModuleUsage and the wait handle see it.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/process.h"
#include "tests/support/temp_drives.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;
using test::Slurp;

void Write(const std::string& path, const std::string& text) {
    test::Write(path, text);
    chmod(path.c_str(), 0644);  // as extracted: no execute bit
}

// Blocks on the wait handle (when there is one) until the program has ended.
void WaitForEnd(TKernel& kernel, uint16_t instance) {
    // GetModuleUsage decides when to stop; the handle just shortens the wait. With a negative
    // handle poll gets no descriptors and acts as a 10 ms sleep between two checks.
    while (kernel.GetModuleUsage(instance) != 0) {
        pollfd fd{static_cast<int>(kernel.InstanceWaitHandle(instance)), POLLIN, 0};
        poll(&fd, fd.fd >= 0 ? 1 : 0, 10);
    }
}

TEST(Process, RunsScriptsThroughTheirInterpreterWithArgumentsAndShowState) {
    test::TempDrives drives;
    fs::create_directories(drives.Host("C:\\temp"));
    // The script finds its folder through $0, so out.txt lands beside it whatever the current
    // directory is.
    Write(drives.Host("C:\\temp\\setup.exe"),
          "#!/bin/sh\necho \"$PRESETUP_SHOW_STATE $1 $2\" > \"$(dirname \"$0\")/out.txt\"\n");
    TKernel& kernel = HostKernel();
    // The upper-case path must find the lower-case file. The 5 expected in the output is the show
    // state handed over in PRESETUP_SHOW_STATE, ahead of the two arguments.
    const uint16_t instance = kernel.WinExec("C:\\TEMP\\SETUP.EXE one two", kSwShow);
    ASSERT_GE(instance, kFirstInstance);
    WaitForEnd(kernel, instance);
    EXPECT_EQ(Slurp(drives.Host("C:\\temp\\out.txt")), "5 one two\n");
    EXPECT_EQ(kernel.GetModuleUsage(instance), 0);
}

TEST(Process, StartsInTheFolderAndWithTheVariablesItIsGiven) {
    test::TempDrives drives;
    fs::create_directories(drives.Host("C:\\temp"));
    Write(drives.Host("C:\\temp\\setup.exe"),
          "#!/bin/sh\necho \"$(pwd) $PRESETUP_SOURCE $PRESETUP_SHOW_STATE\" > \"$(dirname \"$0\")/out.txt\"\n");
    const fs::path before = fs::current_path();
    setenv("PRESETUP_SOURCE", "inherited", 1);
    TStartOptions options;
    options.CurrentDir = "C:\\TEMP";
    options.Environment = {{"PRESETUP_SOURCE", "/home/u/Downloads/setup"}};
    TKernel& kernel = HostKernel();
    const uint16_t instance = kernel.WinExec("C:\\temp\\setup.exe", kSwShow, options);
    unsetenv("PRESETUP_SOURCE");
    ASSERT_GE(instance, kFirstInstance);
    WaitForEnd(kernel, instance);
    EXPECT_EQ(Slurp(drives.Host("C:\\temp\\out.txt")),
              fs::canonical(drives.Host("C:\\temp")).string() + " /home/u/Downloads/setup 5\n");
    EXPECT_EQ(fs::current_path(), before);  // this process stays where it was
}

TEST(Process, NativeProgramsGetTheOwnersExecuteBit) {
    test::TempDrives drives;
    const std::string host = drives.Host("C:\\true.exe");
    fs::copy_file("/bin/true", host);
    // copy_file takes the permissions of /bin/true along, execute bits included. Without clearing
    // them the last check would pass even if WinExec set nothing.
    chmod(host.c_str(), 0644);
    TKernel& kernel = HostKernel();
    const uint16_t instance = kernel.WinExec("C:\\true.exe", kSwShow);
    ASSERT_GE(instance, kFirstInstance);
    WaitForEnd(kernel, instance);
    EXPECT_NE(fs::status(host).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(Process, StartErrorCodes) {
    test::TempDrives drives;
    fs::create_directories(drives.Host("C:\\temp"));
    Write(drives.Host("C:\\temp\\text.exe"), "just text");
    // Three bytes are enough here: the start is judged by the leading MZ, and no full header
    // follows.
    Write(drives.Host("C:\\temp\\win.exe"), "MZ\x90");
    // Opening a FIFO for plain reading blocks until a writer comes, so a kernel that looked into
    // this file before checking its type would hang the test.
    ASSERT_EQ(mkfifo(drives.Host("C:\\temp\\fifo.exe").c_str(), 0600), 0);
    fs::create_directories(drives.Host("C:\\temp\\dir.exe"));
    struct Case {
        const char* commandLine;
        uint16_t code;
    };
    const Case cases[] = {
        {"C:\\temp\\missing.exe", kExecFileNotFound},
        {"C:\\nodir\\setup.exe", kExecPathNotFound},
        {"Q:\\setup.exe", kExecPathNotFound},  // a drive that is not mapped
        {"C:\\temp\\text.exe", kExecBadFormat},
        {"C:\\temp\\fifo.exe", kExecAccessDenied},  // refused at once, not waited on
        {"C:\\temp\\dir.exe", kExecAccessDenied},
        {"", kExecFileNotFound},
    };
    TKernel& kernel = HostKernel();
    for (const Case& c : cases) EXPECT_EQ(kernel.WinExec(c.commandLine, kSwShow), c.code) << c.commandLine;
    // A Windows program without wine on PATH cannot be run.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The drives' root holds no wine, so the lookup fails even on a machine that has it. The
    // environment belongs to the whole test process, hence the restore right after the check.
    setenv("PATH", drives.Root().c_str(), 1);
    EXPECT_EQ(kernel.WinExec("C:\\temp\\win.exe", kSwShow), kExecBadFormat);
    setenv("PATH", path.c_str(), 1);
    // Numbers that stand for no running program give 0, the same answer as for one that has ended.
    EXPECT_EQ(kernel.GetModuleUsage(31), 0);
    EXPECT_EQ(kernel.GetModuleUsage(40000), 0);
}

TEST(PosixKernel, ExitCodesAsAShellReportsThem) {
    test::TempDrives drives;
    fs::create_directories(drives.Host("C:\\temp"));
    struct Case {
        const char* script;
        int32_t code;
    };
    // In the last case the shell kills itself, and an end by signal 9 is reported as 128 + 9 =
    // 137.
    const Case cases[] = {{"exit 0", 0}, {"exit 42", 42}, {"kill -9 $$", 128 + 9}};
    TKernel& kernel = HostKernel();
    for (const Case& c : cases) {
        Write(drives.Host("C:\\temp\\setup.exe"), std::string("#!/bin/sh\n") + c.script + "\n");
        const uint16_t instance = kernel.WinExec("C:\\temp\\setup.exe", kSwShow);
        ASSERT_GE(instance, kFirstInstance);
        // The script may already be over at this point. The check still holds, because the code
        // becomes known through the usage queries that WaitForEnd makes afterwards.
        EXPECT_EQ(kernel.ExitCode(instance), std::nullopt);  // not before its end was seen
        WaitForEnd(kernel, instance);
        EXPECT_EQ(kernel.ExitCode(instance), c.code) << c.script;
    }
}

// A start from the file the caller holds: the program is that file, whatever stands at its
// name by then, or (for what must be started by name) nothing; the folder held is entered.
TEST(PosixKernel, TheFileHeldIsTheOneStarted) {
    test::TempDrives drives;
    fs::create_directories(drives.Host("C:\\temp"));
    const std::string setup = drives.Host("C:\\temp\\setup.exe");
    auto holdThenReplace = [&](const std::string& held, const std::string& replacement) {
        fs::copy_file(held, setup, fs::copy_options::overwrite_existing);
        chmod(setup.c_str(), 0644);
        const int fd = open(setup.c_str(), O_RDONLY | O_CLOEXEC);
        fs::copy_file(replacement, setup + ".new");
        fs::rename(setup + ".new", setup);
        return fd;
    };
    TKernel& kernel = HostKernel();
    TStartOptions options;

    // An ELF program: started from the file held (false), not the one at its name (true).
    options.ProgramFile = holdThenReplace("/bin/false", "/bin/true");
    uint16_t instance = kernel.WinExec("C:\\temp\\setup.exe", kSwShow, options);
    close(static_cast<int>(options.ProgramFile));
    ASSERT_GE(instance, kFirstInstance);
    WaitForEnd(kernel, instance);
    EXPECT_EQ(kernel.ExitCode(instance), 1);

    // A script, which its interpreter opens by name: refused once the name leads elsewhere.
    const std::string marker = drives.Host("C:\\ran.txt");
    Write(drives.Host("C:\\held.sh"), "#!/bin/sh\necho held > " + marker + "\n");
    Write(drives.Host("C:\\other.sh"), "#!/bin/sh\necho other > " + marker + "\n");
    options.ProgramFile = holdThenReplace(drives.Host("C:\\held.sh"), drives.Host("C:\\other.sh"));
    EXPECT_EQ(kernel.WinExec("C:\\temp\\setup.exe", kSwShow, options), kExecAccessDenied);
    close(static_cast<int>(options.ProgramFile));
    EXPECT_FALSE(fs::exists(marker));

    // The script still at its name starts, in the held folder wherever it was moved.
    const int folder = open(drives.Host("C:\\temp").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fs::rename(drives.Host("C:\\temp"), drives.Root() + "/c/moved");
    fs::create_directories(drives.Root() + "/c/temp");
    Write(setup, "#!/bin/sh\npwd > " + marker + "\n");
    options.ProgramFile = open(setup.c_str(), O_RDONLY | O_CLOEXEC);
    options.CurrentFolder = folder;
    options.CurrentDir = "C:\\";
    instance = kernel.WinExec("C:\\temp\\setup.exe", kSwShow, options);
    close(static_cast<int>(options.ProgramFile));
    close(folder);
    ASSERT_GE(instance, kFirstInstance);
    WaitForEnd(kernel, instance);
    EXPECT_EQ(Slurp(marker), fs::canonical(drives.Root() + "/c/moved").string() + "\n");
}

TEST(PosixKernel, AWholeTreeRunsUntilItsLastDescendantEnds) {
    test::TempDrives drives;
    fs::create_directories(drives.Host("C:\\temp"));
    // The program ends at once; its child, orphaned, goes on for a moment.
    Write(drives.Host("C:\\temp\\setup.exe"),
          "#!/bin/sh\n(sleep 0.5; echo done > \"$(dirname \"$0\")/child.txt\") </dev/null >/dev/null 2>&1 &\nexit 3\n");
    TKernel& kernel = HostKernel();
    TStartOptions options;
    // With this option the usage count must stay above zero while the orphan sleeps. Otherwise
    // WaitForEnd would return about half a second early and child.txt would not be there yet.
    options.WholeTree = true;
    const uint16_t instance = kernel.WinExec("C:\\temp\\setup.exe", kSwShow, options);
    ASSERT_GE(instance, kFirstInstance);
    WaitForEnd(kernel, instance);
    EXPECT_EQ(Slurp(drives.Host("C:\\temp\\child.txt")), "done\n");
    EXPECT_EQ(kernel.ExitCode(instance), 3);  // the program's own code, not the child's
}

TEST(PosixKernel, ExtraArgumentsArePassedOneEach) {
    test::TempDrives drives;
    fs::create_directories(drives.Host("C:\\temp"));
    Write(drives.Host("C:\\temp\\setup.exe"),
          "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>' \"$a\"; done > \"$(dirname \"$0\")/out.txt\"\n");
    TStartOptions options;
    // Each entry must arrive as one argument, behind those of the command line: the space does not
    // split, the empty one shows as <>, and the quotes survive.
    options.Arguments = {"a b", "", "say \"hi\""};
    TKernel& kernel = HostKernel();
    const uint16_t instance = kernel.WinExec("C:\\temp\\setup.exe first", kSwShow, options);
    ASSERT_GE(instance, kFirstInstance);
    WaitForEnd(kernel, instance);
    EXPECT_EQ(Slurp(drives.Host("C:\\temp\\out.txt")), "<first><a b><><say \"hi\">");
}

}  // namespace
}  // namespace presetup

#endif
