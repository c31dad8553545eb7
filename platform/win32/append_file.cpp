// The Windows append file: FILE_APPEND_DATA, so that one write is one line whoever else
// appends; others may read and write the file meanwhile.
#include "platform/append_file.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace presetup {

TAppendFile::TAppendFile(const std::string& hostPath, bool& notRegular) {
    notRegular = false;
    const HANDLE h =
        CreateFileW(win32::WidenUtf8(hostPath).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) file_ = reinterpret_cast<intptr_t>(h);
}

TAppendFile::~TAppendFile() {
    if (IsOpen()) CloseHandle(reinterpret_cast<HANDLE>(file_));
}

void TAppendFile::Append(const std::string& bytes) {
    if (!IsOpen()) return;
    DWORD written = 0;
    WriteFile(reinterpret_cast<HANDLE>(file_), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace presetup
