// The private ACL of the run's folder: built from the process token's user and two well-known
// accounts, given to the folder when it is made, and checked (and given) when it exists.
#include "platform/win32/folder_rights.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "platform/win32/host.h"

namespace presetup::win32 {

namespace {

// Rights that change what is in a folder or who may: creating files and folders, deleting,
// writing, and rewriting the ACL or the owner.
constexpr ACCESS_MASK kChangeRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                      FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;

using TSid = std::vector<uint8_t>;

TSid WellKnown(WELL_KNOWN_SID_TYPE type) {
    TSid sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
    sid.resize(size);
    return sid;
}

// One SID of the process token (TokenUser or TokenOwner: both start with the SID's pointer).
TSid TokenSid(HANDLE token, TOKEN_INFORMATION_CLASS which) {
    std::vector<uint8_t> buffer(256);
    DWORD size = 0;
    if (!GetTokenInformation(token, which, buffer.data(), static_cast<DWORD>(buffer.size()), &size)) {
        buffer.resize(size);
        if (!GetTokenInformation(token, which, buffer.data(), size, &size)) return {};
    }
    const PSID sid = *reinterpret_cast<const PSID*>(buffer.data());
    return TSid(static_cast<const uint8_t*>(sid), static_cast<const uint8_t*>(sid) + GetLengthSid(sid));
}

// The accounts of this process: its user, and whether what it makes belongs to Administrators
// or SYSTEM (an elevated administrator, a service) rather than to the user.
struct TIdentity {
    TSid User, System, Administrators, CreatorOwner;
    bool Elevated = false;

    TIdentity() : System(WellKnown(WinLocalSystemSid)), Administrators(WellKnown(WinBuiltinAdministratorsSid)),
                  CreatorOwner(WellKnown(WinCreatorOwnerSid)) {
        HANDLE raw = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return;
        const THandle token(raw);
        User = TokenSid(token.Get(), TokenUser);
        const TSid owner = TokenSid(token.Get(), TokenOwner);
        const PSID user = User.empty() ? nullptr : User.data();
        const PSID defaultOwner = owner.empty() ? nullptr : const_cast<uint8_t*>(owner.data());
        Elevated = Is(user, System) || Is(defaultOwner, System) || Is(defaultOwner, Administrators);
    }

    static bool Is(PSID sid, const TSid& known) {
        return sid && !known.empty() && EqualSid(sid, const_cast<uint8_t*>(known.data()));
    }
    bool Trusted(PSID sid) const { return Is(sid, User) || Is(sid, System) || Is(sid, Administrators); }
    bool TrustedOwner(PSID owner) const {
        return Is(owner, System) || Is(owner, Administrators) || (!Elevated && Is(owner, User));
    }
};

// The private ACL: full control for the user, SYSTEM and Administrators, inherited by files
// and folders made inside.
class TPrivateAcl {
public:
    explicit TPrivateAcl(const TIdentity& who) {
        const TSid* sids[] = {&who.User, &who.System, &who.Administrators};
        DWORD size = sizeof(ACL);
        for (const TSid* sid : sids) {
            if (sid->empty()) return;
            size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + static_cast<DWORD>(sid->size());
        }
        bytes_.resize(size);
        if (!InitializeAcl(Get(), size, ACL_REVISION)) return;
        for (const TSid* sid : sids)
            if (!AddAccessAllowedAceEx(Get(), ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                                       const_cast<uint8_t*>(sid->data())))
                return;
        valid_ = true;
    }
    bool Valid() const { return valid_; }
    ACL* Get() { return reinterpret_cast<ACL*>(bytes_.data()); }

private:
    std::vector<uint8_t> bytes_;
    bool valid_ = false;
};

// Whether an account other than the trusted ones may change the folder or what is made in it
// (an inherit-only entry reaches the files made inside). CREATOR OWNER stands for whoever
// makes a file, which then is its owner already.
bool OpenToOthers(const ACL* dacl, const TIdentity& who) {
    if (!dacl) return true;  // no ACL at all lets everyone do everything
    ACL_SIZE_INFORMATION info{};
    if (!GetAclInformation(const_cast<ACL*>(dacl), &info, sizeof info, AclSizeInformation)) return true;
    for (DWORD i = 0; i < info.AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(const_cast<ACL*>(dacl), i, &ace)) return true;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (!(allowed->Mask & kChangeRights) || who.Trusted(sid) || TIdentity::Is(sid, who.CreatorOwner)) continue;
        return true;
    }
    return false;
}

// JudgeFolder for the accounts of who.
TFolderVerdict Judge(PSECURITY_DESCRIPTOR descriptor, const TIdentity& who) {
    PSID owner = nullptr;
    ACL* dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    if (who.User.empty() || !GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted))
        return TFolderVerdict::Refused;
    if (!who.TrustedOwner(owner)) return TFolderVerdict::Refused;
    return OpenToOthers(present ? dacl : nullptr, who) ? TFolderVerdict::Open : TFolderVerdict::Private;
}

// Owns what GetSecurityInfo hands out.
struct TSecurity {
    PSID Owner = nullptr;
    ACL* Dacl = nullptr;
    PSECURITY_DESCRIPTOR Descriptor = nullptr;
    bool Read = false;

    explicit TSecurity(HANDLE folder) {
        Read = GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &Owner,
                               nullptr, &Dacl, nullptr, &Descriptor) == ERROR_SUCCESS;
    }
    ~TSecurity() {
        if (Descriptor) LocalFree(Descriptor);
    }
    TSecurity(const TSecurity&) = delete;
    TSecurity& operator=(const TSecurity&) = delete;
};

}  // namespace

bool CreatePrivateFolder(const std::wstring& path) {
    TIdentity who;
    TPrivateAcl acl(who);
    if (!acl.Valid()) return CreateDirectoryW(path.c_str(), nullptr) != 0;
    SECURITY_DESCRIPTOR descriptor{};
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl.Get(), FALSE);
    SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    return CreateDirectoryW(path.c_str(), &attributes) != 0;
}

TFolderVerdict JudgeFolder(PSECURITY_DESCRIPTOR descriptor, bool elevated) {
    TIdentity who;
    who.Elevated = elevated;
    return Judge(descriptor, who);
}

TFolderRights SecureFolder(HANDLE folder) {
    TIdentity who;
    TSecurity security(folder);
    if (!security.Read) return TFolderRights::Refused;
    switch (Judge(security.Descriptor, who)) {
    case TFolderVerdict::Refused: return TFolderRights::Refused;
    case TFolderVerdict::Private: return TFolderRights::Private;
    case TFolderVerdict::Open: break;
    }
    TPrivateAcl acl(who);
    if (acl.Valid() && SetSecurityInfo(folder, SE_FILE_OBJECT,
                                       DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, acl.Get(), nullptr) == ERROR_SUCCESS)
        return TFolderRights::MadePrivate;
    // Another account's folder we may use but not change: the user's own must be private.
    return TIdentity::Is(security.Owner, who.User) || who.Elevated ? TFolderRights::Refused : TFolderRights::Open;
}

std::wstring FolderSecurityText(HANDLE folder) {
    TSecurity security(folder);
    if (!security.Read) return {};
    wchar_t* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(security.Descriptor, SDDL_REVISION_1,
                                                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                              &text, nullptr))
        return {};
    std::wstring out = text;
    LocalFree(text);
    return out;
}

}  // namespace presetup::win32
