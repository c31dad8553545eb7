// The held folder on every host: names inside it, what stands at them, and the DOS rules its
// operations keep (read-only, open files, empty folders).
#include "platform/held_folder.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "tests/support/temp_drives.h"

namespace presetup {
namespace {

using test::TempDrives;

// The stream ends with this function, so later opens, renames and deletions of the file do not
// meet it still open.
void Put(const THeldFolder& folder, const std::string& name, const std::string& bytes) {
    const auto f = folder.OpenFile(name, fmCreate);
    f->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Reads through the full DOS path and not through a held folder, so it confirms independently
// where the folder's operations put the bytes.
std::string Get(const std::string& dosPath) {
    TFileStream f(dosPath, fmOpenRead | fmShareDenyNone);
    std::string bytes(static_cast<size_t>(f.Size()), '\0');
    f.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}

TEST(HeldFolder, FilesAndFoldersByOneNameFoundWithoutCase) {
    // Declared before the folder and so destroyed after it: the drives outlast every handle opened
    // on them in this test. The other tests here keep the same order.
    TempDrives drives;
    ASSERT_TRUE(CreateDir("C:\\temp"));
    // The folder was made as C:\temp. DosPath keeps the spelling given here and adds the closing
    // backslash.
    const THeldFolder temp("c:\\TEMP");
    EXPECT_EQ(temp.DosPath(), "c:\\TEMP\\");

    Put(temp, "Setup.INF", "abc");
    EXPECT_EQ(Get("C:\\temp\\setup.inf"), "abc");
    {
        const auto again = temp.OpenFile("SETUP.inf", fmOpenRead | fmShareDenyNone);  // the same file
        EXPECT_EQ(again->Size(), 3);
        // The name is DosPath plus the name as asked for, not the Setup.INF the file was created
        // under.
        EXPECT_EQ(again->FileName(), "c:\\TEMP\\SETUP.inf");
    }
    const auto entry = temp.Find("setup.inf");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Kind, TFolderEntry::TKind::File);
    EXPECT_EQ(entry->Size, 3);
    EXPECT_EQ(entry->Links, 1);
    EXPECT_FALSE(temp.Find("missing.txt"));

    // The flag is written both ways: the first call turns it true, and the second, finding the
    // folder under another case, must turn it back to false.
    bool created = false;
    const THeldFolder sub = temp.CreateFolder("Docs", &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(sub.DosPath(), "c:\\TEMP\\Docs\\");
    Put(sub, "manual.txt", "xyz");
    EXPECT_EQ(Get("C:\\temp\\docs\\manual.txt"), "xyz");
    temp.CreateFolder("DOCS", &created);  // there already: opened
    EXPECT_FALSE(created);
    EXPECT_EQ(temp.Find("docs")->Kind, TFolderEntry::TKind::Folder);
    EXPECT_EQ(temp.Find("docs")->Attributes & faDirectory, faDirectory);
    // The error type follows the operation, not the cause: opening raises EFOpenError and creating
    // raises EFCreateError, also when the name exists but is of the other kind.
    EXPECT_THROW(temp.OpenFolder("setup.inf"), EFOpenError);  // a file
    EXPECT_THROW(temp.CreateFolder("setup.inf"), EFCreateError);
    EXPECT_THROW(temp.OpenFile("docs", fmCreate), EFCreateError);  // a folder
    EXPECT_THROW(temp.OpenFile("missing.txt", fmOpenRead), EFOpenError);
    EXPECT_THROW(THeldFolder("C:\\temp\\setup.inf"), EFOpenError);
    EXPECT_THROW(THeldFolder("C:\\nowhere"), EFOpenError);

    EXPECT_TRUE(temp.Rename("setup.inf", "qov.dat"));
    EXPECT_FALSE(temp.Exists("setup.inf"));
    Put(temp, "other.txt", "new");
    // qov.dat held "abc" until now, so reading "new" afterwards proves that the old content was
    // replaced.
    EXPECT_TRUE(temp.Rename("other.txt", "QOV.DAT"));  // replaces what stands at the name
    EXPECT_EQ(Get("C:\\temp\\qov.dat"), "new");
    EXPECT_FALSE(temp.Rename("qov.dat", "docs"));  // never over a folder
}

TEST(HeldFolder, OnlyOneComponentIsAName) {
    TempDrives drives;
    ASSERT_TRUE(CreateDir("C:\\temp"));
    // With sub really there, sub\x.txt would be a usable path if names were resolved as paths. The
    // refusals below thus come from the name rule, not from a missing folder.
    ASSERT_TRUE(CreateDir("C:\\temp\\sub"));
    const THeldFolder temp("C:\\temp");
    // The names cover the empty name, the two dot names, both separators, a drive colon and a
    // control character. The open calls raise on them, while Find and DeleteFile just report that
    // nothing was found or deleted.
    for (const std::string name : {"", ".", "..", "sub\\x.txt", "sub/x.txt", "..\\x.txt", "c:x.txt", "a\tb"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsFolderName(name));
        EXPECT_THROW(temp.OpenFile(name, fmCreate), EFCreateError);
        EXPECT_THROW(temp.OpenFolder(name), EFOpenError);
        EXPECT_FALSE(temp.Find(name));
        EXPECT_FALSE(temp.DeleteFile(name));
    }
    EXPECT_TRUE(IsFolderName("qov_s32.exe"));
    EXPECT_FALSE(FileExists("C:\\temp\\sub\\x.txt"));
}

TEST(HeldFolder, DeletionKeepsTheDosRulesUnlessReadOnlyIsCleared) {
    TempDrives drives;
    ASSERT_TRUE(CreateDir("C:\\temp"));
    const THeldFolder temp("C:\\temp");
    Put(temp, "qov_s32.exe", "old");
    ASSERT_TRUE(temp.SetAttributes("qov_s32.exe", faReadOnly | faHidden));
    // Masked to the two bits that were set, so other attributes a host may report do not matter.
    EXPECT_EQ(temp.Find("qov_s32.exe")->Attributes & (faReadOnly | faHidden), faReadOnly | faHidden);
    EXPECT_EQ(FileGetAttr("C:\\temp\\qov_s32.exe") & faReadOnly, faReadOnly);
    EXPECT_THROW(temp.OpenFile("qov_s32.exe", fmCreate), EFCreateError);  // read-only
    EXPECT_FALSE(temp.DeleteFile("qov_s32.exe"));
    // Clear lifts only the read-only rule. The open file further down is refused in spite of it,
    // and a missing file still gives false.
    EXPECT_TRUE(temp.DeleteFile("QOV_S32.EXE", THeldFolder::TReadOnly::Clear));
    EXPECT_FALSE(FileExists("C:\\temp\\qov_s32.exe"));
    EXPECT_FALSE(temp.DeleteFile("qov_s32.exe", THeldFolder::TReadOnly::Clear));  // gone

    Put(temp, "setup.inf", "x");
    {
        const TFileStream held("C:\\temp\\setup.inf", fmOpenRead | fmShareDenyNone);
        EXPECT_FALSE(temp.DeleteFile("setup.inf", THeldFolder::TReadOnly::Clear));  // open elsewhere
    }
    // The stream closed with the block above, so the same file now goes, and without Clear since
    // it is not read-only.
    EXPECT_TRUE(temp.DeleteFile("setup.inf"));

    const THeldFolder sub = temp.CreateFolder("sub");
    Put(sub, "a.txt", "a");
    EXPECT_FALSE(temp.DeleteFile("sub"));    // a folder is no file
    EXPECT_FALSE(temp.RemoveFolder("sub"));  // not empty
    EXPECT_TRUE(sub.DeleteFile("a.txt"));
}

TEST(HeldFolder, AnEmptySubfolderIsRemovedOnceNotHeld) {
    TempDrives drives;
    ASSERT_TRUE(CreateDir("C:\\temp"));
    const THeldFolder temp("C:\\temp");
    // The returned folder is a temporary that dies at the end of this statement. Kept in a
    // variable, it would still hold sub when RemoveFolder runs.
    temp.CreateFolder("sub");  // opened and closed again
    EXPECT_TRUE(temp.RemoveFolder("SUB"));
    EXPECT_FALSE(temp.Exists("sub"));
    EXPECT_FALSE(temp.RemoveFolder("sub"));
}

}  // namespace
}  // namespace presetup
