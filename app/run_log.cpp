#include "app/run_log.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <typeinfo>

#include "app/console.h"
#include "platform/file_stream.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/wide.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace presetup {

namespace {

std::string Timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
    return text;
}

}  // namespace

#ifdef _WIN32

TRunLog::TRunLog(const std::string& hostPath) {
    if (hostPath.empty()) return;
    const HANDLE h =
        CreateFileW(win32::WidenUtf8(hostPath).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) file_ = reinterpret_cast<intptr_t>(h);
}

TRunLog::~TRunLog() {
    if (IsOpen()) CloseHandle(reinterpret_cast<HANDLE>(file_));
}

void TRunLog::Line(const std::string& text) {
    if (!IsOpen()) return;
    const std::string line = Timestamp() + " " + text + "\r\n";
    DWORD written = 0;
    WriteFile(reinterpret_cast<HANDLE>(file_), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

#else

TRunLog::TRunLog(const std::string& hostPath) {
    if (hostPath.empty()) return;
    // Opened without waiting: a FIFO without a reader would hold the run up for good.
    const int fd = open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        ConsoleLine(TConsoleStream::Err,
                    "presetup: warning: the log " + hostPath + " is not a regular file; the run goes on without it");
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file_ = fd;
}

TRunLog::~TRunLog() {
    if (IsOpen()) close(static_cast<int>(file_));
}

void TRunLog::Line(const std::string& text) {
    if (!IsOpen()) return;
    const std::string line = Timestamp() + " " + text + "\n";
    // O_APPEND: one write is one line, even with another run appending to the same file.
    [[maybe_unused]] const ssize_t written = write(static_cast<int>(file_), line.data(), line.size());
}

#endif

std::string LogText(const THostPath& path) {
#ifdef _WIN32
    return win32::NarrowUtf8(path.Native);
#else
    return path.Native;
#endif
}

std::string DescribeException(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                                &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    if (const size_t colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name + ": " + e.what();
}

}  // namespace presetup
