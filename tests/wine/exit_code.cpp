// Runs a program and writes its exit code to a file, in full: a Unix parent of Wine sees only
// the low eight bits, which cannot tell 1602 from 66.
//   exit_code.exe [--hold FILE] CODE_FILE PROGRAM [ARGS...]
// The rest of the command line after CODE_FILE (which holds no blank) is passed on as it
// stands; the program gets this program's standard handles. --hold keeps FILE (no blank in
// it either) open with delete access while the program runs, as a scanner or a download
// manager may hold a setup file, sharing reading and deleting only.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain() {
    std::wstring line = GetCommandLineW();
    size_t i = 0;
    // This program's own name, quoted or not.
    if (line[0] == L'"')
        i = line.find(L'"', 1) + 1;
    else
        i = line.find_first_of(L" \t");
    i = line.find_first_not_of(L" \t", i);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (line.compare(i, 7, L"--hold ") == 0) {
        i = line.find_first_not_of(L" \t", i + 7);
        const size_t heldEnd = line.find_first_of(L" \t", i);
        const std::wstring heldFile = line.substr(i, heldEnd - i);
        held = CreateFileW(heldFile.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) return 2;
        i = line.find_first_not_of(L" \t", heldEnd);
    }
    const size_t fileEnd = line.find_first_of(L" \t", i);
    const std::wstring codeFile = line.substr(i, fileEnd - i);
    std::wstring command = line.substr(line.find_first_not_of(L" \t", fileEnd));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return 1;
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    if (FILE* f = _wfopen(codeFile.c_str(), L"w")) {
        std::fprintf(f, "%lu\n", code);
        std::fclose(f);
    }
    return 0;
}
