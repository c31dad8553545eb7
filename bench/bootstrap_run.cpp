// The bootstrapper as `presetup` runs it, for bench/compare-run: the same backends, window,
// copy, expansion, launch and clean-up, built from the same libraries with the same options.
// Two things differ, so that no person's time is measured: OK is pressed as soon as the
// window is shown, and the clock moves three seconds at every reading, so that the pause
// before the launch ends at its first test.
//
// usage: a program made from it with a payload (peer-files sfx); PRESETUP_UI picks the backend.
#include <cstdio>
#include <exception>

#include "app/form1.h"
#include "platform/ui_backend.h"

int main() {
    using namespace presetup;
    try {
        TApplication application(SelectUiBackend());
        application.SetTitle("PreSetup");
        TAppHost host = TAppHost::Default();
        host.SecondsOfDay = [seconds = int32_t{0}]() mutable { return seconds += 3; };
        TForm1 Form1(application, std::move(host));
        if (application.Terminated()) {
            std::fprintf(stderr, "presetup-run: no payload\n");
            return 1;
        }
        Form1.Show();
        application.ProcessMessages();
        Form1.Button1.Click();
        application.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "presetup-run: %s\n", e.what());
        return 1;
    }
    return 0;
}
