#include "platform/win32/wide.h"

#include <windows.h>
#include <shellapi.h>

namespace presetup::win32 {

namespace {

constexpr UINT kCp1252 = 1252;

std::wstring ToWide(UINT codePage, const std::string& text) {
    // Windows treats a source length of 0 as an error, so empty text returns early. A failed
    // measuring call gives n = 0 and also ends as an empty string.
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace

std::wstring Widen(const std::string& cp1252) { return ToWide(kCp1252, cp1252); }

std::optional<std::string> Narrow(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    BOOL lossy = FALSE;
    // Without WC_NO_BEST_FIT_CHARS Windows could put in a similar-looking letter and leave lossy
    // unset, and the result would name something else.
    const int n = WideCharToMultiByte(kCp1252, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return std::nullopt;
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(kCp1252, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, &lossy);
    if (lossy) return std::nullopt;
    return out;
}

std::string NarrowLossy(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(kCp1252, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, "?", nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(kCp1252, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                            "?", nullptr);
    return out;
}

std::wstring WidenUtf8(const std::string& utf8) { return ToWide(CP_UTF8, utf8); }

std::string NarrowUtf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::vector<std::string> Utf8Arguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    // CommandLineToArgvW returns null on failure; the result is then empty, without even the
    // program's name.
    for (int i = 0; wide && i < count; ++i) out.push_back(NarrowUtf8(wide[i]));
    if (wide) LocalFree(wide);
    return out;
}

namespace {

std::wstring SystemErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() &&
           (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return text;
}

}  // namespace

std::string ErrorText(unsigned long code) { return NarrowLossy(SystemErrorText(code)); }

std::string ErrorTextUtf8(unsigned long code) { return NarrowUtf8(SystemErrorText(code)); }

}  // namespace presetup::win32
