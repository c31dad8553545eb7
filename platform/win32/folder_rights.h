// Who may change what is in the run's temporary folder, on Windows.
//
// A folder made below C:\ inherits the root's ACL, which lets every authenticated user create
// files in it and change what they created; a program started from it as SYSTEM (a deployment
// tool's silent run) would then load a DLL that another user planted there. The run's folder
// is kept private instead: the user, SYSTEM and Administrators have full control, inherited by
// everything made inside; nobody else has any right; the parent's ACL is not inherited.
//
// Needs: advapi32. Guarantees: nothing raises.
#pragma once

#include <windows.h>

#include <string>

namespace presetup::win32 {

enum class TFolderRights {
    Private,      // a trusted owner, and no other account may write, delete or create in it
    MadePrivate,  // the user's own but open to other accounts: its ACL is now the private one
    Open,         // open to other accounts, owned by SYSTEM or Administrators, which this
                  // process may not change: left as it is (a run without elevation only)
    Refused,      // another account's, or unreadable: not to be used
};

// Makes a folder (a wide host path) with the private ACL from the start, so there is no moment
// at which another account could write in it. False when it was not made (GetLastError says
// why: ERROR_ALREADY_EXISTS for one that was there).
bool CreatePrivateFolder(const std::wstring& path);

// What a folder's owner and ACL mean for this process's user. The trusted owners are the user,
// SYSTEM and Administrators; an elevated run (what it makes belongs to Administrators or
// SYSTEM: an elevated administrator, a service, a deployment tool's run as SYSTEM) trusts
// SYSTEM and Administrators only, since a folder of the user's own may hold what a program of
// theirs without elevation put there. Open: another account may create, write or delete in
// it, or in what is made inside (an ACL entry that only files made inside inherit counts;
// CREATOR OWNER, whoever makes a file, does not), or it has no ACL at all.
enum class TFolderVerdict { Private, Open, Refused };
TFolderVerdict JudgeFolder(PSECURITY_DESCRIPTOR descriptor, bool elevated);

// Checks a folder open with READ_CONTROL (and WRITE_DAC, to change it) by JudgeFolder, and
// makes an open one private when this process may change its ACL.
TFolderRights SecureFolder(HANDLE folder);

// The folder's owner and ACL in the system's text form (SDDL), for tests and logs; "" when
// they cannot be read.
std::wstring FolderSecurityText(HANDLE folder);

}  // namespace presetup::win32
