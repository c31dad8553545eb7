// The window's whole run in-process, on real files in a mapped C: drive, with the headless
// backend, a fake kernel and a clock that moves one second per reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "app/exit_codes.h"
#include "app/form1.h"
#include "app/launch.h"
#include "app/progress_bar.h"
#include "archive/errors.h"
#include "platform/dos_path.h"
#include "platform/file_services.h"
#include "platform/headless/ui_headless.h"
#include "platform/run_lock.h"
#include "tests/app/bootstrap_fixture.h"
#include "tests/app/form1_fixture.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/codec_runner.h"
#include "tests/support/fake_kernel.h"
#include "tests/support/program_images.h"
#include "tools/sfx.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;
using Form1 = test::TForm1Run;
using test::kSetup16;
using test::kSetup32;

TEST_F(Form1, NoPayloadEndsSilentlyAfterCreatingTheTempFolder) {
    const std::string host = drives.Root() + "/plain.bin";
    // The last byte is 0x4B and not the 0x4C that marks a trailer, and the file is no program
    // image, so it counts as a bare stub and not as damaged.
    test::WriteFileBytes(host, std::vector<uint8_t>(5000, 0x4B));
    module = test::NativePath(host);
    RunProgram("click 1");
    EXPECT_FALSE(shown);
    EXPECT_TRUE(fs::is_directory(drives.Root() + "/c/temp"));
    EXPECT_TRUE(headless->Lines("show").empty());
    // The deletion is attempted although no archive was copied.
    EXPECT_EQ(deleted, std::vector<std::string>{kTempArchive});
    EXPECT_TRUE(kernel.Starts.empty());
    EXPECT_EQ(exitCode, 0);  // the bare stub is no failure
}

TEST_F(Form1, ADamagedFileSaysSoAndExpandsNothing) {
    // Damage is reported only for a file that begins with a program image, so the usual filler
    // would not do here. The 20 bytes cut off below are the 4-byte trailer and the last 16 bytes
    // of the archive.
    auto file = cli::BuildSelfExtractor(test::PeImage({0x400, 0x200}), texts, test::FixtureArchive({kSetup32}));
    file.resize(file.size() - 20);  // a download cut short
    Write(file);
    RunProgram("click 1");
    EXPECT_FALSE(shown);
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "msgbox flags=0x0030 caption=Setup text=This setup file is damaged or incomplete. "
                           "Please download it again."});
    EXPECT_EQ(outcome, TRunOutcome::Damaged);
    EXPECT_EQ(expansions, 0);
    EXPECT_TRUE(kernel.Starts.empty());
    EXPECT_TRUE(fs::is_empty(drives.Root() + "/c/temp"));
}

// Its own file unreadable, at start-up or when OK copies the archive out of it: the damaged
// file's box and code, never the bare stub's silent success nor text 5.
TEST_F(Form1, AProgramFileThatCannotBeReadIsDamaged) {
    const std::string damaged =
        "msgbox flags=0x0030 caption=Setup text=This setup file is damaged or incomplete. Please download it again.";
    for (const bool atStartUp : {true, false}) {
        Build({kSetup32});
        const std::string host = drives.Root() + "/setup.bin";
        if (atStartUp) fs::remove(host);
        afterStartUp = [&] { fs::remove(host); };
        kernel = test::TFakeKernel{};
        RunProgram("click 1");
        EXPECT_EQ(shown, !atStartUp) << atStartUp;
        EXPECT_EQ(Boxes(), std::vector<std::string>{damaged}) << atStartUp;
        EXPECT_EQ(outcome, TRunOutcome::Damaged) << atStartUp;
        EXPECT_EQ(exitCode, ExitCodeOf(TRunOutcome::Damaged)) << atStartUp;
        EXPECT_EQ(expansions, 0) << atStartUp;
        EXPECT_TRUE(kernel.Starts.empty()) << atStartUp;
        EXPECT_EQ(Logged(atStartUp ? "start: program" : "expansion: ").size(), 1u) << atStartUp;
    }
    EXPECT_NE(Logged("expansion: ")[0].find("own file cannot be read"), std::string::npos);
}

TEST_F(Form1, ASignedFileRunsAndItsSignatureStaysOutOfTheArchiveCopy) {
    const auto archive = test::FixtureArchive({{"qov.txt", test::Distinct(10000), 1}, kSetup32});
    auto file = cli::BuildSelfExtractor(test::PeImage({0x400, 0x1FF}), texts, archive);
    test::AppendSignature(file);
    Write(file);
    RunProgram("click 1");
    EXPECT_TRUE(shown);
    // Equality leaves no room in the copy for the trailer, the padding or the signature.
    EXPECT_EQ(copied, archive);
    EXPECT_EQ(kernel.Starts.size(), 1u);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(outcome, TRunOutcome::Success);
}

TEST_F(Form1, ProgressRectanglesOfASmallPayload) {
    // 10,000 run-length bytes: two input refills, so two progress events.
    Build({{"qov.txt", test::Distinct(10000), 1}});
    RunProgram("click 1");
    // Image 186,000, archive 186,391 to 196,444: scale 11,444. Five copy reads (the last one
    // holds the trailer), the events at 17,557 (x 238) and 25,057 (x 330: not drawn), then the
    // complete bar.
    const std::vector<std::string> rects = {
        "rect 23 45 304 60 pen clBlack brush clWhite",         "rect 24 45 48 60 pen clBlack brush clActiveCaption",
        "rect 24 45 73 60 pen clBlack brush clActiveCaption",  "rect 24 45 98 60 pen clBlack brush clActiveCaption",
        "rect 24 45 123 60 pen clBlack brush clActiveCaption", "rect 24 45 146 60 pen clBlack brush clActiveCaption",
        "rect 24 45 238 60 pen clBlack brush clActiveCaption", "rect 23 45 303 60 pen clBlack brush clActiveCaption",
    };
    // Each x is 23 + 140 * total / 11,444, rounded. The first read of 2,049 bytes gives 48; the
    // fifth ends at 10,057 bytes and gives 146. The expansion goes on from that total and adds
    // 7,500 per event.
    EXPECT_EQ(headless->Lines("rect"), rects);
}

TEST_F(Form1, ALargeArchiveIsCopiedWholeWithAFillAfterEveryBlock) {
    // An archive region of 1,200,000 bytes and more: several reads of the program file, a
    // short last block, and the trailer read but not written.
    const std::vector<uint8_t> data = test::Distinct(1200000);
    Build({{"qov.bin", data}});
    RunProgram("click 1");
    const std::vector<uint8_t> file = test::ReadFileBytes(drives.Root() + "/setup.bin");
    const TPayload payload = ReadPayload(module);
    ASSERT_TRUE(payload.Present);
    // The copy ends at TrailerPos, while the region counted below runs to the end of the file and
    // so includes the 4 trailer bytes.
    EXPECT_EQ(copied, std::vector<uint8_t>(file.begin() + payload.ArchiveStart, file.begin() + payload.TrailerPos));

    const int32_t region = static_cast<int32_t>(file.size()) - payload.ArchiveStart;
    std::vector<std::string> expected = {"rect 23 45 304 60 pen clBlack brush clWhite"};
    // At 2,049 bytes per read, the region of 1,200,057 bytes takes 585 full blocks and a last one
    // of 1,392. The scale is positive here, so ProgressX has a value to dereference, and x ends at
    // 163, well inside the bar.
    for (int32_t total = 0; total < region;) {
        total += std::min(2049, region - total);
        expected.push_back("rect 24 45 " + std::to_string(*ProgressX(total, payload.TrailerPos)) +
                           " 60 pen clBlack brush clActiveCaption");
    }
    const auto rects = headless->Lines("rect");
    ASSERT_GE(rects.size(), expected.size());
    // Only the beginning is compared, because the expansion's events and the complete bar follow
    // the copy.
    EXPECT_EQ(std::vector<std::string>(rects.begin(), rects.begin() + static_cast<long>(expected.size())), expected);
}

TEST_F(Form1, FullRunExtractsLaunchesAndCleansUp) {
    Build({{"qov.txt", test::Distinct(10000), 1},
           kSetup32,
           {"readme.txt", test::Bytes("kept"), 0, 0x25540000, 0x21},
           {"qov12.bmp", test::Bytes("b12")},
           {"qov13.bmp", test::Bytes("b13")}});
    RunProgram("click 1");

    EXPECT_TRUE(shown);
    EXPECT_EQ(headless->Lines("caption"), std::vector<std::string>{"caption " + texts[7]});
    EXPECT_EQ(headless->Lines("label"), (std::vector<std::string>{"label " + texts[1], "label " + texts[5]}));
    EXPECT_EQ(headless->Lines("button2")[0], "button2 enabled=1 default=0 " + texts[0]);
    EXPECT_EQ(headless->Lines("cursor"), (std::vector<std::string>{"cursor crHourGlass", "cursor crDefault"}));
    EXPECT_TRUE(Boxes().empty());
    ASSERT_EQ(kernel.Starts.size(), 1u);
    EXPECT_EQ(kernel.Starts[0].CommandLine, "C:\\temp\\qov_s32.exe");
    EXPECT_EQ(kernel.Starts[0].ShowState, 5);
    // The list first, then what else the payload held.
    EXPECT_EQ(deleted, CleanUpThenArchive({"C:\\temp\\readme.txt", "C:\\temp\\qov13.bmp"}));
    for (const char* name : {"qov12.bmp", "qov13.bmp", "readme.txt", "qov.txt", "qov.dat"})
        EXPECT_FALSE(TempHas(name)) << name;
    EXPECT_TRUE(app->Terminated());
    EXPECT_EQ(outcome, TRunOutcome::Success);
    EXPECT_EQ(exitCode, 0);

    // Kept: every expanded file stays, with its date and attributes; only the archive goes.
    settings.Keep = true;
    deleted.clear();
    RunProgram("click 1");
    EXPECT_EQ(deleted, std::vector<std::string>{kTempArchive});
    EXPECT_EQ(FileGetDate("C:\\temp\\readme.txt"), 0x25540000u);
    EXPECT_TRUE(FileGetAttr("C:\\temp\\readme.txt") & faReadOnly);
    for (const char* name : {"qov12.bmp", "qov13.bmp", "qov.txt", "qov_s32.exe"}) EXPECT_TRUE(TempHas(name)) << name;
    EXPECT_EQ(exitCode, 0);
}

TEST_F(Form1, ASmallProgramFileDrawsNoFillAndStillRuns) {
    // 10,000 bytes in all: the scale (file size - 4 - 185,000) is negative.
    Build({{"qov.txt", test::Distinct(9000), 1}, kSetup32}, 500);
    RunProgram("click 1");
    // Just the empty frame and the complete bar: with a negative scale neither the copy nor the
    // expansion draws anything in between.
    EXPECT_EQ(headless->Lines("rect"), (std::vector<std::string>{
                                           "rect 23 45 304 60 pen clBlack brush clWhite",
                                           "rect 23 45 303 60 pen clBlack brush clActiveCaption",
                                       }));
    EXPECT_EQ(kernel.Starts.size(), 1u);
}

TEST_F(Form1, OneFailedExpansionIsRetriedSilentlyAndTheBarGoesOn) {
    Build({{"qov.txt", test::Distinct(10000), 1}});  // the numbers of the small payload above
    failures = 1;
    progressBeforeFailure = true;
    RunProgram("click 1");
    EXPECT_EQ(expansions, 2);
    // No text 5; the payload delivers no setup program, which the start then says.
    EXPECT_EQ(Boxes(), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=" + texts[6] + "2"});
    EXPECT_TRUE(kernel.Starts.empty());
    // The failed attempt's event reaches 17,557 (x 238); the retry's two events go on from
    // there (25,057 and 32,557: past the end) instead of starting the count again.
    const auto rects = headless->Lines("rect");
    ASSERT_EQ(rects.size(), 8u);
    EXPECT_EQ(rects[6], "rect 24 45 238 60 pen clBlack brush clActiveCaption");
    EXPECT_EQ(rects[7], "rect 23 45 303 60 pen clBlack brush clActiveCaption");
}

TEST_F(Form1, TwoFailedExpansionsReportText5AndCleanUpWithoutLaunching) {
    Build({kSetup32});
    failures = 2;
    firstFailure = laterFailure = std::make_exception_ptr(MakeWriteError("c:\\temp\\qov_s32.exe (No space left)"));
    RunProgram("click 1");
    EXPECT_EQ(expansions, 2);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=" + texts[4]});
    EXPECT_TRUE(kernel.Starts.empty());
    EXPECT_EQ(deleted, CleanUpThenArchive());
    EXPECT_EQ(outcome, TRunOutcome::ExpansionFailed);
    EXPECT_TRUE(headless->Lines("rect 23 45 303 60").empty());
    // The normal cursor is back before the message.
    const auto& log = headless->Log();
    const auto box = std::find(log.begin(), log.end(), Boxes()[0]);
    EXPECT_EQ(*std::find_if(std::make_reverse_iterator(box), log.rend(),
                            [](const std::string& l) { return l.rfind("cursor", 0) == 0; }),
              "cursor crDefault");
}

// Both attempts failing on the archive's own bytes is a damaged download, not a full disk:
// the damaged-file box and code. A failure of the disk or the folder in either keeps text 5.
TEST_F(Form1, TwoFailuresOnTheDataSayTheFileIsDamaged) {
    const auto raise = [](auto e) { return std::make_exception_ptr(e); };
    const struct {
        const char* what;
        std::exception_ptr first, second;
        bool damaged;
    } cases[] = {
        {"checksum", raise(EBadChecksum()), raise(EBadChecksum()), true},
        {"decode table", raise(ELZHBadDecodeTable()), raise(ELZHBadDecodeTable()), true},
        {"unknown method", raise(EUnrecognizedCompressionMethod("ZIP")), raise(EBadChecksum()), true},
        {"data ending early", raise(MakeReadError()), raise(MakeReadError()), true},
        {"no archive header", raise(EInvalidHeader()), raise(EInvalidHeader()), true},
        {"write error", raise(MakeWriteError("c:\\temp\\a (No space left)")), raise(MakeWriteError()), false},
        {"no space", raise(EInsufficientDiskSpace("c:\\temp\\a")), raise(EInsufficientDiskSpace("c:\\temp\\a")), false},
        {"cannot create", raise(MakeFCreateError("c:\\temp\\a", "is a directory")),
         raise(MakeFCreateError("c:\\temp\\a", "is a directory")), false},
        {"data, then the disk", raise(EBadChecksum()), raise(MakeWriteError()), false},
        {"the disk, then data", raise(MakeFCreateError("c:\\temp\\a")), raise(EBadChecksum()), false},
    };
    for (const auto& c : cases) {
        Build({kSetup32});
        kernel = test::TFakeKernel{};
        expansions = 0;
        failures = 2;
        firstFailure = c.first;
        laterFailure = c.second;
        RunProgram("click 1");
        const TRunOutcome expected = c.damaged ? TRunOutcome::Damaged : TRunOutcome::ExpansionFailed;
        EXPECT_EQ(outcome, expected) << c.what;
        EXPECT_EQ(exitCode, ExitCodeOf(expected)) << c.what;
        EXPECT_EQ(Boxes(), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=" +
                                                    (c.damaged ? std::string("This setup file is damaged or "
                                                                             "incomplete. Please download it again.")
                                                               : texts[4])})
            << c.what;
        EXPECT_EQ(Logged("expansion: "),
                  std::vector<std::string>{c.damaged ? "expansion: the archive's data is damaged"
                                                     : "expansion: the disk or the folder failed"})
            << c.what;
        EXPECT_EQ(Logged("expansion failed: ").size(), 2u) << c.what;  // each cause, by its class
        EXPECT_TRUE(kernel.Starts.empty()) << c.what;
        EXPECT_FALSE(TempHas("qov_s32.exe")) << c.what;
    }
}

// The engine itself: one byte of an LZH entry's data changed.
TEST_F(Form1, AFlippedByteInAnLzhEntryIsADamagedFile) {
    const auto text = test::Bytes("#!/bin/sh\n# the setup program, long enough to be worth compressing\n" +
                                  std::string(400, '#') + "\nexit 0\n");
    test::RawEntry setup{"qov_s32.exe", test::CompressWith(kMethodLZH, text).bytes};
    setup.method = kMethodLZH;
    setup.originalSize = static_cast<int32_t>(text.size());
    setup.checksum = test::Checksum(text);
    setup.data[setup.data.size() / 2] ^= 0x10;
    Write(cli::BuildSelfExtractor(std::vector<uint8_t>(186000, 0x90), texts, test::ArchiveBytes({setup}, "LZH")));
    RunProgram("click 1");
    EXPECT_EQ(outcome, TRunOutcome::Damaged);
    EXPECT_EQ(exitCode, ExitCodeOf(TRunOutcome::Damaged));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=This setup file is damaged or "
                                                "incomplete. Please download it again."});
    EXPECT_EQ(Logged("expansion failed: EBadChecksum: ").size(), 2u);
    EXPECT_TRUE(kernel.Starts.empty());
}

TEST_F(Form1, ChoiceOfTheSetupProgram) {
    struct Row {
        bool has32Bit, with32, with16;
        const char* started;
        bool warning;
    };
    // The 32-bit program is taken if the platform can run it and the archive brought it, otherwise
    // the 16-bit one. If only the 32-bit program is there and the platform is not 32-bit, it is
    // started all the same, with text 3 as a warning.
    const Row rows[] = {
        {true, true, true, "C:\\temp\\qov_s32.exe", false},
        {true, false, true, "C:\\temp\\qov_s16.exe", false},
        {false, true, true, "C:\\temp\\qov_s16.exe", false},
        {false, true, false, "C:\\temp\\qov_s32.exe", true},
    };
    for (const Row& row : rows) {
        std::vector<test::FixtureEntry> entries;
        if (row.with32) entries.push_back(kSetup32);
        if (row.with16) entries.push_back(kSetup16);
        Build(entries);
        // host.Kernel points at this member, so assigning to it empties Starts and keeps the
        // address. Without the reset the count of one start would fail from the second row on.
        kernel = test::TFakeKernel{};
        kernel.Has32Bit = row.has32Bit;
        RunProgram("click 1");
        ASSERT_EQ(kernel.Starts.size(), 1u) << row.started;
        EXPECT_EQ(kernel.Starts[0].CommandLine, row.started);
        const std::vector<std::string> warning = {"msgbox flags=0x0000 caption=Setup text=" + texts[2]};
        EXPECT_EQ(Boxes(), row.warning ? warning : std::vector<std::string>{}) << row.started;
    }
}

TEST_F(Form1, StartFailureReportsText7AndTheCodeCutAt255) {
    Build({kSetup32});
    kernel.NextResult = kExecFileNotFound;
    RunProgram("click 1");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=" + texts[6] + "2"});
    EXPECT_EQ(deleted, CleanUpThenArchive());
    EXPECT_EQ(outcome, TRunOutcome::StartFailed);

    // The message is cut at 255 characters. A text of 254 leaves room for one more, so only the
    // first digit of the code is shown.
    texts[6] = std::string(254, 'e');
    Build({kSetup32});
    kernel.NextResult = kExecBadFormat;
    RunProgram("click 1");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=" + texts[6] + "1"});
}

TEST_F(Form1, TheSystemsWordOnTheStartIsLoggedAndADeclinedElevationIsACancel) {
    struct Row {
        const char* what;
        uint16_t result;
        TStartReport report;
        TRunOutcome outcome;
        std::vector<std::string> logged;  // the start's lines
        bool box;                         // text 7
    };
    const std::string start = "start: C:\\temp\\qov_s32.exe, code ";
    const auto report = [](uint32_t error, const char* text, bool elevated, bool declined, bool tree) {
        TStartReport r;
        r.SystemError = error;
        r.SystemText = text;
        r.Elevated = elevated;
        r.Declined = declined;
        r.TreeNotFollowed = tree;
        return r;
    };
    const std::vector<Row> rows = {
        {"blocked by policy", kExecAccessDenied,
         report(1260, "This program is blocked by group policy", false, false, false),
         TRunOutcome::StartFailed, {start + "5, system error 1260: This program is blocked by group policy"}, true},
        {"elevated, whole tree", 0xFFFF, report(0, "", true, false, true), TRunOutcome::Success,
         {start + "32, elevated (an elevated program cannot join the job: the wait follows it alone)"}, false},
        {"declined", kExecAccessDenied,
         report(1223, "The operation was canceled by the user", false, true, false),
         TRunOutcome::Cancelled,
         {start + "5, system error 1223: The operation was canceled by the user",
          "start: elevation declined by the user"},
         false},
    };
    for (const Row& row : rows) {
        Build({kSetup32});
        kernel = test::TFakeKernel{};
        kernel.NextResult = row.result;
        kernel.Report = row.report;
        deleted.clear();
        RunProgram("click 1");
        EXPECT_EQ(Logged("start: C:"), std::vector<std::string>{row.logged[0]}) << row.what;
        const std::vector<std::string> declined(row.logged.begin() + 1, row.logged.end());
        EXPECT_EQ(Logged("start: elevation"), declined) << row.what;
        EXPECT_EQ(outcome, row.outcome) << row.what;
        EXPECT_EQ(Boxes().size(), row.box ? 1u : 0u) << row.what;
        EXPECT_EQ(deleted, CleanUpThenArchive()) << row.what;
    }
    EXPECT_EQ(exitCode, ExitCodeOf(TRunOutcome::Cancelled));
}

TEST_F(Form1, CancelDeletesOnlyTheBatchFileAndTheTemporaryArchive) {
    Build({kSetup32});
    fs::create_directories(drives.Root() + "/c/temp");
    // qov.txt is on the clean-up list of a full run, yet a cancel leaves it: nothing has been
    // extracted, so the file is not this run's own.
    for (const char* name : {"qovsetup.bat", "qov.dat", "qov.txt"}) test::WriteFileBytes(drives.Temp(name), {1});
    RunProgram("click 2");
    EXPECT_EQ(deleted, (std::vector<std::string>{kSetupBatch, kTempArchive}));
    EXPECT_FALSE(TempHas("qovsetup.bat"));
    EXPECT_FALSE(TempHas("qov.dat"));
    EXPECT_TRUE(TempHas("qov.txt"));
    EXPECT_TRUE(kernel.Starts.empty());
    EXPECT_EQ(outcome, TRunOutcome::Cancelled);
}

TEST_F(Form1, CancelIsFinalWhateverInputIsQueuedBehindIt) {
    // Each script cancels first and offers an OK later. Key c is the accelerator in "Can&celar",
    // and Enter would press OK. The empty list of rectangles below shows that the run did not even
    // begin.
    for (const char* script : {"click 2; click 1", "key c; key enter", "close; key enter", "click 2; close; click 1"}) {
        Build({kSetup32});
        expansions = 0;
        kernel = test::TFakeKernel{};
        RunProgram(script);
        EXPECT_EQ(expansions, 0) << script;
        EXPECT_TRUE(headless->Lines("rect").empty()) << script;
        EXPECT_FALSE(TempHas("qov.dat")) << script;
        EXPECT_TRUE(kernel.Starts.empty()) << script;
    }
}

TEST_F(Form1, ClosingDuringTheRunKeepsTheWindowForText5) {
    Build({kSetup32});
    failures = 2;
    firstFailure = laterFailure = std::make_exception_ptr(MakeWriteError());
    RunProgram("click 1; close @ rect 23 45 304 60");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=" + texts[4]});
    EXPECT_TRUE(headless->Lines("hide").empty());
    EXPECT_EQ(headless->Log().back(), "destroy");
}

#ifndef _WIN32
TEST_F(Form1, AWriteThatFailsPartWayFailsTheRun) {
    Build({{"zdata1.dsk", test::Distinct(20000)}, kSetup32});
    // A file size limit stands for a full disk: writes past 8 KiB fail with EFBIG.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 8192;
    setrlimit(RLIMIT_FSIZE, &limited);
    RunProgram("click 1");
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(expansions, 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=" + texts[4]});
    EXPECT_TRUE(kernel.Starts.empty());

    // The copy fits, but an entry expands past the limit: the disk, not the data, so text 5.
    const std::vector<uint8_t> zeros(30000, 0);
    test::RawEntry big{"zdata1.dsk", test::CompressWith(kMethodRLE, zeros).bytes};
    big.method = kMethodRLE;
    big.originalSize = static_cast<int32_t>(zeros.size());
    big.checksum = 0;
    ASSERT_LT(big.data.size(), 4096u);
    test::RawEntry setup{"qov_s32.exe", test::Bytes("#!/bin/sh\n")};
    Write(cli::BuildSelfExtractor(std::vector<uint8_t>(186000, 0x90), texts, test::ArchiveBytes({big, setup}, "RLE")));
    kernel = test::TFakeKernel{};
    setrlimit(RLIMIT_FSIZE, &limited);
    signal(SIGXFSZ, SIG_IGN);
    RunProgram("click 1");
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(outcome, TRunOutcome::ExpansionFailed);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=" + texts[4]});
    EXPECT_EQ(Logged("expansion: "), std::vector<std::string>{"expansion: the disk or the folder failed"});
    EXPECT_TRUE(kernel.Starts.empty());
}

#endif

TEST_F(Form1, ASecondInstanceSaysSoAndTouchesNothing) {
    Build({kSetup32});
    fs::create_directories(drives.Root() + "/c/temp");
    test::WriteFileBytes(drives.Temp("qov.dat"), {1, 2, 3});
    // Held to the end of the test, so the program finds the folder's lock taken. The temporary
    // archive may be in use by the first instance, which is why this ending leaves it alone,
    // unlike a close or a bare stub.
    TRunLock first(kTempDir);
    ASSERT_EQ(first.State(), TRunLock::TState::Held);
    RunProgram("click 1");
    EXPECT_FALSE(shown);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"msgbox flags=0x0030 caption=Setup text=Setup is already running."});
    EXPECT_TRUE(deleted.empty());
    EXPECT_TRUE(TempHas("qov.dat"));
    EXPECT_TRUE(kernel.Starts.empty());
    EXPECT_EQ(outcome, TRunOutcome::AnotherInstance);
}

TEST_F(Form1, ClosingBeforeOkDeletesOnlyTheTemporaryArchive) {
    Build({kSetup32});
    RunProgram("close");
    // Unlike the Cancel button, closing the window does not delete the batch file, though both end
    // as Cancelled.
    EXPECT_EQ(deleted, std::vector<std::string>{kTempArchive});
    EXPECT_TRUE(headless->Lines("rect").empty());
    EXPECT_EQ(outcome, TRunOutcome::Cancelled);
}

// A close after OK, during the copy or while the setup program runs, is turned away: the wait
// goes on to the program's end, and only then does the clean-up delete its files.
TEST_F(Form1, ClosingDuringTheRunIsTurnedAwayAndTheWaitGoesOn) {
    for (const char* when : {"rect 24", "cursor crDefault"}) {
        Build({kSetup32});
        kernel = test::TFakeKernel{};
        kernel.RunningQueries = 50;
        kernel.ProgramExitCode = 3010;
        settings.PassExitCode = true;
        deleted.clear();
        RunProgram(std::string("click 1; close @ ") + when + "; close");
        EXPECT_EQ(headless->Lines("do close").size(), 2u) << when;
        EXPECT_EQ(Logged("close: turned away"), std::vector<std::string>(2, "close: turned away, the run goes on"))
            << when;
        EXPECT_EQ(kernel.Starts.size(), 1u) << when;
        EXPECT_EQ(kernel.UsageQueries, 51) << when;  // waited until the program ended
        EXPECT_EQ(deleted, CleanUpThenArchive()) << when;
        EXPECT_EQ(outcome, TRunOutcome::Success) << when;
        EXPECT_EQ(exitCode, 3010) << when;  // the program's end was seen
    }
}

TEST_F(Form1, TheSetupProgramsCodeIsTheRunsAfterASuccessfulRunOnly) {
    struct Row {
        bool pass;
        uint16_t startResult;
        std::optional<int32_t> programCode;
        int exitCode;
    };
    const Row rows[] = {
        {false, 0xFFFF, 3010, 3010},
        {false, 0xFFFF, 1, 1},
        {false, 0xFFFF, 42, 42},
        {false, 0xFFFF, 128 + 15, 128 + 15},  // a program killed by SIGTERM, as the kernel reports it
        {true, 0xFFFF, 3010, 3010},           // the switch stays accepted and changes nothing
        {true, 0xFFFF, 0, 0},
        {true, 0xFFFF, std::nullopt, 0},  // the end was not seen
        {true, kExecFileNotFound, 3010, ExitCodeOf(TRunOutcome::StartFailed)},
    };
    for (const Row& row : rows) {
        Build({kSetup32});
        kernel = test::TFakeKernel{};
        kernel.NextResult = row.startResult;
        kernel.ProgramExitCode = row.programCode;
        settings.PassExitCode = row.pass;
        RunProgram("click 1; answer 1");
        EXPECT_EQ(exitCode, row.exitCode) << row.pass << " " << row.startResult;
    }
}

TEST_F(Form1, ASilentRunSkipsTheTimedWaitAfterTheFullBar) {
    for (const bool silent : {false, true}) {
        Build({kSetup32});
        settings.Silent = silent;
        clock = 36000;
        kernel = test::TFakeKernel{};
        RunProgram("click 1");
        EXPECT_EQ(kernel.Starts.size(), 1u);
        EXPECT_EQ(clock > 36000, !silent) << silent;
    }
}

TEST_F(Form1, SetupArgumentsAndTheWholeTreeWaitReachTheKernel) {
    Build({kSetup32});
    settings.SetupArguments = {"/q", "a b", "say \"hi\""};
    settings.WaitAll = true;
    RunProgram("click 1");
    ASSERT_EQ(kernel.Starts.size(), 1u);
    EXPECT_EQ(kernel.Starts[0].CommandLine, "C:\\temp\\qov_s32.exe");
    // The arguments travel as a list beside the command line, neither joined nor quoted, so spaces
    // and quotes in them arrive unchanged.
    EXPECT_EQ(kernel.Starts[0].Options.Arguments, settings.SetupArguments);
    EXPECT_TRUE(kernel.Starts[0].Options.WholeTree);
}

TEST_F(Form1, TheLogFollowsTheRunAndNamesTheRetrysCause) {
    Build({{"qov.txt", test::Distinct(10000), 1}, kSetup32});
    failures = 1;
    kernel.ProgramExitCode = 7;
    RunProgram("click 1");
    // Built again from the same entries to get the expected size, which does not include the
    // trailer.
    const auto archive = test::FixtureArchive({{"qov.txt", test::Distinct(10000), 1}, kSetup32});
    const std::string size = std::to_string(archive.size());
    ASSERT_EQ(Logged("start: program ").size(), 1u);
    // The caption is logged as UTF-8: the byte 0xE9 of the Windows-1252 text becomes C3 A9.
    EXPECT_NE(Logged("start: program ")[0].find("setup.bin, archive " + size +
                                                " bytes, caption \"Pr\xC3\xA9-configura\xC3\xA7\xC3\xA3o\""),
              std::string::npos)
        << Logged("start: program ")[0];
    EXPECT_EQ(Logged("copy:"), std::vector<std::string>{"copy: " + size + " bytes to C:\\temp\\qov.dat"});
    EXPECT_EQ(Logged("expansion failed"), std::vector<std::string>{"expansion failed: EBadChecksum: " +
                                                                   std::string(EBadChecksum().what()) + "; retrying"});
    // One line per entry despite the retry, because the failing attempt throws before the real
    // expansion begins.
    EXPECT_EQ(Logged("expand: "), (std::vector<std::string>{"expand: c:\\temp\\qov.txt 10000 bytes",
                                                            "expand: c:\\temp\\qov_s32.exe 10 bytes"}));
    EXPECT_EQ(Logged("choice: "), std::vector<std::string>{"choice: C:\\temp\\qov_s32.exe (32-bit platform)"});
    EXPECT_EQ(Logged("start: C:"), std::vector<std::string>{"start: C:\\temp\\qov_s32.exe, code 32"});
    EXPECT_EQ(Logged("wait: "), std::vector<std::string>{"wait: ended, exit code 7"});
    // The log names just the files that were there to delete, while the deleted member lists every
    // attempt.
    EXPECT_EQ(Logged("delete: "),
              (std::vector<std::string>{"delete: C:\\temp\\qov.txt", "delete: C:\\temp\\qov_s32.exe",
                                        "delete: C:\\temp\\qov.dat"}));
}

TEST_F(Form1, ASecondOkDuringTheFirstPumpStartsNoSecondRun) {
    Build({kSetup32});
    RunProgram("click 1; click 1 @ label Um momento; key enter");
    // The second click and the Enter were really played, so the single run is not owed to input
    // that never arrived.
    EXPECT_EQ(headless->PendingSteps(), 0u);
    EXPECT_EQ(expansions, 1);
    EXPECT_EQ(headless->Lines("rect 23 45 304 60").size(), 1u);
    EXPECT_EQ(kernel.Starts.size(), 1u);
}

TEST_F(Form1, ProgressEventsPastTheEndDrawNothingButPump) {
    Build({{"qov.txt", test::Distinct(3556)}});  // TrailerPos 190,000: scale 5,000
    // The form is driven directly, with no copy before it, so the total starts at 0 and each event
    // adds 7,500.
    auto backend = std::make_unique<THeadlessBackend>();
    THeadlessBackend* h = backend.get();
    TApplication application(std::move(backend));
    TAppHost host = TAppHost::Default();
    host.ModulePath = module;
    host.Kernel = &kernel;
    TForm1 form(application, host);
    int32_t percent = 50;
    // Taken once the form exists, so that pumping during its construction does not count.
    const uint64_t before = h->Pumps();
    // x is 23 + 140 * total / 5,000: a total of 7,500 gives 233, and 15,000 gives 443, beyond the
    // bar's right end at 303. The bar moves while percent stays 50, so the position comes from the
    // number of events and not from the argument.
    for (int i = 0; i < 3; ++i) form.CShowProgress(percent);  // x = 233, 443, 653
    EXPECT_EQ(percent, 50);
    EXPECT_EQ(h->Pumps() - before, 3u);
    EXPECT_EQ(h->Lines("rect"), std::vector<std::string>{"rect 24 45 233 60 pen clBlack brush clWhite"});
    EXPECT_EQ(form.ProgressTotal(), 22500);
}

}  // namespace
}  // namespace presetup
