// A setup program for the Windows end-to-end test: it leaves a marker beside itself that says
// how it was started and what it found, and ends at once.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self);
    folder.resize(folder.find_last_of(L'\\') + 1);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const bool readme = GetFileAttributesW((folder + L"readme.txt").c_str()) != INVALID_FILE_ATTRIBUTES;
    const std::wstring text = std::wstring(L"command line: ") + GetCommandLineW() + L"\r\nshow state: " +
                              ((startup.dwFlags & STARTF_USESHOWWINDOW) ? std::to_wstring(startup.wShowWindow) : L"-") +
                              L"\r\nreadme.txt: " + (readme ? L"found" : L"missing") + L"\r\n";

    HANDLE marker = CreateFileW((folder + L"setup-marker.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker == INVALID_HANDLE_VALUE) return 1;
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(marker, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(marker);
    // Long enough for the bootstrapper to be seen waiting for it.
    Sleep(1500);
    return 0;
}
