// The window's whole run in-process, as the Form1 tests drive it: real files in a mapped C:
// drive, the headless backend, a fake kernel and a clock that moves one second per reading.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "app/form1.h"
#include "app/launch.h"
#include "archive/errors.h"
#include "platform/headless/ui_headless.h"
#include "tests/app/bootstrap_fixture.h"
#include "tests/support/fake_kernel.h"
#include "tools/sfx.h"

namespace presetup::test {

class TForm1Run : public ::testing::Test {
protected:
    // The program file: an image of imageSize bytes, the texts and an archive of entries.
    void Build(const std::vector<FixtureEntry>& entries, size_t imageSize = 186000) {
        Write(cli::BuildSelfExtractor(std::vector<uint8_t>(imageSize, 0x90), texts, FixtureArchive(entries)));
    }
    void Write(const std::vector<uint8_t>& file) {
        const std::string host = drives.Root() + "/setup.bin";
        WriteFileBytes(host, file);
        module = NativePath(host);
    }

    // Start-up, the message loop with the script, and the end of the program.
    void RunProgram(const std::string& script) {
        auto backend = std::make_unique<THeadlessBackend>(script);
        headless = backend.get();
        app = std::make_unique<TApplication>(std::move(backend));
        TAppHost host;
        host.Kernel = &kernel;
        host.SecondsOfDay = [this] {
            if (onClock) onClock();
            return clock++;
        };
        host.DeleteFile = [this](const THeldFolder& folder, const std::string& name) {
            deleted.push_back(folder.PathOf(name));
            return TAppHost::Default().DeleteFile(folder, name);
        };
        host.ModulePath = module;
        host.Log = [this](const std::string& line) { logged.push_back(line); };
        host.ExpandArchive = [this](TArkive& c, const std::string& fileName) {
            copied = ReadFileBytes(drives.Temp("qov.dat"));
            if (++expansions <= failures) {
                int32_t percent = 0;
                if (progressBeforeFailure) c.OnShowProgress(percent);
                std::rethrow_exception(expansions == 1 ? firstFailure : laterFailure);
            }
            c.ExpandArchive(fileName);
        };
        logged.clear();
        {
            TForm1 form(*app, host, settings);
            shown = !app->Terminated();
            if (shown) {
                if (afterStartUp) afterStartUp();
                form.Show();
                app->Run();
            }
            outcome = form.Outcome();
            exitCode = form.ExitCode();
        }
    }

    // The logged lines that start with prefix.
    std::vector<std::string> Logged(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : logged)
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }

    std::vector<std::string> Boxes() const { return headless->Lines("msgbox"); }
    bool TempHas(const std::string& name) const { return std::filesystem::exists(drives.Temp(name)); }
    // The clean-up list, the rest of what the run expanded, then the temporary archive.
    std::vector<std::string> CleanUpThenArchive(const std::vector<std::string>& rest = {}) const {
        std::vector<std::string> list(kTempFiles.begin(), kTempFiles.end());
        list.insert(list.end(), rest.begin(), rest.end());
        list.push_back(kTempArchive);
        return list;
    }

    MappedDrives drives;
    TPayloadTexts texts = kShippedTexts;
    THostPath module;
    TFakeKernel kernel;
    THeadlessBackend* headless = nullptr;
    std::unique_ptr<TApplication> app;
    std::vector<std::string> deleted;
    std::vector<uint8_t> copied;  // the temporary archive as the expansion found it
    int32_t clock = 36000;
    std::function<void()> onClock;  // at each reading of the clock (the timed wait's)
    int expansions = 0;
    int failures = 0;
    // What the failing attempts raise: the first, and each one after it.
    std::exception_ptr firstFailure = std::make_exception_ptr(EBadChecksum());
    std::exception_ptr laterFailure = firstFailure;
    bool progressBeforeFailure = false;  // a failing attempt raises one progress event first
    std::function<void()> afterStartUp;  // runs between the window's start-up and its message loop
    bool shown = false;
    TSettings settings;
    TRunOutcome outcome = TRunOutcome::Success;
    int exitCode = -1;
    std::vector<std::string> logged;
};

const FixtureEntry kSetup32{"qov_s32.exe", Bytes("#!/bin/sh\n")};
const FixtureEntry kSetup16{"qov_s16.exe", Bytes("#!/bin/sh\n")};

}  // namespace presetup::test
