// The PreSetup window: start-up, the extraction run of the OK button, the launch of the setup
// program, the cancel button and the clean-up at the end.
//
// Needs: the window layer (platform/ui.h), the kernel (platform/process.h), the file services
// and TArkive. The host services are passed in (TAppHost) so tests can replace the kernel, the
// clock, the deletions, the program's own file and the expansion.
// Guarantees: nothing here raises; every failure ends in one of the payload's messages or is
// ignored as the bootstrapper ignores its own file-system operations.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/exit_codes.h"
#include "app/expanded_files.h"
#include "app/payload.h"
#include "app/settings.h"
#include "archive/arkive.h"
#include "platform/file_stream.h"
#include "platform/held_folder.h"
#include "platform/ui.h"

namespace presetup {

class TKernel;
class TRunLock;

struct TAppHost {
    TKernel* Kernel = nullptr;
    std::function<int32_t()> SecondsOfDay;
    // Deletes a file of the run (name) in the held temporary folder; the run's own files go
    // whether read-only or not.
    std::function<bool(const THeldFolder& folder, const std::string& name)> DeleteFile;
    // The program's own file, by its host path (any name the host allows).
    THostPath ModulePath;
    // Expands the temporary archive with the window's component.
    std::function<void(TArkive& c, const std::string& fileName)> ExpandArchive;
    // Receives one line (UTF-8) per step of the run; empty: nothing is logged.
    std::function<void(const std::string& line)> Log;

    // The real services of this host.
    static TAppHost Default();
};

class TForm1 : public TForm {
public:
    // Lays out the window, sets up c and runs FormCreate. When the program file has no
    // payload, or another bootstrapper runs on the temporary folder (which is then said in a
    // message box), the application is told to terminate: the window must not be shown then. A
    // damaged file (data behind the image, no payload) first says so in a message box.
    TForm1(TApplication& application, TAppHost host, TSettings settings = {});
    // Runs FormDestroy.
    ~TForm1() override;

    TArkive c;

    void FormCreate();
    void FormDestroy();
    void Button1Click();
    void Button2Click();
    void CShowProgress(int32_t& PercentageDone);

    const TPayload& Payload() const { return payload_; }
    int32_t ProgressTotal() const { return progress_total_; }

    // How the run ended: a cancel until the setup program has been started and waited for.
    TRunOutcome Outcome() const { return outcome_; }
    // The process exit code of the run: the outcome's, or the setup program's own after a
    // successful run (when its end was seen).
    int ExitCode() const;

private:
    // Copies the archive region into the temporary archive; true when every byte of it was
    // written.
    bool CopyArchive();
    bool TryExpand(const char* failureNote);
    // A stop signal came in: the run ends as a cancelled one.
    bool Stopped() const;
    void EndStopped();
    void DrawFill(bool bounded);
    void LaunchSetup();
    // The clean-up of every way out after OK: the fixed list first, then the rest of what the
    // run expanded; nothing with /keep.
    void CleanUp();
    // A message box of the application; its text also goes to the log, and in a silent run
    // to standard error (POSIX).
    void ShowMessage(const std::string& text, uint16_t flags);
    void Log(const std::string& line) const;
    bool DeleteLogged(const std::string& path) const;
    // The held temporary folder (nullptr when it was refused), and what stands at a file's
    // path in it (nullopt also for a path elsewhere).
    const THeldFolder* TempFolder() const;
    std::optional<TFolderEntry> TempEntry(const std::string& path) const;
    // The setup program at path, opened so that it cannot be replaced and checked against the
    // entry the run expanded there; an error code (and the cause logged) when it is not that.
    uint16_t OpenExpandedProgram(const std::string& path, std::unique_ptr<TFileStream>& program);

    TAppHost host_;
    TSettings settings_;
    TPayload payload_;
    std::unique_ptr<TRunLock> lock_;
    int32_t progress_total_ = 0;
    bool running_ = false;
    bool holding_ = false;  // from OK until the setup program has ended: a close is turned away
    bool copied_ = false;
    int data_failures_ = 0;            // expansion attempts that failed on the archive's own bytes
    bool program_unreadable_ = false;  // the copy could not read the program's own file to its end
    TRunOutcome outcome_ = TRunOutcome::Cancelled;
    std::optional<int32_t> setup_exit_code_;
    // The setup programs the last expansion wrote (upper-cased path): their size and checksum.
    std::map<std::string, std::pair<int32_t, int32_t>> expanded_programs_;
    TExpandedFiles expanded_;
};

}  // namespace presetup
