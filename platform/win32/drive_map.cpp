// DOS paths on Windows: real drives, plus the folders tests put in a drive letter's place.
#include <windows.h>

#include <array>
#include <mutex>

#include "platform/current_dir.h"
#include "platform/dos_path.h"
#include "platform/drive_override.h"
#include "platform/win32/host.h"
#include "platform/win32/wide.h"

namespace presetup {

namespace {

using Override = TDriveOverride<std::wstring>;  // an empty folder hides the letter

struct TDriveMap {
    std::mutex mutex;
    TDriveOverrides<std::wstring> overrides;
};

TDriveMap& Map() {
    static TDriveMap map;
    return map;
}

std::wstring FullHostPath(const std::wstring& path) {
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring out(n, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
    out.resize(got < n ? got : 0);
    return out.empty() ? path : out;
}

std::wstring WithoutTrailingSlash(std::wstring s) {
    while (s.size() > 3 && (s.back() == L'\\' || s.back() == L'/')) s.pop_back();
    return s;
}

// Case-insensitive, as the file system compares names.
bool StartsWithFolder(const std::wstring& path, const std::wstring& folder) {
    if (folder.empty() || path.size() < folder.size()) return false;
    if (CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                             static_cast<int>(folder.size()), TRUE) != CSTR_EQUAL)
        return false;
    return path.size() == folder.size() || path[folder.size()] == L'\\' || folder.back() == L'\\';
}

}  // namespace

namespace win32 {

std::optional<std::wstring> HostPath(const std::string& dosPath) {
    const std::string full = dos::ExpandFileName(dosPath);
    if (full.size() < 3) return std::nullopt;
    const int index = DriveIndex(full[0]);
    if (index < 0) return std::nullopt;
    {
        std::lock_guard lock(Map().mutex);
        const Override& o = Map().overrides[static_cast<size_t>(index)];
        if (o.set) {
            if (o.folder.empty()) return std::nullopt;
            const std::wstring rest = Widen(full.substr(3));
            return o.folder.back() == L'\\' ? o.folder + rest : o.folder + L"\\" + rest;
        }
    }
    return Widen(full);
}

std::string DosPathOf(const std::wstring& hostPath) {
    std::wstring full = FullHostPath(hostPath);
    if (!Narrow(full)) {
        // A name that Windows-1252 cannot spell still has its short 8.3 alias, which it can.
        const DWORD n = GetShortPathNameW(full.c_str(), nullptr, 0);
        std::wstring shortPath(n, L'\0');
        const DWORD got = n ? GetShortPathNameW(full.c_str(), shortPath.data(), n) : 0;
        shortPath.resize(got < n ? got : 0);
        if (!shortPath.empty() && Narrow(shortPath)) full = shortPath;
    }
    {
        std::lock_guard lock(Map().mutex);
        auto& overrides = Map().overrides;
        // The most specific folder speaks the path: a test's drive inside another's.
        auto longestMatch = [&]() -> int {
            int best = -1;
            for (size_t i = 0; i < overrides.size(); ++i) {
                const Override& o = overrides[i];
                if (o.set && StartsWithFolder(full, o.folder) &&
                    (best < 0 || o.folder.size() > overrides[static_cast<size_t>(best)].folder.size()))
                    best = static_cast<int>(i);
            }
            return best;
        };
        int letter = longestMatch();
        const int own = full.size() >= 2 && full[1] == L':' ? DriveIndex(static_cast<char>(full[0])) : -1;
        if (letter < 0 && own >= 0 && overrides[static_cast<size_t>(own)].set) {
            // The path lies on a real drive whose letter a test has moved or hidden: that drive
            // is spoken on a spare letter from the end of the alphabet, as Wine speaks the host
            // on Z:.
            for (int spare = 25; spare >= 3 && letter < 0; --spare) {
                Override& o = overrides[static_cast<size_t>(spare)];
                const wchar_t root[] = {static_cast<wchar_t>(L'A' + spare), L':', L'\\', L'\0'};
                const bool free = o.set ? o.folder.empty() : GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR;
                if (!free) continue;
                o.set = true;
                o.folder = std::wstring(1, full[0]) + L":\\";
                letter = spare;
            }
        }
        if (letter >= 0) {
            const Override& o = overrides[static_cast<size_t>(letter)];
            std::wstring rest = full.substr(o.folder.size());
            while (!rest.empty() && rest.front() == L'\\') rest.erase(rest.begin());
            full = std::wstring(1, static_cast<wchar_t>(L'A' + letter)) + L":\\" + rest;
        }
    }
    return NarrowLossy(full);
}

}  // namespace win32

namespace dos {

std::optional<std::string> ToHostPath(const std::string& path) {
    const auto host = win32::HostPath(path);
    if (!host) return std::nullopt;
    return win32::NarrowUtf8(*host);
}

std::string FromHostPath(const std::string& hostPath) { return win32::DosPathOf(win32::WidenUtf8(hostPath)); }

std::optional<std::string> DriveRoot(char letter) {
    const int index = DriveIndex(letter);
    if (index < 0) return std::nullopt;
    {
        std::lock_guard lock(Map().mutex);
        const Override& o = Map().overrides[static_cast<size_t>(index)];
        if (o.set) {
            if (o.folder.empty() || GetFileAttributesW(o.folder.c_str()) == INVALID_FILE_ATTRIBUTES)
                return std::nullopt;
            return win32::NarrowUtf8(o.folder);
        }
    }
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + index), L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return std::nullopt;
    return win32::NarrowUtf8(root);
}

void SetDriveRoot(char letter, const std::string& hostDir) {
    const int index = DriveIndex(letter);
    if (index < 0) return;
    std::lock_guard lock(Map().mutex);
    Override& o = Map().overrides[static_cast<size_t>(index)];
    o.set = true;
    o.folder = hostDir.empty() ? std::wstring() : WithoutTrailingSlash(FullHostPath(win32::WidenUtf8(hostDir)));
}

void HostSetCurrentDir(const std::string& full) {
    if (const auto host = win32::HostPath(full)) SetCurrentDirectoryW(host->c_str());
}

void ResetDriveTable() {
    {
        std::lock_guard lock(Map().mutex);
        for (Override& o : Map().overrides) o = Override{};
    }
    ResetCurrentDir();
    // Out of any folder a test put in a drive's place, so that the folder can be removed.
    SetCurrentDirectoryW(L"C:\\");
}

std::string Cp1252ToUtf8(const std::string& s) { return win32::NarrowUtf8(win32::Widen(s)); }

std::optional<std::string> Utf8ToCp1252(const std::string& s) {
    if (s.empty()) return std::string();
    // Broken UTF-8 is refused, not patched with replacement characters.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0) <= 0)
        return std::nullopt;
    return win32::Narrow(win32::WidenUtf8(s));
}

}  // namespace dos

}  // namespace presetup
