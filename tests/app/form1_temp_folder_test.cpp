// The run and its temporary folder: what stands in C:\temp before the run, what the run may
// write and delete there, and that the program started is the one it expanded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/dos_path.h"
#include "platform/file_services.h"
#include "tests/app/form1_fixture.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;
using Form1TempFolder = test::TForm1Run;
using test::kSetup32;

TEST_F(Form1TempFolder, AnOldTemporaryArchiveIsNeverExpanded) {
    // Left by an earlier run: a complete archive that would start its own setup program. A
    // read-only one is the run's own file and is replaced; a folder cannot be.
    const std::vector<uint8_t> old = test::FixtureArchive({{"qov_s32.exe", test::Bytes("#!/bin/sh\nold\n")}});
    for (const bool folder : {false, true}) {
        Build({kSetup32});
        fs::create_directories(drives.Root() + "/c/temp");
        if (folder) {
            fs::create_directory(drives.Temp("qov.dat"));
        } else {
            test::WriteFileBytes(drives.Temp("qov.dat"), old);
            ASSERT_TRUE(FileSetAttr(kTempArchive, faReadOnly));
        }
        expansions = 0;
        kernel = test::TFakeKernel{};
        std::vector<uint8_t> started;
        kernel.OnStart = [&](const test::TFakeKernel::Start&) {
            started = test::ReadFileBytes(drives.Temp("qov_s32.exe"));
        };
        RunProgram("click 1");
        if (folder) {
            EXPECT_EQ(expansions, 0);
            EXPECT_EQ(Boxes(), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=" + texts[4]});
            EXPECT_TRUE(kernel.Starts.empty());
            EXPECT_FALSE(TempHas("qov_s32.exe"));
        } else {
            EXPECT_EQ(copied, test::FixtureArchive({kSetup32}));
            EXPECT_EQ(started, kSetup32.data);
            EXPECT_FALSE(TempHas("qov.dat"));
        }
        fs::remove_all(drives.Temp("qov.dat"));
    }
}

// Every entry is written, or nothing is started: an entry the run cannot write is a failed
// expansion (text 5), whatever it is, and the log names the entry and the cause.
TEST_F(Form1TempFolder, AnEntryThatCannotBeWrittenFailsTheRunAndStartsNothing) {
    const struct {
        const char* what;
        std::vector<test::FixtureEntry> entries;
        std::string cause;
    } cases[] = {
        {"a folder at its name",
         {{"setup.inf", test::Bytes("x")}, kSetup32},
         "setup.inf (a folder stands at its name)"},
        {"a file another program holds",
         {{"qov.txt", test::Bytes("x")}, kSetup32},
         "qov.txt (the file is in use by another program)"},
        {"a name that leads out of the folder",
         {{"..\\qov.txt", test::Bytes("x")}, kSetup32},
         "..\\qov.txt (unsafe entry name)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Build(c.entries);
        fs::create_directories(drives.Temp("setup.inf"));
        test::WriteFileBytes(drives.Temp("qov.txt"), test::Bytes("held"));
        kernel = test::TFakeKernel{};
        {
            const TFileStream held("C:\\temp\\qov.txt", fmOpenRead | fmShareExclusive);
            RunProgram("click 1");
        }
        EXPECT_TRUE(kernel.Starts.empty());
        EXPECT_EQ(outcome, TRunOutcome::ExpansionFailed);
        EXPECT_EQ(Boxes(), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=" + texts[4]});
        const auto failed = Logged("expansion failed: EFCreateError: Cannot create file ");
        ASSERT_EQ(failed.size(), 2u);
        EXPECT_NE(dos::UpperCaseAZ(failed[0]).find(dos::UpperCaseAZ("\\temp\\" + c.cause)), std::string::npos)
            << failed[0] << "\n"
            << failed[1];
        // The log does not take what stands at the entry's name for the entry.
        const auto expanded = Logged("expand: ");
        const auto failedEntry = std::find_if(expanded.begin(), expanded.end(), [](const std::string& line) {
            return line.size() > 9 && line.compare(line.size() - 9, 9, " (failed)") == 0;
        });
        ASSERT_NE(failedEntry, expanded.end());
        EXPECT_NE(failedEntry->find(" not written (failed)"), std::string::npos) << *failedEntry;
        EXPECT_FALSE(TempHas("qov_s32.exe"));
        EXPECT_FALSE(fs::exists(drives.Root() + "/c/qov.txt"));
        fs::remove_all(drives.Root() + "/c/temp");
    }
}

// The start is the file the run expanded, checked against its entry and held: one changed
// during the timed wait, or one the payload did not deliver, is refused as a failed start.
TEST_F(Form1TempFolder, OnlyTheSetupProgramTheRunExpandedIsStarted) {
    const struct {
        const char* what;
        bool delivered;
        std::string during;  // written over the program during the wait, when not empty
        uint16_t code;
        std::string cause;
    } cases[] = {
        {"as expanded", true, "", 0, ""},
        {"changed in place", true, "#!/bin/ls\n", kExecAccessDenied, "its checksum is not the payload's"},
        {"replaced by a longer one", true, "#!/bin/sh\nrm -rf ~\n", kExecAccessDenied,
         "it holds 19 bytes, the payload's 10"},
        {"planted, not delivered", false, "", kExecFileNotFound, "the payload delivered no such program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(drives.Root() + "/c/temp");
        fs::create_directories(drives.Root() + "/c/temp");
        if (c.delivered) {
            Build({kSetup32});
        } else {
            test::WriteFileBytes(drives.Temp("qov_s32.exe"), test::Bytes("#!/bin/sh\n"));
            Build({{"qov.txt", test::Bytes("x")}});
        }
        onClock = [&] {
            if (!c.during.empty() && TempHas("qov_s32.exe"))
                test::WriteFileBytes(drives.Temp("qov_s32.exe"), test::Bytes(c.during));
        };
        kernel = test::TFakeKernel{};
        bool held = false;
        kernel.OnStart = [&](const test::TFakeKernel::Start& start) { held = start.Options.ProgramFile != -1; };
        RunProgram("click 1");
        onClock = nullptr;
        if (c.code == 0) {
            ASSERT_EQ(kernel.Starts.size(), 1u);
            EXPECT_TRUE(held);
            EXPECT_EQ(outcome, TRunOutcome::Success);
            continue;
        }
        EXPECT_TRUE(kernel.Starts.empty());
        EXPECT_EQ(outcome, TRunOutcome::StartFailed);
        EXPECT_EQ(Boxes(), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=" + texts[6] +
                                                    std::to_string(c.code)});
        const auto refused = Logged("start: C:\\temp\\qov_s");  // (qov_s16.exe when no qov_s32.exe came)
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_NE(refused[0].find(c.cause), std::string::npos) << refused[0];
    }
}

// A read-only qov_s32.exe in C:\temp, planted or left by an earlier run whose payload stored
// its files read-only: the payload's own is started, and what the run wrote goes again.
TEST_F(Form1TempFolder, ReadOnlyFilesInTheTempFolderAreReplacedAndCleanedUp) {
    fs::create_directories(drives.Root() + "/c/temp");
    test::WriteFileBytes(drives.Temp("qov_s32.exe"), test::Bytes("#!/bin/sh\necho planted\n"));
    ASSERT_TRUE(FileSetAttr(presetup::kSetup32, faReadOnly));
    for (const std::string version : {"1", "2"}) {
        SCOPED_TRACE(version);
        const test::FixtureEntry setup{"qov_s32.exe", test::Bytes("#!/bin/sh\necho version " + version + "\n"), 0,
                                       0x25547476, 0x21};
        Build({setup, {"setup.inf", test::Bytes("v" + version), 0, 0x25547476, 0x21}, {"qov0.bmp", {}, 0, 0, 0x21}});
        kernel = test::TFakeKernel{};
        std::vector<uint8_t> started;
        kernel.OnStart = [&](const test::TFakeKernel::Start&) {
            started = test::ReadFileBytes(drives.Temp("qov_s32.exe"));
        };
        RunProgram("click 1");
        EXPECT_EQ(outcome, TRunOutcome::Success);
        EXPECT_EQ(started, setup.data);
        EXPECT_EQ(
            Logged("expand: c:\\temp\\qov_s32.exe"),
            std::vector<std::string>{"expand: c:\\temp\\qov_s32.exe " + std::to_string(setup.data.size()) + " bytes"});
        for (const std::string& file : CleanUpThenArchive()) EXPECT_FALSE(FileExists(file)) << file;
        EXPECT_TRUE(fs::is_empty(drives.Root() + "/c/temp"));
    }
}

#ifndef _WIN32
TEST_F(Form1TempFolder, NothingPlantedInTheTempFolderIsFollowed) {
    const std::string outside = drives.Root() + "/outside";
    fs::create_directories(outside);
    test::WriteFileBytes(outside + "/precious.txt", test::Bytes("precious"));
    fs::create_directories(drives.Root() + "/c/temp");
    // Links at the temporary archive's name and at an entry's name: replaced, not written through.
    fs::create_symlink(outside + "/precious.txt", drives.Temp("qov.dat"));
    fs::create_symlink(outside + "/precious.txt", drives.Temp("qov.txt"));
    Build({{"qov.txt", test::Bytes("delivered")}, kSetup32});
    RunProgram("click 1");
    EXPECT_EQ(kernel.Starts.size(), 1u);
    EXPECT_EQ(test::ReadFileBytes(outside + "/precious.txt"), test::Bytes("precious"));
    EXPECT_FALSE(TempHas("qov.txt"));  // the delivered file, deleted by the clean-up
}

TEST_F(Form1TempFolder, ATempFolderThatIsALinkIsRefusedAndNothingBehindItIsTouched) {
    const std::string outside = drives.Root() + "/outside";
    fs::create_directories(outside);
    fs::create_directories(drives.Root() + "/c");
    fs::create_directory_symlink(outside, drives.Root() + "/c/temp");
    for (const char* name : {"qov.dat", "setup.inf", "qovsetup.bat"})
        test::WriteFileBytes(outside + "/" + name, test::FixtureArchive({kSetup32}));
    for (const char* script : {"click 1", "click 2"}) {
        Build({kSetup32});
        expansions = 0;
        deleted.clear();
        RunProgram(script);
        EXPECT_EQ(expansions, 0) << script;
        EXPECT_TRUE(kernel.Starts.empty()) << script;
        EXPECT_TRUE(deleted.empty()) << script;
        for (const char* name : {"qov.dat", "setup.inf", "qovsetup.bat"})
            EXPECT_EQ(test::ReadFileBytes(outside + "/" + name), test::FixtureArchive({kSetup32})) << name;
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator{}), 3) << script;
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});  // the last run was the cancel
}
#endif

}  // namespace
}  // namespace presetup
