// The window's handlers, in the order a run passes through them.
#include "app/form1.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app/launch.h"
#include "app/progress_bar.h"
#include "app/run_log.h"
#include "archive/errors.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "platform/host_system.h"
#include "platform/process.h"
#include "platform/run_lock.h"
#include "platform/stop_signals.h"

namespace presetup {

namespace {

// The copy moves the bar and pumps after every block of kCopyBlock bytes, but reads and writes
// the program file kCopyBlocksPerRead blocks at a time: one system call per block made the copy
// take twice as long as a plain one.
constexpr int32_t kCopyBlock = 2049;
constexpr int32_t kCopyBlocksPerRead = 256;
constexpr uint16_t kShowState = kSwShow;
// Built in: it is shown when the second program has read nothing of its own.
constexpr const char* kAlreadyRunningText = "Setup is already running.";
// Built in: a damaged file has no texts of its own.
constexpr const char* kDamagedText = "This setup file is damaged or incomplete. Please download it again.";

int32_t AddWrapping(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

TAppHost TAppHost::Default() {
    TAppHost host;
    host.Kernel = &HostKernel();
    host.SecondsOfDay = [] { return presetup::SecondsOfDay(); };
    host.DeleteFile = [](const THeldFolder& folder, const std::string& name) {
        return folder.DeleteFile(name, THeldFolder::TReadOnly::Clear);
    };
    host.ModulePath = ModuleHostPath();
    host.ExpandArchive = [](TArkive& c, const std::string& fileName) { c.ExpandArchive(fileName); };
    return host;
}

TForm1::TForm1(TApplication& application, TAppHost host, TSettings settings)
    : TForm(application), host_(std::move(host)), settings_(std::move(settings)) {
    c.Name = std::string(1, 'c');  // (a one-letter literal trips a false -Wrestrict in GCC 12)
    c.SetTargetPath("c:\\temp\\");
    // An entry's folders are made below C:\temp (only there: the folder is held, and nothing
    // is made elsewhere), so that a payload can be a tree.
    c.MakeDirectories = true;
    // Every entry is written, or the run fails: one skipped would let the launch start
    // whatever stood at its name. A read-only file in the run's own folder is replaced.
    c.ExceptionOnFileError = true;
    c.ReplaceReadOnly = true;
    // An entry replaces what stands at its name only once verified: a failed one leaves no
    // partial file, and a file that stood there before stays as it was.
    c.ReplaceWhenVerified = true;
    c.Key = 0;
    c.CheckSpaceBeforeExpand = false;
    c.OnShowProgress = [this](int32_t& PercentageDone) { CShowProgress(PercentageDone); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
    // Once OK is pressed the window stays until the setup program has ended: a close that
    // ended the wait would let the clean-up delete files under the running program.
    OnCloseQuery = [this] {
        if (holding_) Log("close: turned away, the run goes on");
        return !holding_;
    };
    FormCreate();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::FormCreate() {
    TRunLock::MakeFolder(kTempDir);
    // One run at a time on the temporary folder, and only on a folder of the user's own. The
    // folder checked is held from here to the end, and every file of the run goes through it.
    // Without it nothing in the folder is ours to delete (another run's files, or through a
    // link files elsewhere), and the run fails later, as in a folder that cannot be made.
    lock_ = std::make_unique<TRunLock>(kTempDir);
    if (!lock_->Note().empty()) Log("start: " + lock_->Note());
    c.TargetFolder = TempFolder();
    if (lock_->State() != TRunLock::TState::Held) {
        Log(lock_->State() == TRunLock::TState::Busy ? "start: another run holds C:\\temp"
                                                     : "start: C:\\temp is refused (a link, or not the user's own)");
    }
    if (lock_->State() == TRunLock::TState::Busy) {
        outcome_ = TRunOutcome::AnotherInstance;
        ShowMessage(kAlreadyRunningText, kMbIconExclamation | kMbOk);
        Application().Terminate();
        return;
    }
    Application().ProcessMessages();
    payload_ = ReadPayload(host_.ModulePath);
    const std::string program = "start: program " + LogText(host_.ModulePath);
    if (!payload_.Present) {
        if (payload_.Damaged) {
            Log(program + (payload_.Unreadable ? ", damaged: it cannot be opened or read"
                                               : ", damaged: data behind the program image but no payload"));
            outcome_ = TRunOutcome::Damaged;
            ShowMessage(kDamagedText, kMbIconExclamation | kMbOk);
        } else {
            Log(program + ", no payload");
            outcome_ = TRunOutcome::Success;
        }
        Application().Terminate();
        return;
    }
    Log(program + ", archive " + std::to_string(payload_.TrailerPos - payload_.ArchiveStart) + " bytes, caption \"" +
        dos::Cp1252ToUtf8(payload_.Text(TPayloadText::WindowCaption)) + "\"");
    SetCaption(payload_.Text(TPayloadText::WindowCaption));
    Label1.SetCaption(payload_.Text(TPayloadText::WaitMessage));
    Button2.SetCaption(payload_.Text(TPayloadText::CancelCaption));
}

void TForm1::FormDestroy() { DeleteLogged(kTempArchive); }

void TForm1::Button1Click() {
    // One run per program: the buttons stay disabled, and a click that reaches us through a
    // nested pump anyway is turned away here.
    if (running_) return;
    running_ = true;
    holding_ = true;
    TApplication& app = Application();
    app.Screen.SetCursor(crHourGlass);
    Label1.SetCaption(payload_.Text(TPayloadText::RunMessage));
    // Disabled before the pump, so that a second click already queued cannot start a run.
    Button1.SetEnabled(false);
    Button2.SetEnabled(false);
    app.ProcessMessages();
    Canvas.Rectangle(kProgressFrame.Left, kProgressFrame.Top, kProgressFrame.Right, kProgressFrame.Bottom);
    Canvas.Brush.Color = clActiveCaption;

    copied_ = CopyArchive();
    app.ProcessMessages();
    if (Stopped()) return EndStopped();

    if (!TryExpand("retrying") && !TryExpand("giving up")) {
        if (Stopped()) return EndStopped();
        // Both attempts failed on the archive's own bytes: the download is damaged, and the
        // expansion error's text (a full disk) would send the user the wrong way.
        const bool damaged = program_unreadable_ || data_failures_ == 2;
        outcome_ = damaged ? TRunOutcome::Damaged : TRunOutcome::ExpansionFailed;
        Log(program_unreadable_ ? "expansion: the program's own file cannot be read"
            : damaged           ? "expansion: the archive's data is damaged"
                                : "expansion: the disk or the folder failed");
        app.Screen.SetCursor(crDefault);
        ShowMessage(damaged ? std::string(kDamagedText) : payload_.Text(TPayloadText::ExpandError),
                    kMbIconExclamation | kMbOk);
        CleanUp();
        holding_ = false;
        Close();
        return;
    }
    Canvas.Rectangle(kProgressComplete.Left, kProgressComplete.Top, kProgressComplete.Right, kProgressComplete.Bottom);
    app.ProcessMessages();
    // The full bar is left in sight for a moment; a silent run has nobody to show it to.
    if (!settings_.Silent) Delay(app, host_.SecondsOfDay, 2);
    if (Stopped()) return EndStopped();
    LaunchSetup();
}

bool TForm1::Stopped() const { return StopSignal() != 0; }

void TForm1::EndStopped() {
    // As a cancelled run: nothing more is started, and what the run made is deleted.
    Log("stop: signal " + std::to_string(StopSignal()));
    outcome_ = TRunOutcome::Cancelled;
    Application().Screen.SetCursor(crDefault);
    CleanUp();
    Application().Terminate();
}

bool TForm1::CopyArchive() {
    progress_total_ = 0;
    std::unique_ptr<TFileStream> source;
    std::unique_ptr<TFileStream> target;
    try {
        source = std::make_unique<TFileStream>(host_.ModulePath, kProgramFileMode);
    } catch (const Exception&) {
        // Its own file unreadable: the file is damaged (program_unreadable_).
    }
    if (const THeldFolder* temp = TempFolder()) {
        try {
            // A read-only one is the run's own, left by an earlier run: it goes first.
            const std::string name = dos::ExtractFileName(kTempArchive);
            if (const auto old = temp->Find(name); old && (old->Attributes & faReadOnly))
                temp->DeleteFile(name, THeldFolder::TReadOnly::Clear);
            target = temp->OpenFile(name, fmCreate);
        } catch (const Exception&) {
            // A read-only file or a folder of that name: the old file stays as it is and
            // must not be expanded.
        }
    }
    if (!source) {
        program_unreadable_ = true;
        return false;
    }

    std::vector<uint8_t> buffer(size_t{kCopyBlock} * kCopyBlocksPerRead);
    int64_t written = 0;
    // Whether every byte that was to be written reached the temporary archive.
    bool whole = target != nullptr;
    // Up to the trailer's end: a signature behind it is not ours to read.
    const int64_t end = int64_t{payload_.TrailerPos} + kTrailerSize;
    int64_t pos = payload_.ArchiveStart;
    try {
        const int64_t size = std::min(source->Size(), end);
        source->SetPosition(pos);
        while (pos < size && !Stopped()) {
            const int32_t got =
                source->Read(buffer.data(), static_cast<int32_t>(std::min<int64_t>(buffer.size(), size - pos)));
            if (got <= 0) break;  // a read failure ends the copy
            // The trailer is read and counted but never written.
            int64_t keep = payload_.TrailerPos - pos;
            if (keep > got) keep = got;
            if (whole && keep > 0) {
                try {
                    const int32_t put = target->Write(buffer.data(), static_cast<int32_t>(keep));
                    written += put;
                    whole = put == keep;
                } catch (const Exception&) {
                    whole = false;  // a full disk or a device error
                }
            }
            pos += got;
            for (int32_t walked = 0; walked < got && !Stopped(); walked += kCopyBlock) {
                progress_total_ = AddWrapping(progress_total_, std::min(kCopyBlock, got - walked));
                DrawFill(false);
                Application().ProcessMessages();
            }
        }
    } catch (const Exception&) {
        // The program file went away under us: end the copy.
        whole = false;
    }
    // Its own file ended or failed before the trailer: the file is damaged, not the disk.
    program_unreadable_ = pos < end && !Stopped();
    whole = whole && written == int64_t{payload_.TrailerPos} - payload_.ArchiveStart;
    Log("copy: " + std::to_string(written) + " bytes to " + kTempArchive + (whole ? "" : " (incomplete)"));
    return whole;
}

bool TForm1::TryExpand(const char* failureNote) {
    // A copy that did not write the whole region leaves a short or an old archive, and the
    // old one may well expand: it is never tried.
    if (!copied_) {
        Log(std::string("expansion failed: the temporary archive is incomplete; ") + failureNote);
        return false;
    }
    // The log names each entry once it is written: its name comes before its data, its size
    // from the file it became. An entry that failed became nothing: what stands at its name is
    // what stood there before.
    std::string pending;
    bool pendingWritten = false;
    auto logPending = [&](const char* how) {
        if (pending.empty() || !host_.Log) return;
        const std::optional<TFolderEntry> found = pendingWritten ? TempEntry(pending) : std::nullopt;
        const bool file = found && found->Kind == TFolderEntry::TKind::File;
        Log(std::string("expand: ") + dos::Cp1252ToUtf8(pending) + " " +
            (file ? std::to_string(found->Size) + " bytes" : std::string("not written")) + how);
        pending.clear();
    };
    // Every entry is kept for the clean-up once it is written.
    c.OnCheckFile = [&](std::string& path, TCProcessMode) {
        logPending("");
        pending = path;
        pendingWritten = false;
        if (const THeldFolder* temp = TempFolder()) expanded_.Before(*temp, path);
    };
    // What the launch will check the setup program against.
    expanded_programs_.clear();
    c.OnEntryWritten = [&](const std::string& path, const TEntryHeader& entry) {
        expanded_.Written();
        pendingWritten = true;
        const std::string key = dos::UpperCaseAZ(path);
        if (key == dos::UpperCaseAZ(kSetup32) || key == dos::UpperCaseAZ(kSetup16))
            expanded_programs_[key] = {entry.OriginalSize, entry.Checksum};
    };
    bool expanded = false;
    try {
        host_.ExpandArchive(c, kTempArchive);
        logPending("");
        expanded = true;
    } catch (const std::exception& e) {
        expanded_.Failed();
        logPending(" (failed)");
        if (IsDataError(e)) ++data_failures_;
        Log("expansion failed: " + DescribeException(e) + "; " + failureNote);
    } catch (...) {
        expanded_.Failed();
        logPending(" (failed)");
        Log(std::string("expansion failed; ") + failureNote);
    }
    c.OnCheckFile = nullptr;
    return expanded;
}

void TForm1::DrawFill(bool bounded) {
    const auto x = ProgressX(progress_total_, payload_.TrailerPos);
    if (!x || (bounded && *x >= kFillLimit)) return;
    Canvas.Rectangle(kFillLeft, kFillTop, *x, kFillBottom);
}

void TForm1::CShowProgress(int32_t& PercentageDone) {
    // The bar moves by a fixed step; the percentage is left alone, unless a stop signal
    // cancels the expansion.
    progress_total_ = AddWrapping(progress_total_, kProgressStep);
    DrawFill(true);
    Application().ProcessMessages();
    if (Stopped()) PercentageDone = -1;
}

void TForm1::LaunchSetup() {
    TApplication& app = Application();
    app.Screen.SetCursor(crDefault);
    TKernel& kernel = *host_.Kernel;
    const char* program = kSetup32;
    const bool has32Bit = kernel.ExportsGetVersionEx();
    // Only a program this run expanded counts: one that stood in the folder before is not
    // the payload's.
    auto exists = [this](const char* path) {
        const std::optional<TFolderEntry> entry = TempEntry(path);
        return entry && entry->Kind == TFolderEntry::TKind::File && expanded_programs_.count(dos::UpperCaseAZ(path));
    };
    if (has32Bit) {
        program = exists(kSetup32) ? kSetup32 : kSetup16;
    } else if (exists(kSetup16)) {
        program = kSetup16;
    } else {
        // Without 32-bit support and without the 16-bit program: warn, then try the 32-bit one.
        ShowMessage(payload_.Text(TPayloadText::No32BitWarning), kMbOk);
    }
    Log(std::string("choice: ") + program + (has32Bit ? " (32-bit platform)" : " (16-bit platform)"));
    TLaunchRequest request;
    request.Start.Arguments = settings_.SetupArguments;
    request.Start.WholeTree = settings_.WaitAll;
    // As the setup program's own folder: its relative paths, and on Windows its DLL search,
    // stay in what the run expanded; where the setup file stands, it is told.
    request.Start.CurrentDir = kTempDir;
    if (const THeldFolder* temp = TempFolder()) request.Start.CurrentFolder = temp->Handle();
    request.Start.Environment = {{"PRESETUP_SOURCE", LogText(host_.ModulePath)}};
    // The program started is the file expanded: held from its check until it has started.
    std::unique_ptr<TFileStream> held;
    const uint16_t refused = OpenExpandedProgram(program, held);
    if (held) request.Start.ProgramFile = held->Handle();
    request.Started = [&](uint16_t result) {
        held.reset();
        std::string line = std::string("start: ") + program;
        for (const std::string& arg : settings_.SetupArguments) line += " [" + arg + "]";
        line += ", code " + std::to_string(result);
        const TStartReport report = kernel.LastStart();
        if (report.Elevated) line += ", elevated";
        if (report.TreeNotFollowed) line += " (an elevated program cannot join the job: the wait follows it alone)";
        if (report.SystemError) line += ", system error " + std::to_string(report.SystemError);
        if (!report.SystemText.empty()) line += ": " + report.SystemText;
        Log(line);
    };
    const uint16_t code = refused ? refused : RunAndWait(app, kernel, program, kShowState, &request);
    holding_ = false;
    if (code < kFirstInstance && kernel.LastStart().Declined) {
        // The user said no to the system's elevation prompt: a choice, not a failure.
        outcome_ = TRunOutcome::Cancelled;
        Log("start: elevation declined by the user");
    } else if (code < kFirstInstance) {
        outcome_ = TRunOutcome::StartFailed;
        ShowMessage((payload_.Text(TPayloadText::StartErrorPrefix) + std::to_string(code)).substr(0, 255),
                    kMbIconExclamation | kMbOk);
    } else {
        outcome_ = TRunOutcome::Success;
        setup_exit_code_ = request.ExitCode;
        Log("wait: ended, " + (request.ExitCode ? "exit code " + std::to_string(*request.ExitCode)
                                                : std::string("the program's end was not seen")));
    }
    CleanUp();
    app.Terminate();
}

void TForm1::CleanUp() {
    if (settings_.Keep) {
        Log("keep: the expanded files stay");
        return;
    }
    DeleteTempFiles([this](const std::string& path) { return DeleteLogged(path); });
    // The list above names what the payloads of old knew; a payload holds what it holds.
    const auto rest = [this](const THeldFolder& folder, const std::string& name) {
        const std::string path = folder.PathOf(name);
        const auto listed = [&](const std::string& file) { return dos::SameTextAZ(file, path); };
        return std::none_of(kTempFiles.begin(), kTempFiles.end(), listed) && host_.DeleteFile(folder, name);
    };
    if (const THeldFolder* temp = TempFolder())
        expanded_.DeleteAll(*temp, rest,
                            [this](const std::string& path) { Log("delete: " + dos::Cp1252ToUtf8(path)); });
}

void TForm1::Button2Click() {
    Log("cancel");
    DeleteLogged(kSetupBatch);
    Application().Terminate();
}

int TForm1::ExitCode() const {
    // A failed installer fails the setup: its code is the run's whenever its end was seen.
    if (outcome_ == TRunOutcome::Success && setup_exit_code_) return *setup_exit_code_;
    return ExitCodeOf(outcome_);
}

void TForm1::ShowMessage(const std::string& text, uint16_t flags) {
    Log("message: " + dos::Cp1252ToUtf8(text));
    if (!kWindowsHost && settings_.Silent) ConsoleLine(TConsoleStream::Err, dos::Cp1252ToUtf8(text));
    Application().MessageBox(text, kMessageCaption, flags);
}

void TForm1::Log(const std::string& line) const {
    if (host_.Log) host_.Log(line);
}

bool TForm1::DeleteLogged(const std::string& path) const {
    const THeldFolder* temp = TempFolder();
    if (!temp || !dos::SameTextAZ(dos::ExtractFilePath(path), temp->DosPath())) return false;
    const bool deleted = host_.DeleteFile(*temp, dos::ExtractFileName(path));
    if (deleted) Log("delete: " + dos::Cp1252ToUtf8(path));
    return deleted;
}

uint16_t TForm1::OpenExpandedProgram(const std::string& path, std::unique_ptr<TFileStream>& program) {
    const auto entry = expanded_programs_.find(dos::UpperCaseAZ(path));
    const THeldFolder* temp = TempFolder();
    if (entry == expanded_programs_.end() || !temp) {
        Log("start: " + dos::Cp1252ToUtf8(path) + " refused: the payload delivered no such program");
        return kExecFileNotFound;
    }
    try {
        // Denying write (and on Windows deletion): nobody replaces it until it has started.
        program = temp->OpenFile(dos::ExtractFileName(path), fmOpenRead | fmShareDenyWrite);
    } catch (const Exception& e) {
        Log("start: " + dos::Cp1252ToUtf8(path) + " refused: " + e.what());
        return kExecFileNotFound;
    }
    const std::string cause = DifferenceFromEntry(*program, entry->second.first, entry->second.second);
    if (cause.empty()) return 0;
    program.reset();
    Log("start: " + dos::Cp1252ToUtf8(path) + " refused: not the file the run expanded: " + cause);
    return kExecNotTheExpandedFile;
}

const THeldFolder* TForm1::TempFolder() const { return lock_ ? lock_->Folder() : nullptr; }

std::optional<TFolderEntry> TForm1::TempEntry(const std::string& path) const {
    const THeldFolder* temp = TempFolder();
    const size_t base = temp ? temp->DosPath().size() : 0;
    if (!temp || path.size() <= base || !dos::SameTextAZ(path.substr(0, base), temp->DosPath())) return std::nullopt;
    return FindBelow(*temp, path.substr(base));
}

}  // namespace presetup
