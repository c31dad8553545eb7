// The Linux stubs and arkive on machines other than the build's: they need nothing of the system
// but glibc's own files and no symbol newer than glibc 2.17, and the stub runs in a root that
// holds only the dynamic loader, the C library and a static busybox as /bin/sh.
#include <gtest/gtest.h>

#if defined(__linux__) && defined(PRESETUP_GLIBC_FLOOR)

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "tests/app/bootstrap_fixture.h"
#include "tests/app/program_runner.h"
#include "tests/support/arkive_cli.h"
#include "tests/support/xvfb.h"
#include "tools/sfx.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The files the program names as NEEDED.
std::vector<std::string> Needed(const std::string& program) {
    return Lines(test::RunShell("objdump -p '" + program + "' | awk '$1 == \"NEEDED\" { print $2 }'"));
}

// Every glibc symbol version a file asks for is 2.17 or older; none is of the C++ runtime or
// libgcc_s, which are linked in.
void ExpectNoVersionAbove217(const std::string& file) {
    const std::regex version(R"((GLIBC|GLIBCXX|CXXABI|GCC)_([0-9]+)\.([0-9]+))");
    const std::string symbols = test::RunShell("objdump -T '" + file + "'");
    ASSERT_NE(symbols.find("GLIBC_2."), std::string::npos) << symbols;
    for (std::sregex_iterator m(symbols.begin(), symbols.end(), version), end; m != end; ++m) {
        EXPECT_EQ((*m)[1], "GLIBC") << m->str();
        EXPECT_TRUE(std::stoi((*m)[2]) < 2 || (std::stoi((*m)[2]) == 2 && std::stoi((*m)[3]) <= 17)) << m->str();
    }
}

TEST(PortableProgram, NeedsOnlyGlibcAndNoSymbolVersionAbove217) {
    if (!test::ProgramsOnPath({"objdump"})) GTEST_SKIP() << "needs objdump (binutils)";
    if (const std::string why = test::StubUnusable(); !why.empty()) GTEST_SKIP() << why;
    const std::set<std::string> glibc = {
        "libc.so.6", "libm.so.6", "libpthread.so.0", "libdl.so.2", "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1"};
    std::vector<std::string> programs = {test::kBuiltStub, test::kArkive};
#ifdef PRESETUP_ARM64_STUB_FILE
    programs.push_back(PRESETUP_ARM64_STUB_FILE);  // the cross build's, which this build stages
#endif
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        const std::vector<std::string> needed = Needed(program);
        EXPECT_FALSE(needed.empty());
        for (const std::string& library : needed) EXPECT_TRUE(glibc.count(library)) << library << " is needed";
        ExpectNoVersionAbove217(program);
    }
    // With the window module inside, the stub is still one a payload trailer can locate.
    EXPECT_LE(fs::file_size(test::kBuiltStub), static_cast<uintmax_t>(kMaxProgramImage));
#ifdef PRESETUP_X11_MODULE_FILE
    // The window module needs the X libraries, but no newer glibc either: on glibc 2.17 the
    // window still shows.
    SCOPED_TRACE(PRESETUP_X11_MODULE_FILE);
    ExpectNoVersionAbove217(PRESETUP_X11_MODULE_FILE);
#endif
}

// Records that it ran, with its first argument, in C:\ran.txt.
const std::string kSetup = "#!/bin/sh\necho \"ran $1\" > \"$(dirname \"$0\")/../ran.txt\"\n";

// A root with the stub's libraries copied from this machine (the dynamic loader and glibc's
// files, nothing else), busybox as /bin/sh, the setup program at /setup and its drives in
// /drives; runs are chroot (unshare -r chroot when not root).
class PortableProgramRoot : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = test::StubUnusable(); !why.empty()) GTEST_SKIP() << why;
        if (!fs::exists(kBusybox)) GTEST_SKIP() << "needs " << kBusybox << " (package busybox-static)";
        if (!test::ProgramsOnPath({"chroot", "ldd"})) GTEST_SKIP() << "needs chroot and ldd";
        root = drives.Root() + "/root";
        CopyLibrariesOf(test::kBuiltStub);
        fs::create_directories(root + "/bin");
        fs::create_directories(root + "/drives");
        fs::create_directories(root + "/tmp");
        fs::copy_file(kBusybox, root + "/bin/sh");
        // Full paths: the runs clear the environment, PATH included.
        chroot = test::RunShell("command -v chroot");
        if (geteuid() != 0) chroot = test::RunShell("command -v unshare") + " -r " + chroot;
        int code = -1;
        test::RunShell(chroot + " '" + root + "' /bin/sh -c 'exit 7' 2>/dev/null", &code);
        if (code != 7) GTEST_SKIP() << "cannot chroot here (not root, and no user namespaces)";
        const std::string program = test::BuildProgram(drives, {{"zdata1.dsk", test::Distinct(3000), 1},
                                                                {"readme.txt", test::Bytes("hello\n")},
                                                                {"qov_s32.exe", test::Bytes(kSetup)}});
        fs::copy_file(program, root + "/setup");
        fs::permissions(root + "/setup", fs::perms::owner_all, fs::perm_options::add);
    }

    // Runs /setup with args in the root, input on its standard input and nothing of this
    // environment but what env sets; keeps its standard output and error, returns its code.
    int Run(const std::string& args, const std::string& env = "", const std::string& input = "") {
        int code = -1;
        output = test::RunShell("printf '" + input + "' | env -i PRESETUP_DRIVES=/drives " + env + " " + chroot + " '" +
                                    root + "' /setup " + args + " 2>'" + drives.Root() + "/err.txt'",
                                &code);
        const auto err = test::ReadFileBytes(drives.Root() + "/err.txt");
        errors.assign(err.begin(), err.end());
        return code;
    }

    // Copies the libraries file needs, as ldd finds them on this machine, to the same places
    // in the root.
    void CopyLibrariesOf(const std::string& file) const {
        for (const std::string& line : Lines(test::RunShell("ldd '" + file + "'"))) {
            std::smatch m;
            if (!std::regex_search(line, m, std::regex(R"((/\S+))"))) continue;
            fs::create_directories(root + fs::path(m[1].str()).parent_path().string());
            fs::copy_file(m[1].str(), root + m[1].str(), fs::copy_options::skip_existing);
        }
    }

    std::string Ran() const {
        const std::string path = root + "/drives/c/ran.txt";
        if (!fs::exists(path)) return "";
        const auto bytes = test::ReadFileBytes(path);
        return {bytes.begin(), bytes.end()};
    }

    static constexpr const char* kBusybox = "/bin/busybox";
    test::MappedDrives drives;
    std::string root, chroot, output, errors;
};

// The root has no iconv modules either: names and texts still come out in UTF-8.
TEST_F(PortableProgramRoot, ListAndCheckInspectThePayload) {
    EXPECT_EQ(Run("--list"), 0) << errors;
    for (const char* name : {"zdata1.dsk", "readme.txt", "qov_s32.exe", "text 1: Can&celar\n",
                             "Erro durante a descompress\xC3\xA3o dos arquivos necess\xC3\xA1rios"})
        EXPECT_NE(output.find(name), std::string::npos) << output;
    EXPECT_EQ(Run("--check"), 0) << output << errors;
    EXPECT_EQ(Ran(), "");
}

TEST_F(PortableProgramRoot, ASilentRunStartsTheShellScriptSetupProgram) {
    EXPECT_EQ(Run("--silent -- first"), 0) << output << errors;
    EXPECT_EQ(Ran(), "ran first\n");
    EXPECT_FALSE(fs::exists(root + "/drives/c/temp/zdata1.dsk")) << "the temporary files are deleted";
}

// Asked for a display with no X libraries there, the stub falls back to the terminal dialog,
// which Enter from the pipe answers; forcing the window fails the run with its reason.
TEST_F(PortableProgramRoot, WithoutXLibrariesTheTerminalDialogTakesItsEnterFromAPipe) {
    EXPECT_EQ(Run("", "DISPLAY=:0", "\\n"), 0) << output << errors;
    EXPECT_EQ(Ran(), "ran \n");
    EXPECT_NE(Run("", "DISPLAY=:0 PRESETUP_UI=x11"), 0);
    EXPECT_NE(errors.find("\"x11\" cannot run here"), std::string::npos) << errors;
}

#ifdef PRESETUP_X11_MODULE_FILE
// The root with the X libraries as well (those the window module needs) and a display: the
// stub loads its module from a temporary file there, since the root has no /proc.
class PortableProgramRootWithX : public PortableProgramRoot {
protected:
    void SetUp() override {
        PortableProgramRoot::SetUp();
        if (IsSkipped()) return;
        if (!test::ProgramsOnPath({"Xvfb", "xdotool"})) GTEST_SKIP() << "needs Xvfb and xdotool";
        ASSERT_TRUE(server.Running());
        CopyLibrariesOf(PRESETUP_X11_MODULE_FILE);
    }

    test::Xvfb server;
};

// FLTK ends a program that finds no font: without fontconfig's configuration and fonts the
// window is not offered, and the terminal dialog runs.
TEST_F(PortableProgramRootWithX, WithoutFontsTheTerminalDialogRunsInsteadOfTheWindow) {
    EXPECT_EQ(Run("", "DISPLAY=" + server.Display(), "\\n"), 0) << output << errors;
    EXPECT_EQ(Ran(), "ran \n");
    EXPECT_NE(output.find("100%"), std::string::npos) << output;
}

TEST_F(PortableProgramRootWithX, WithFontsTheWindowAppearsAndEnterRunsIt) {
    for (const char* folder : {"/etc/fonts", "/usr/share/fonts/truetype/dejavu"}) {
        if (!fs::exists(folder)) GTEST_SKIP() << "needs " << folder << " (fontconfig-config, fonts-dejavu-core)";
        fs::create_directories(root + folder);
        fs::copy(folder, root + folder, fs::copy_options::recursive | fs::copy_options::skip_existing);
    }
    // The exit code is renamed into place once written, so that it is whole when it is seen.
    const std::string done = drives.Root() + "/code.txt";
    test::RunShell("(env -i PRESETUP_DRIVES=/drives DISPLAY=" + server.Display() + " " + chroot + " '" + root +
                   "' /setup </dev/null; echo $? > '" + done + ".new'; mv '" + done + ".new' '" + done +
                   "') >/dev/null 2>&1 &");
    const std::string window = server.FindWindow("configura");
    ASSERT_FALSE(window.empty()) << "the window did not appear";
    // A key sent before the window takes input is lost on a loaded machine: send it again until
    // the run has begun (once it has, Enter meets disabled buttons and does nothing).
    const auto begun = [&] { return fs::exists(root + "/drives/c/temp/qov.dat") || !Ran().empty() || fs::exists(done); };
    for (int attempt = 0; attempt < 10 && !begun(); ++attempt) {
        test::RunShell("DISPLAY=" + server.Display() + " xdotool key --window " + window + " Return 2>/dev/null");
        for (int i = 0; i < 40 && !begun(); ++i) usleep(50000);
    }
    for (int i = 0; i < 600 && !fs::exists(done); ++i) usleep(100000);
    ASSERT_TRUE(fs::exists(done)) << "the run did not end";
    const auto code = test::ReadFileBytes(done);
    EXPECT_EQ(std::string(code.begin(), code.end()), "0\n");
    EXPECT_EQ(Ran(), "ran \n");
    EXPECT_TRUE(fs::is_empty(root + "/tmp")) << "the module's temporary file is removed";
}
#endif

}  // namespace
}  // namespace presetup

#endif
