// A setup program for the Windows end-to-end tests: it leaves a marker beside itself that says
// how it was started (its current folder and environment too), with which arguments and what
// it found, and ends.
//   /exit=N   ends with exit code N (default 0)
//   /sleep=MS how long it runs before it ends (default 1500)
//   /spawn    starts a copy of itself with /child and ends at once, without the usual pause
//   /child    two seconds later records in child-marker.txt whether setup.inf, which the
//             bootstrapper's clean-up deletes, is still there
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

void WriteUtf8(const std::wstring& path, const std::wstring& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self);
    folder.resize(folder.find_last_of(L'\\') + 1);

    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    int exitCode = 0;
    DWORD sleepMs = 1500;  // long enough for the bootstrapper to be seen waiting for it
    bool spawn = false, child = false;
    std::wstring args, waitFor;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        args += L"arg: " + arg + L"\r\n";
        if (arg.rfind(L"/exit=", 0) == 0) exitCode = _wtoi(arg.c_str() + 6);
        if (arg.rfind(L"/sleep=", 0) == 0) sleepMs = static_cast<DWORD>(_wtoi(arg.c_str() + 7));
        if (arg.rfind(L"/waitfor=", 0) == 0) waitFor = arg.substr(9);
        if (arg == L"/spawn") spawn = true;
        if (arg == L"/child") child = true;
    }
    LocalFree(argv);

    if (child) {
        Sleep(2000);
        const bool inf = GetFileAttributesW((folder + L"setup.inf").c_str()) != INVALID_FILE_ATTRIBUTES;
        WriteUtf8(folder + L"child-marker.txt", std::wstring(L"setup.inf: ") + (inf ? L"present" : L"gone") + L"\r\n");
        return 0;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const bool readme = GetFileAttributesW((folder + L"readme.txt").c_str()) != INVALID_FILE_ATTRIBUTES;
    const bool manual = GetFileAttributesW((folder + L"docs\\manual.txt").c_str()) != INVALID_FILE_ATTRIBUTES;
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    wchar_t source[MAX_PATH] = {}, showState[16] = {};
    GetEnvironmentVariableW(L"PRESETUP_SOURCE", source, MAX_PATH);
    GetEnvironmentVariableW(L"PRESETUP_SHOW_STATE", showState, 16);
    WriteUtf8(folder + L"setup-marker.txt",
              std::wstring(L"command line: ") + GetCommandLineW() + L"\r\nshow state: " +
                  ((startup.dwFlags & STARTF_USESHOWWINDOW) ? std::to_wstring(startup.wShowWindow) : L"-") +
                  L"\r\nreadme.txt: " + (readme ? L"found" : L"missing") + L"\r\ndocs\\manual.txt: " +
                  (manual ? L"found" : L"missing") + L"\r\ncurrent folder: " + current + L"\r\nPRESETUP_SOURCE: " +
                  source + L"\r\nPRESETUP_SHOW_STATE: " + showState + L"\r\n" + args);

    if (spawn) {
        std::wstring line = L"\"" + std::wstring(self) + L"\" /child";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION info{};
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info)) {
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
        }
        return exitCode;
    }
    // Until the test says it has done what it does while this program runs (at most 60 s),
    // however slowly a loaded machine starts the test's own programs.
    for (int waited = 0; !waitFor.empty() && waited < 60000; waited += 50) {
        if (GetFileAttributesW(waitFor.c_str()) != INVALID_FILE_ATTRIBUTES) break;
        Sleep(50);
    }
    Sleep(sleepMs);
    return exitCode;
}
