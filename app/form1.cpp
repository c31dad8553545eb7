// The window's handlers, in the order a run passes through them.
#include "app/form1.h"

#include <memory>
#include <vector>

#include "app/launch.h"
#include "app/progress_bar.h"
#include "platform/exceptions.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "platform/process.h"

namespace presetup {

namespace {

constexpr int32_t kCopyBlock = 2049;
constexpr uint16_t kShowState = kSwShow;

int32_t AddWrapping(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

} // namespace

TAppHost TAppHost::Default() {
    TAppHost host;
    host.Kernel = &HostKernel();
    host.SecondsOfDay = [] { return presetup::SecondsOfDay(); };
    host.DeleteFile = [](const std::string& path) { return presetup::DeleteFile(path); };
    host.ModulePath = ModuleHostPath();
    host.ExpandArchive = [](TArkive& c, const std::string& fileName) { c.ExpandArchive(fileName); };
    return host;
}

TForm1::TForm1(TApplication& application, TAppHost host) : TForm(application), host_(std::move(host)) {
    c.Name = std::string(1, 'c');  // (a one-letter literal trips a false -Wrestrict in GCC 12)
    c.SetTargetPath("c:\\temp\\");
    c.MakeDirectories = false;
    c.ExceptionOnFileError = false;
    c.Key = 0;
    c.CheckSpaceBeforeExpand = false;
    c.OnShowProgress = [this](int32_t& PercentageDone) { CShowProgress(PercentageDone); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
    FormCreate();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::FormCreate() {
    CreateDir(kTempDir);
    Application().ProcessMessages();
    payload_ = ReadPayload(host_.ModulePath);
    if (!payload_.Present) {
        Application().Terminate();
        return;
    }
    SetCaption(payload_.Text(8));
    Label1.SetCaption(payload_.Text(2));
    Button2.SetCaption(payload_.Text(1));
}

void TForm1::FormDestroy() { host_.DeleteFile(kTempArchive); }

void TForm1::Button1Click() {
    // One run per program: the buttons stay disabled, and a click that reaches us through a
    // nested pump anyway is turned away here.
    if (running_) return;
    running_ = true;
    TApplication& app = Application();
    app.Screen.SetCursor(crHourGlass);
    Label1.SetCaption(payload_.Text(6));
    // Disabled before the pump, so that a second click already queued cannot start a run.
    Button1.SetEnabled(false);
    Button2.SetEnabled(false);
    app.ProcessMessages();
    Canvas.Rectangle(kProgressFrame.Left, kProgressFrame.Top, kProgressFrame.Right, kProgressFrame.Bottom);
    Canvas.Brush.Color = clActiveCaption;

    CopyArchive();
    app.ProcessMessages();

    if (!TryExpand() && !TryExpand()) {
        app.Screen.SetCursor(crDefault);
        app.MessageBox(payload_.Text(5), kMessageCaption, kMbIconExclamation | kMbOk);
        DeleteTempFiles(host_.DeleteFile);
        Close();
        return;
    }
    Canvas.Rectangle(kProgressComplete.Left, kProgressComplete.Top, kProgressComplete.Right,
                     kProgressComplete.Bottom);
    app.ProcessMessages();
    Delay(app, host_.SecondsOfDay, 2);
    LaunchSetup();
}

void TForm1::CopyArchive() {
    progress_total_ = 0;
    std::unique_ptr<TFileStream> source;
    std::unique_ptr<TFileStream> target;
    try {
        source = std::make_unique<TFileStream>(host_.ModulePath, fmOpenRead | fmShareDenyNone);
    } catch (const Exception&) {
        // Nothing to copy: the expansion then fails on the empty temporary archive.
    }
    try {
        target = std::make_unique<TFileStream>(kTempArchive, fmCreate);
    } catch (const Exception&) {
        // Not detected here: the expansion reports it.
    }
    if (!source) return;

    std::vector<uint8_t> buffer(kCopyBlock);
    try {
        const int64_t size = source->Size();
        int64_t pos = payload_.ArchiveStart;
        source->SetPosition(pos);
        while (pos < size) {
            const int32_t got = source->Read(buffer.data(), kCopyBlock);
            if (got <= 0) break;  // a read failure ends the copy
            progress_total_ = AddWrapping(progress_total_, got);
            // The trailer is read and counted but never written.
            int64_t keep = payload_.TrailerPos - pos;
            if (keep > got) keep = got;
            if (target && keep > 0) {
                try {
                    target->Write(buffer.data(), static_cast<int32_t>(keep));
                } catch (const Exception&) {
                    // A full disk: the expansion finds the short archive.
                }
            }
            pos += got;
            DrawFill(false);
            Application().ProcessMessages();
        }
    } catch (const Exception&) {
        // The program file went away under us: end the copy.
    }
}

bool TForm1::TryExpand() {
    try {
        host_.ExpandArchive(c, kTempArchive);
        return true;
    } catch (...) {
        return false;
    }
}

void TForm1::DrawFill(bool bounded) {
    const auto x = ProgressX(progress_total_, payload_.TrailerPos);
    if (!x || (bounded && *x >= kFillLimit)) return;
    Canvas.Rectangle(kFillLeft, kFillTop, *x, kFillBottom);
}

void TForm1::CShowProgress(int32_t& PercentageDone) {
    (void)PercentageDone;  // the bar moves by a fixed step; the percentage is left alone
    progress_total_ = AddWrapping(progress_total_, kProgressStep);
    DrawFill(true);
    Application().ProcessMessages();
}

void TForm1::LaunchSetup() {
    TApplication& app = Application();
    app.Screen.SetCursor(crDefault);
    TKernel& kernel = *host_.Kernel;
    const char* program = kSetup32;
    if (kernel.ExportsGetVersionEx()) {
        program = FileExists(kSetup32) ? kSetup32 : kSetup16;
    } else if (FileExists(kSetup16)) {
        program = kSetup16;
    } else {
        // Without 32-bit support and without the 16-bit program: warn, then try the 32-bit one.
        app.MessageBox(payload_.Text(3), kMessageCaption, kMbOk);
    }
    const uint16_t code = RunAndWait(app, kernel, program, kShowState);
    if (code < kFirstInstance)
        app.MessageBox((payload_.Text(7) + std::to_string(code)).substr(0, 255), kMessageCaption,
                       kMbIconExclamation | kMbOk);
    DeleteTempFiles(host_.DeleteFile);
    app.Terminate();
}

void TForm1::Button2Click() {
    host_.DeleteFile(kSetupBatch);
    Application().Terminate();
}

} // namespace presetup
