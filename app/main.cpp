// Program entry of the bootstrapper: the application, the window and the message loop.
#include <cstdio>
#include <exception>

#include "app/form1.h"
#include "platform/ui_backend.h"

int main() {
    using namespace presetup;
    try {
        TApplication application(SelectUiBackend());
        application.SetTitle("PreSetup");
        TForm1 Form1(application, TAppHost::Default());
        if (!application.Terminated()) {
            Form1.Show();
            application.Run();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "presetup: %s\n", e.what());
        return 1;
    }
    return 0;
}
