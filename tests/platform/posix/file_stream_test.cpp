#include "platform/file_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/exceptions.h"
#include "platform/file_services.h"
#include "platform/host_file.h"
#include "tests/support/temp_drives.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;
using test::Slurp;
using test::TempDrives;
using test::WriteFile;

TEST(FileStream, CreateWriteReadSeek) {
    TempDrives drives;
    WriteFile("C:\\f.bin", "0123456789");
    EXPECT_EQ(Slurp(drives.Host("C:\\f.bin")), "0123456789");

    TFileStream f("c:\\F.BIN", fmOpenRead | fmShareExclusive);
    EXPECT_EQ(f.Size(), 10);
    EXPECT_EQ(f.Seek(4, SeekOrigin::soCurrent), 4);
    char buf[16] = {};
    // Reads offsets 4 to 6 and leaves the position at 7. The seek below counts from the end
    // instead: 10 - 2 = 8, which leaves two bytes.
    EXPECT_EQ(f.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "456");
    EXPECT_EQ(f.Seek(-2, SeekOrigin::soEnd), 8);
    EXPECT_EQ(f.Read(buf, 16), 2);  // what is left
    EXPECT_EQ(f.Read(buf, 16), 0);  // the end
    // Read and Write report a refusal as a count of 0; they do not throw here, nor after Close
    // below.
    EXPECT_EQ(f.Write("x", 1), 0);  // opened for reading only
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Read(buf, 1), 0);

    WriteFile("C:\\f.bin", "ab");  // fmCreate empties an existing file
    EXPECT_EQ(Slurp(drives.Host("C:\\f.bin")), "ab");
    {
        // Opening for read and write keeps the contents, unlike fmCreate, so "cd" lands after
        // "ab".
        TFileStream rw("C:\\f.bin", fmOpenReadWrite);
        rw.Seek(0, SeekOrigin::soEnd);
        rw.WriteBuffer("cd", 2);
    }
    EXPECT_EQ(Slurp(drives.Host("C:\\f.bin")), "abcd");
}

TEST(FileStream, FailuresRaiseTheClassLibraryErrors) {
    TempDrives drives;
    ASSERT_TRUE(CreateDir("C:\\dir"));
    WriteFile("C:\\ro.txt", "keep");
    ASSERT_TRUE(FileSetAttr("C:\\ro.txt", faReadOnly));

    EXPECT_THROW(TFileStream("C:\\missing.txt", fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream("Q:\\x.txt", fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream("C:\\dir", fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream("C:\\ro.txt", fmOpenWrite), EFOpenError);  // refused even to root
    EXPECT_THROW(TFileStream("C:\\ro.txt", fmCreate), EFCreateError);
    EXPECT_THROW(TFileStream("C:\\nodir\\x.txt", fmCreate), EFCreateError);
    EXPECT_THROW(TFileStream("Q:\\x.txt", fmCreate), EFCreateError);
    EXPECT_THROW(TFileStream("C:\\dir", fmCreate), EFCreateError);
    // The refused fmCreate must not have emptied the file before it failed.
    EXPECT_EQ(Slurp(drives.Host("C:\\ro.txt")), "keep");
    TFileStream ok("C:\\ro.txt", fmOpenRead);  // reading a read-only file is fine

    try {
        TFileStream("C:\\missing.txt", fmOpenRead);
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& e) {
        // The message has to carry the DOS path as the caller gave it.
        EXPECT_NE(std::string(e.what()).find("C:\\missing.txt"), std::string::npos) << e.what();
    }
}

TEST(FileStream, OnlyRegularFilesAreOpenedAndCreateNeverWritesThroughALink) {
    TempDrives drives;
    // The signal's default action ends the whole test program, so the alarm is cancelled at the
    // end of the test.
    alarm(20);  // an open that waits on a FIFO fails here instead of hanging
    const std::string outside = drives.Root() + "/outside.txt";
    std::ofstream(outside) << "precious";
    const std::string c = drives.Root() + "/c/";
    fs::create_symlink(outside, c + "link.txt");
    // Its target does not exist, so a create that followed the link would make nowhere.txt, which
    // is checked for below.
    fs::create_symlink(drives.Root() + "/nowhere.txt", c + "dangling.txt");
    ASSERT_EQ(mkfifo((c + "fifo.dat").c_str(), 0600), 0);

    // Reading follows a link to a file; a FIFO is refused without waiting for a writer.
    EXPECT_EQ(TFileStream("C:\\link.txt", fmOpenRead).Size(), 8);
    EXPECT_THROW(TFileStream("C:\\fifo.dat", fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream("C:\\fifo.dat", fmOpenReadWrite), EFOpenError);
    // Creating replaces whatever stands at the name with a new file of its own.
    for (const char* name : {"C:\\link.txt", "C:\\dangling.txt", "C:\\fifo.dat"}) {
        WriteFile(name, "new");
        const std::string host = drives.Host(name);
        // symlink_status looks at the entry itself. Following the link would report a regular file
        // even if the link were still in place.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(host))) << name;
        EXPECT_EQ(Slurp(host), "new") << name;
    }
    EXPECT_EQ(Slurp(outside), "precious");
    EXPECT_FALSE(fs::exists(drives.Root() + "/nowhere.txt"));
    alarm(0);
}

TEST(FileStream, ShareModesHoldBetweenStreams) {
    TempDrives drives;
    WriteFile("C:\\a.dat", "archive");
    const uint16_t kRead = fmOpenRead, kWrite = fmOpenWrite, kRW = fmOpenReadWrite;
    const uint16_t kExcl = fmShareExclusive, kDenyW = fmShareDenyWrite, kNone = fmShareDenyNone;
    // Sharing is checked both ways. kRead with kDenyW, then kRW, fails because the first stream
    // denies writing. In the opposite order it fails because the second stream denies what the
    // first may already do.
    struct Case {
        uint16_t first, second;
        bool opens;
    } cases[] = {
        {kRead | kExcl, kRead | kExcl, false},  // the archive held open by another program
        {kRead | kNone, kRead | kExcl, false},  // deny-all needs the file to itself
        {kRead | kExcl, kRead | kNone, false},  {kRead | kNone, kRead | kNone, true},
        {kRead | kDenyW, kRead | kDenyW, true}, {kRead | kDenyW, kRW | kNone, false},  // writing is denied
        {kRW | kNone, kRead | kDenyW, false},                                          // someone writes already
        {kWrite | kNone, kWrite | kNone, true}, {kRead | kNone, fmCreate, false},  // create takes the file exclusively
        {fmCreate, kRead | kNone, false},
    };
    for (const Case& c : cases) {
        // Stays open while the second stream is tried under another spelling of the name, so both
        // must resolve to the same file.
        TFileStream first("C:\\a.dat", c.first);
        bool opened = true;
        try {
            TFileStream second("C:\\A.DAT", c.second);
        } catch (const Exception& e) {
            opened = false;
            EXPECT_TRUE(c.second == fmCreate ? dynamic_cast<const EFCreateError*>(&e) != nullptr
                                             : dynamic_cast<const EFOpenError*>(&e) != nullptr);
        }
        EXPECT_EQ(opened, c.opens) << std::hex << c.first << " then " << c.second;
        if (c.first == fmCreate) {
            // The create emptied the file, so its seven bytes are put back for any row that
            // follows.
            first.WriteBuffer("archive", 7);
        } else {
            EXPECT_EQ(first.Size(), 7) << "a refused create emptied the file";
        }
    }
    // Closing releases the file.
    { TFileStream held("C:\\a.dat", kRead | kExcl); }
    // Succeeds only because the exclusive stream in the scope above has already been destroyed.
    TFileStream again("C:\\a.dat", kRead | kExcl);
}

TEST(FileStream, ExclusiveOpenHoldsOffOtherProcesses) {
    TempDrives drives;
    WriteFile("C:\\a.dat", "archive");
    // The child writes to ready once it holds the file, then waits on done until the parent has
    // finished its checks.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(done[1]);  // else the wait for the parent's close below never ends
        int code = 1;
        try {
            TFileStream held("C:\\a.dat", fmOpenRead | fmShareExclusive);
            char c = 1;
            // The read returns 0 when the parent closes its end, and that counts as success. If
            // the open or the write fails, code stays 1.
            if (write(ready[1], &c, 1) == 1 && read(done[0], &c, 1) >= 0) code = 0;
        } catch (...) {}
        // Leaves without running the destructors of objects copied by the fork, such as drives,
        // whose cleanup belongs to the parent.
        _exit(code);
    }
    char c = 0;
    // Blocks until the child has the file open; without this wait, the open below could come first
    // and succeed.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_THROW(TFileStream("C:\\a.dat", fmOpenRead | fmShareExclusive), EFOpenError);
    EXPECT_FALSE(DeleteFile("C:\\a.dat"));
    // Closes the last write end of done, so the child's read returns and it gives up the file.
    close(done[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    TFileStream now("C:\\a.dat", fmOpenRead | fmShareExclusive);  // the child's end freed it
    for (int fd : {ready[0], ready[1], done[0]}) close(fd);
}

TEST(FileStream, DateThroughTheOpenHandle) {
    TempDrives drives;
    // DOS date/time 1996-02-29 23:59:58: date (16 << 9 | 2 << 5 | 29), time (23 << 11 | 59 << 5 | 29).
    const uint32_t leapDay = (((16u << 9) | (2u << 5) | 29u) << 16) | ((23u << 11) | (59u << 5) | 29u);
    {
        TFileStream f("C:\\d.txt", fmCreate);
        f.WriteBuffer("x", 1);
        // Set after the write, because writing later would move the file's modification time
        // again.
        EXPECT_TRUE(f.SetDosDateTime(leapDay));
        // Adding 1 << 16 raises only the day field, from 29 to 30.
        EXPECT_FALSE(f.SetDosDateTime(leapDay + (1u << 16)));  // February 30th
    }
    EXPECT_EQ(FileGetDate("C:\\d.txt"), leapDay);  // closing keeps it
}

TEST(FileStream, HandleStreamReadsWholeCountsFromAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    THandleStream in(fds[0]);
    THandleStream out(fds[1]);
    out.WriteBuffer("hello", 5);
    // A pipe has no file offset, so the position is the number of bytes passed through the stream.
    EXPECT_EQ(out.Position(), 5);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The rest comes later, in a write of its own.
        usleep(20000);
        _exit(write(fds[1], " world", 6) == 6 ? 0 : 1);
    }
    close(fds[1]);
    char buf[11];
    // "hello" is already in the pipe, while the other six bytes come after the child's delay.
    // ReadBuffer therefore has to go on past a short read of 5 to reach 11.
    in.ReadBuffer(buf, 11);
    EXPECT_EQ(std::string(buf, 11), "hello world");
    EXPECT_EQ(in.Position(), 11);
    // A pipe cannot seek, and the stream reports that as -1 without throwing.
    EXPECT_EQ(in.Seek(3, SeekOrigin::soBeginning), -1);
    waitpid(child, nullptr, 0);
    close(fds[0]);
}

// A host file on a pipe (a FIFO given as an output) tells the bytes it moved as its position,
// as the handle stream does.
TEST(FileStream, HostFileOnAPipeTellsItsPosition) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    THostFile in(fds[0], "in");
    THostFile out(fds[1], "out");
    out.WriteBuffer("hello", 5);
    EXPECT_EQ(out.Position(), 5);
    EXPECT_TRUE(out.Close());
    char buf[4];
    in.ReadBuffer(buf, 4);
    EXPECT_EQ(in.Position(), 4);
    EXPECT_EQ(in.Seek(0, SeekOrigin::soBeginning), -1);
}

}  // namespace
}  // namespace presetup
