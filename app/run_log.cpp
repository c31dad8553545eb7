#include "app/run_log.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <typeinfo>

#include "platform/append_file.h"
#include "platform/console.h"
#include "platform/file_stream.h"
#include "platform/host_system.h"

namespace presetup {

namespace {

std::string Timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::tm local = LocalTime(seconds);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
    return text;
}

}  // namespace

TRunLog::TRunLog(const std::string& hostPath) {
    if (hostPath.empty()) return;
    bool notRegular = false;
    file_ = std::make_unique<TAppendFile>(hostPath, notRegular);
    if (notRegular)
        ConsoleLine(TConsoleStream::Err,
                    "presetup: warning: the log " + hostPath + " is not a regular file; the run goes on without it");
}

TRunLog::~TRunLog() = default;

bool TRunLog::IsOpen() const { return file_ && file_->IsOpen(); }

void TRunLog::Line(const std::string& text) {
    if (IsOpen()) file_->Append(Timestamp() + " " + text + kHostLineEnd);
}

std::string LogText(const THostPath& path) { return Utf8OfHostPath(path); }

std::string DescribeException(const std::exception& e) {
    // std::exception is polymorphic, so typeid gives the class actually thrown, even through this
    // base reference.
    const char* mangled = typeid(e).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it must be released with free and not
    // delete.
    const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                                &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // Cuts everything up to the last "::", so std::runtime_error is shown as runtime_error.
    if (const size_t colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name + ": " + e.what();
}

}  // namespace presetup
