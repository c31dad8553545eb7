// The run folder's rights on Windows: which owners and ACLs are used as they are, made private
// or refused, and folders made and made private, their rights read back from the system.
#include "platform/win32/folder_rights.h"

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/win32/host.h"
#include "platform/win32/wide.h"
#include "tests/support/temp_drives.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;

// A folder opened as the run opens its own: to read and change its ACL.
win32::THandle OpenFolder(const fs::path& path) {
    return win32::THandle(CreateFileW(path.c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// A folder's owner and ACL set from SDDL text, as another program or user may have left them.
void SetSecurity(const fs::path& path, const wchar_t* sddl, SECURITY_INFORMATION what) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    PSID owner = nullptr;
    ACL* dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    std::wstring name = path.wstring();
    EXPECT_EQ(SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, what, owner, nullptr, dacl, nullptr), ERROR_SUCCESS);
    LocalFree(descriptor);
}

// The user's SID in SDDL form.
std::wstring UserSid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    win32::THandle owned(token);
    uint8_t buffer[256];
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    wchar_t* text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
    std::wstring sid = text ? text : L"";
    LocalFree(text);
    return sid;
}

// Whether the ACL in SDDL text gives the user full control inherited by what is made inside,
// and every other account but SYSTEM and Administrators reading at most.
bool PrivateOnly(const std::wstring& sddl) {
    const std::wstring acl = sddl.substr(sddl.find(L"D:"));
    if (acl.find(L"(A;OICI;FA;;;" + UserSid() + L")") == std::wstring::npos) return false;
    for (size_t open = acl.find(L'('); open != std::wstring::npos; open = acl.find(L'(', open + 1)) {
        const std::wstring ace = acl.substr(open + 1, acl.find(L')', open) - open - 1);
        const std::wstring sid = ace.substr(ace.rfind(L';') + 1);
        const size_t rights = ace.find(L';', ace.find(L';') + 1) + 1;
        const std::wstring mask = ace.substr(rights, ace.find(L';', rights) - rights);
        const bool reads = mask == L"0x1200a9" || mask == L"FR" || mask == L"GR" || mask == L"GRGX";
        if (sid != UserSid() && sid != L"SY" && sid != L"BA" && !reads) return false;
    }
    return true;
}

class FolderRights : public ::testing::Test {
protected:
    test::TempDrives drives;
    const fs::path temp = fs::u8path(drives.Root()) / "c" / "temp";
};

TEST_F(FolderRights, OwnerAndAclDecideWhetherTheFolderIsUsedAsItIs) {
    const std::wstring me = UserSid(), other = L"S-1-5-21-1111111111-2222222222-3333333333-1001";
    const std::wstring privateAcl = L"D:P(A;OICI;FA;;;" + me + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    struct Case {
        const char* what;
        std::wstring sddl;
        bool elevated;
        win32::TFolderVerdict verdict;
    } cases[] = {
        {"the user's, private", L"O:" + me + privateAcl, false, win32::TFolderVerdict::Private},
        {"the user's, Everyone may modify", L"O:" + me + L"D:(A;OICI;FA;;;" + me + L")(A;OICI;0x1301bf;;;WD)", false,
         win32::TFolderVerdict::Open},
        {"the user's, as C:\\ passes it down: Authenticated Users create folders, change files below",
         L"O:" + me + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x4;;;AU)(A;OICIIO;SDGXGWGR;;;AU)(A;OICIIO;GA;;;CO)",
         false, win32::TFolderVerdict::Open},
        {"the user's, Everyone may read, CREATOR OWNER owns what they make",
         L"O:" + me + L"D:(A;OICI;FA;;;" + me + L")(A;OICI;0x1200a9;;;WD)(A;OICIIO;GA;;;CO)", false,
         win32::TFolderVerdict::Private},
        {"another account's, even private", L"O:" + other + privateAcl, false, win32::TFolderVerdict::Refused},
        {"another account's, open", L"O:" + other + L"D:(A;OICI;FA;;;WD)", false, win32::TFolderVerdict::Refused},
        {"Administrators', open", L"O:BAD:(A;OICI;FA;;;BA)(A;;0x4;;;AU)", false, win32::TFolderVerdict::Open},
        {"SYSTEM's, private", L"O:SY" + privateAcl, false, win32::TFolderVerdict::Private},
        {"elevated: the user's own", L"O:" + me + privateAcl, true, win32::TFolderVerdict::Refused},
        {"elevated: Administrators'", L"O:BA" + privateAcl, true, win32::TFolderVerdict::Private},
        {"elevated: SYSTEM's, open", L"O:SYD:(A;OICI;FA;;;WD)", true, win32::TFolderVerdict::Open},
    };
    for (const Case& c : cases) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                         nullptr))
            << c.what;
        EXPECT_EQ(win32::JudgeFolder(descriptor, c.elevated), c.verdict) << c.what;
        LocalFree(descriptor);
    }
    // No ACL at all lets everyone do everything.
    SECURITY_DESCRIPTOR open{};
    InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
    PSID user = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(me.c_str(), &user));
    SetSecurityDescriptorOwner(&open, user, FALSE);
    SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
    EXPECT_EQ(win32::JudgeFolder(&open, false), win32::TFolderVerdict::Open);
    LocalFree(user);
}

// Wine keeps a folder's rights as its Unix mode (other accounts' write is the "other" write
// bit) and every file's owner is the user: these read the rights back as the system gives
// them, and the other owners are the table's above.
TEST_F(FolderRights, AFolderMadeByTheRunIsPrivateFromTheStart) {
    ASSERT_TRUE(win32::CreatePrivateFolder(temp.wstring()));
    EXPECT_FALSE(win32::CreatePrivateFolder(temp.wstring()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    const win32::THandle folder = OpenFolder(temp);
    ASSERT_TRUE(folder.Valid());
    const std::wstring sddl = win32::FolderSecurityText(folder.Get());
    RecordProperty("created", win32::NarrowUtf8(sddl));
    EXPECT_TRUE(PrivateOnly(sddl)) << win32::NarrowUtf8(sddl);
    EXPECT_EQ(win32::SecureFolder(folder.Get()), win32::TFolderRights::Private);
}

TEST_F(FolderRights, AFolderOpenToEveryoneIsMadePrivate) {
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    SetSecurity(temp, (L"D:(A;OICI;FA;;;" + UserSid() + L")(A;OICI;0x1301bf;;;WD)").c_str(), DACL_SECURITY_INFORMATION);
    const win32::THandle folder = OpenFolder(temp);
    ASSERT_TRUE(folder.Valid());
    const std::wstring before = win32::FolderSecurityText(folder.Get());
    ASSERT_FALSE(PrivateOnly(before)) << "the system did not keep Everyone's entry: " << win32::NarrowUtf8(before);
    EXPECT_EQ(win32::SecureFolder(folder.Get()), win32::TFolderRights::MadePrivate);
    const std::wstring after = win32::FolderSecurityText(folder.Get());
    RecordProperty("open", win32::NarrowUtf8(before));
    RecordProperty("made_private", win32::NarrowUtf8(after));
    EXPECT_TRUE(PrivateOnly(after)) << win32::NarrowUtf8(after);
    EXPECT_EQ(win32::SecureFolder(folder.Get()), win32::TFolderRights::Private);
}

}  // namespace
}  // namespace presetup
