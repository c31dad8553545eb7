// Bad archives, one row each: what the expansion raises (class and exact message) and which
// files stand on the drive afterwards. Every row starts from a fresh drive C: with the target
// C:\out\; most archives put a good entry first, to show that what was written before stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "platform/file_services.h"
#include "platform/stream.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/lh5_stream.h"
#include "tests/support/temp_drives.h"
#include "tests/support/text_bytes.h"

namespace presetup {
namespace {

using test::Cat;
using test::Packed;
using test::RawEntry;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A table of archives drives one test: Rows builds each archive from RawEntry values and states
// its outcome, and the test expands it with a new TArkive, has Expand turn the exception into a
// Raised value, and compares that, the message and the files left on the drive. Rows share nothing
// while they run, so they can be added or moved freely. A further exception class needs both a
// value in Raised and a branch in Expand; without them Expand rethrows, and the rows after it are
// not run.
constexpr int32_t kKey = 0x1234567;

Bytes Text(const std::string& s) { return {s.begin(), s.end()}; }

RawEntry Good() { return test::Stored("good.txt", "hello"); }

// An LH5 entry whose first block head is damaged by fill.
RawEntry Lh5Head(const std::function<void(test::BitWriter&)>& fill, int32_t lock = 0) {
    test::BitWriter out;
    // An LH5 block opens with a 16-bit count of its tokens, and the code tables that fill writes
    // come right after it.
    out.Put(1, 16);  // one token
    fill(out);
    RawEntry e;
    e.name = "table.bin";
    e.data = out.Finish();
    // The header promises one byte of value 0x41, in keeping with the single token, so that the
    // table is the only thing wrong with the entry.
    e.originalSize = 1;
    e.checksum = 0x41;
    e.method = kMethodLH5;
    // The lock is only marked in the header; unlike Packed, this helper does not scramble the
    // data.
    e.lock = lock;
    return e;
}

Bytes Cut(Bytes b, size_t size) {
    // A size above the present one would append zero bytes instead of cutting, so callers must
    // stay within the length.
    b.resize(size);
    return b;
}

// The archive of {Good(), e}, cut after `keep` bytes of e's header and name.
Bytes CutEntry(const RawEntry& e, size_t keep) {
    const Bytes whole = test::ArchiveBytes({Good(), e});
    // With keep at 0 the archive ends right behind the good entry. The archive header was written
    // for both entries before the cut, so it knows nothing of the loss.
    return Cut(whole, kArchiveHeaderSize + test::EntryBytes(Good()).size() + keep);
}

// The test compares these as integers, so a failure prints positions: 0 is Nothing, 4 is
// InvalidKey, 9 is DiskSpace.
enum class Raised {
    Nothing,
    InvalidHeader,
    ArchiveType,
    UnknownMethod,
    InvalidKey,
    BadChecksum,
    BadTable,
    FCreate,
    Read,
    DiskSpace
};

// Rows are filled by position up to files, and the members after it are set by name where a row
// needs them. A new member therefore belongs at the end, with a default.
struct Row {
    // Only the pointer is kept, so it has to be a string literal or something else that outlives
    // the table. Several rows may share one text.
    const char* what;
    Bytes archive;
    Raised raised = Raised::Nothing;
    std::string message;          // exact; a trailing '*' matches any rest
    // Paths are relative to the drive and use forward slashes, as FilesBelow returns them. Folders
    // are not listed, so an empty one left behind goes unnoticed.
    std::set<std::string> files;  // what stands below C:\ afterwards
    int32_t key = 0;
    bool exceptionOnFileError = false;
    int64_t freeSpace = -1;  // >= 0: pin drive C:'s free space and check it
};

const std::string kNoHeader = "Can't recognize compressed file header";
const std::string kLocked = "File locked -- valid key required";
const std::string kBadSum = "Bad checksum during expansion -- data may be invalid";
const std::string kBadTable = "Bad decode table in archive!";

std::vector<Row> Rows() {
    std::vector<Row> rows;
    const Bytes good = test::ArchiveBytes({Good()});
    const Bytes data = Text("The quick brown fox jumps over the lazy dog, again and again and again.");

    // Archive header.
    rows.push_back({"empty stream", {}, Raised::Nothing, "", {}});
    rows.push_back({"archive header cut at 20 bytes", Cut(good, 20), Raised::Nothing, "", {}});
    {
        Bytes b = good;
        b[4] = 0x1B;
        rows.push_back({"wrong magic", b, Raised::InvalidHeader, kNoHeader, {}});
        b = good;
        b[12] = 0;
        rows.push_back({"archive type 0", b, Raised::ArchiveType, "Archive type must be caMulti", {}});
        b = good;
        b[5] = 'X', b[6] = 'Y', b[7] = 'Z';
        rows.push_back(
            {"unknown method id", b, Raised::UnknownMethod, "Unrecognized compression method: \"XYZ\" in header", {}});
        b = good;
        b[5] = 'l', b[6] = 'z', b[7] = 'h';
        rows.push_back({"method id in lower case",
                        b,
                        Raised::UnknownMethod,
                        "Unrecognized compression method: \"lzh\" in header",
                        {}});
    }

    // Entry headers and names that end early end the entries without an error.
    RawEntry second = Good();
    second.name = "second.txt";
    for (size_t keep : {0, 1, 2, 6, 8, 12, 16, 17, 21, 24, 25, 27})
        rows.push_back(
            {"entry cut inside its header or name", CutEntry(second, keep), Raised::Nothing, "", {"out/good.txt"}});
    rows.push_back({"24 bytes after the last entry", Cat(good, Bytes(24, 0)), Raised::Nothing, "", {"out/good.txt"}});
    // Once the total is met nothing more is read, not even a header that would be refused.
    rows.push_back(
        {"a damaged header after the total", Cat(good, Bytes(40, 0xFF)), Raised::Nothing, "", {"out/good.txt"}});

    // Whatever an entry's method read of its data, the next header follows all of it.
    RawEntry odd = Good();
    odd.name = "odd.bin";
    odd.data = Bytes(300, 0xFF);  // read as a header it would hold a name of 65535 bytes
    odd.method = kMethodCUS;
    odd.originalSize = 0;
    odd.checksum = 0;  // nothing is run: an empty file with a sum of 0
    RawEntry after = Good();
    after.name = "after.txt";
    rows.push_back({"data of a custom method without its handler",
                    test::ArchiveBytes({Good(), odd, after}),
                    Raised::Nothing,
                    "",
                    {"out/good.txt", "out/odd.bin", "out/after.txt"}});
    // A number no codec has is damage, even where the header's sum would pass for nothing
    // expanded: the entry is never an empty file reported as written.
    for (const int32_t originalSize : {0, 300}) {
        RawEntry unknown = odd;
        unknown.method = 9;
        unknown.originalSize = originalSize;
        rows.push_back({"a method number no codec has",
                        test::ArchiveBytes({Good(), unknown, after}),
                        Raised::UnknownMethod,
                        "Unrecognized compression method: \"#9\" in header",
                        {"out/good.txt", "out/odd.bin"}});
    }

    // Names.
    for (int length : {256, 0xFFFF}) {
        RawEntry e = Good();
        e.name = std::string(300, 'n');
        e.nameLength = length;
        rows.push_back({"name length above 255",
                        test::ArchiveBytes({Good(), e}),
                        Raised::InvalidHeader,
                        "Bad entry header at byte 59: its name length " + std::to_string(length) +
                            " is more than the 255 a name can have",
                        {"out/good.txt"}});
    }
    for (const char* name : {"..\\evil.txt", "a\\..\\..\\evil.txt", "..", "D:\\evil.txt", "C:evil.txt", "a/evil.txt",
                             "evil\x01.txt", "evil\t.txt", "a\\\x7f\\..\\..\\evil.txt"}) {
        RawEntry bad = Good();
        bad.name = name;
        RawEntry after = Good();
        after.name = "after.txt";
        const Bytes archive = test::ArchiveBytes({Good(), bad, after});
        rows.push_back({"unsafe name skipped", archive, Raised::Nothing, "", {"out/good.txt", "out/after.txt"}});
        Row raise{"unsafe name refused",
                  archive,
                  Raised::FCreate,
                  "Cannot create file C:\\out\\" + std::string(name) + "*",
                  {"out/good.txt"}};
        raise.exceptionOnFileError = true;
        rows.push_back(raise);
    }

    // Paths the format cannot hold are not cut to a name of another entry: C:\out\ and a
    // name of 249 characters make 256.
    {
        RawEntry first = Good();
        first.name = std::string(249, 'n');
        RawEntry second = first;
        second.name += "2";
        second.data = Text("other");
        RawEntry after = Good();
        after.name = "after.txt";
        const Bytes archive = test::ArchiveBytes({first, second, after});
        rows.push_back({"path longer than 255 characters skipped", archive, Raised::Nothing, "", {"out/after.txt"}});
        Row raise{"path longer than 255 characters refused",
                  archive,
                  Raised::FCreate,
                  "Cannot create file C:\\out\\" + first.name + " (path longer than 255 characters)",
                  {}};
        raise.exceptionOnFileError = true;
        rows.push_back(raise);
        first.name.pop_back();  // 255 exactly
        rows.push_back(
            {"path of 255 characters", test::ArchiveBytes({first}), Raised::Nothing, "", {"out/" + first.name}});
    }

    // Device names take a file's data on Windows, wherever the folder; elsewhere they are names.
    for (const char* name : {"NUL", "con.txt", "sub\\COM1", "Lpt9.log", "aux.c"}) {
        RawEntry device = Good();
        device.name = name;
        RawEntry after = Good();
        after.name = "after.txt";
#ifdef _WIN32
        const std::set<std::string> files{"out/after.txt"};
#else
        std::string written = "out/" + std::string(name);
        std::replace(written.begin(), written.end(), '\\', '/');
        const std::set<std::string> files{"out/after.txt", written};
#endif
        rows.push_back({"device name", test::ArchiveBytes({device, after}), Raised::Nothing, "", files});
    }

    // Sizes.
    {
        RawEntry e = Good();
        e.name = "long.txt";
        e.compressedSize = 1000;  // 5 bytes follow
        rows.push_back({"stored data beyond the end",
                        test::ArchiveBytes({Good(), e}),
                        Raised::Read,
                        "Stream read error",
                        {"out/good.txt", "out/long.txt"}});
        // A codec's input just ends where the file does: whole data still expand, cut data fail
        // the checksum.
        RawEntry p = Packed("long.txt", data, kMethodLZH);
        p.compressedSize = static_cast<int32_t>(p.data.size()) + 1000;
        rows.push_back({"compressed size beyond the end, data whole",
                        test::ArchiveBytes({Good(), p}),
                        Raised::Nothing,
                        "",
                        {"out/good.txt", "out/long.txt"}});
        p.data.resize(p.data.size() / 2);
        rows.push_back({"compressed size beyond the end, data cut",
                        test::ArchiveBytes({Good(), p}),
                        Raised::BadChecksum,
                        kBadSum,
                        {"out/good.txt", "out/long.txt"}});

        RawEntry negative = Good();
        negative.name = "negative.txt";
        negative.data = {};
        negative.compressedSize = -5;  // consumed as 0: the next header follows the name
        RawEntry after = Good();
        after.name = "after.txt";
        rows.push_back({"negative compressed size",
                        test::ArchiveBytes({negative, after}),
                        Raised::Nothing,
                        "",
                        {"out/negative.txt", "out/after.txt"}});
        // Negative sizes would keep the entries' sum below any total, so that a few bytes of
        // headers could add 2 GB each without end: such a header is damaged.
        RawEntry negOriginal = Packed("neg.txt", data, kMethodLZH);
        negOriginal.originalSize = -2;
        rows.push_back({"negative original size",
                        test::ArchiveBytes({Good(), negOriginal}, "LZH", 100),
                        Raised::InvalidHeader,
                        "Bad entry header at byte 59: its original size -2 is negative",
                        {"out/good.txt"}});
        RawEntry bomb = Packed("bomb.bin", Text("x"), kMethodLZH);
        bomb.originalSize = 0x7FFFFFFF;
        bomb.checksum = 0;
        RawEntry back = bomb;
        back.originalSize = INT32_MIN + 1;  // brings the sum back below the total
        rows.push_back({"a negative size after a huge one",
                        test::ArchiveBytes({back, bomb}, "LZH", 0x7FFFFFFF),
                        Raised::InvalidHeader,
                        "Bad entry header at byte 21: its original size -2147483647 is negative",
                        {}});

        for (int method : {kMethodLZH, kMethodLH5}) {
            RawEntry huge = Packed("huge.bin", Text("x"), method);
            huge.originalSize = 0x7FFFFFFF;  // the format would fill 2 GB from a few bytes
            Row r{"original size 2^31-1, space checked",
                  test::ArchiveBytes({Good(), huge}, "LZH", 0x7FFFFFFF),
                  Raised::DiskSpace,
                  "Not enough disk space to expand C:\\out\\huge.bin",
                  {"out/good.txt"}};
            r.freeSpace = 1 << 20;
            rows.push_back(r);
        }
        RawEntry hugeRle = Packed("huge.bin", Text("xyz"), kMethodRLE);
        hugeRle.originalSize = 0x7FFFFFFF;  // RLE ends with its input
        rows.push_back({"original size 2^31-1, RLE",
                        test::ArchiveBytes({Good(), hugeRle}, "LZH", 0x7FFFFFFF),
                        Raised::Nothing,
                        "",
                        {"out/good.txt", "out/huge.bin"}});
        RawEntry hugeStored = Good();
        hugeStored.name = "huge.bin";
        hugeStored.originalSize = 0x7FFFFFFF;  // stored: the compressed size rules, the sum is not checked
        rows.push_back({"original size 2^31-1, stored",
                        test::ArchiveBytes({Good(), hugeStored}, "LZH", 0x7FFFFFFF),
                        Raised::Nothing,
                        "",
                        {"out/good.txt", "out/huge.bin"}});
    }

    // Keys: the current file is deleted.
    rows.push_back({"locked without a key",
                    test::ArchiveBytes({Good(), Packed("locked.txt", data, kMethodLZH, 1)}),
                    Raised::InvalidKey,
                    kLocked,
                    {"out/good.txt"}});
    for (int method : {kMethodRLE, kMethodLZH, kMethodLH5}) {
        Row r{"scrambled with another key",
              test::ArchiveBytes({Good(), Packed("locked.txt", data, method, 2, kKey + 1)}),
              Raised::InvalidKey,
              kLocked,
              {"out/good.txt"}};
        r.key = kKey;
        rows.push_back(r);
    }
    {
        Row r{"locked, right key",
              test::ArchiveBytes({Good(), Packed("locked.txt", data, kMethodLH5, 2, kKey)}),
              Raised::Nothing,
              "",
              {"out/good.txt", "out/locked.txt"}};
        r.key = kKey;
        rows.push_back(r);
    }

    // LH5 tables: the current file stays (closed, not dated); locked, the error is the key's.
    using test::BitWriter;
    const auto pre = test::FlatPreLengths();
    const auto sym = test::FlatSymbolLengths();
    const auto dist = test::FlatDistanceLengths();
    auto longer = [](std::vector<uint8_t> v) {
        v[0]++;
        return v;
    };
    const std::vector<std::pair<const char*, std::function<void(BitWriter&)>>> tables{
        {"pre-code incomplete", [&](BitWriter& o) { test::PutSmallList(o, longer(pre), 5, 3); }},
        {"symbol code incomplete",
         [&](BitWriter& o) {
             test::PutSmallList(o, pre, 5, 3);
             test::PutSymbolList(o, longer(sym), pre);
         }},
        {"distance code incomplete",
         [&](BitWriter& o) {
             test::PutSmallList(o, pre, 5, 3);
             test::PutSymbolList(o, sym, pre);
             test::PutSmallList(o, longer(dist), 4, 0);
         }},
        {"escaped length 17",
         [](BitWriter& o) {
             o.Put(19, 5);
             o.Put(7, 3);
             o.Put(0x3FF, 10);
             o.Put(0, 1);
         }},
        {"symbol count 511",
         [&](BitWriter& o) {
             test::PutSmallList(o, pre, 5, 3);
             o.Put(511, 9);
         }},
        {"single-code symbol 510",
         [](BitWriter& o) {
             test::PutSingle(o, 5, 0);
             test::PutSingle(o, 9, 510);
         }},
    };
    for (const auto& [what, fill] : tables) {
        rows.push_back({what,
                        test::ArchiveBytes({Good(), Lh5Head(fill)}),
                        Raised::BadTable,
                        kBadTable,
                        {"out/good.txt", "out/table.bin"}});
        Row locked{what, test::ArchiveBytes({Good(), Lh5Head(fill, 1)}), Raised::InvalidKey, kLocked, {"out/good.txt"}};
        locked.key = kKey;
        rows.push_back(locked);
    }
    return rows;
}

// The message is written only when something is raised. The caller passes an empty string, so an
// expansion without error is compared with an empty message.
Raised Expand(TArkive& c, TStream& archive, std::string& message) {
    try {
        c.ExpandFromStream(archive, nullptr);
        return Raised::Nothing;
    } catch (const Exception& e) {
        message = e.what();
        // The first cast that fits decides, so a class derived from another one in this list has
        // to be tested before its base.
        if (dynamic_cast<const EInvalidHeader*>(&e)) return Raised::InvalidHeader;
        if (dynamic_cast<const EInvalidHeaderArchiveType*>(&e)) return Raised::ArchiveType;
        if (dynamic_cast<const EUnrecognizedCompressionMethod*>(&e)) return Raised::UnknownMethod;
        if (dynamic_cast<const EInvalidKey*>(&e)) return Raised::InvalidKey;
        if (dynamic_cast<const EBadChecksum*>(&e)) return Raised::BadChecksum;
        if (dynamic_cast<const ELZHBadDecodeTable*>(&e)) return Raised::BadTable;
        if (dynamic_cast<const EFCreateError*>(&e)) return Raised::FCreate;
        if (dynamic_cast<const EReadError*>(&e)) return Raised::Read;
        if (dynamic_cast<const EInsufficientDiskSpace*>(&e)) return Raised::DiskSpace;
        // This passes on the original object with its own type, so that an exception not listed
        // here is reported by the test framework and not mistaken for one of the rows' outcomes.
        throw;
    }
}

std::set<std::string> FilesBelow(const std::string& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).generic_string());
    return files;
}

TEST(BadInput, EachRowEndsAsItSays) {
    for (const Row& row : Rows()) {
        // Puts the row's description into each failure below, which would otherwise name only the
        // line in this loop.
        SCOPED_TRACE(row.what);
        test::TempDrives drives;
        if (row.freeSpace >= 0) {
            const int64_t free = row.freeSpace;
            // Drives are numbered from 1 for A:, so 3 is C:, and 0 means the current drive. Other
            // drives answer -1.
            SetDiskFreeProbe([free](int drive) { return drive == 3 || drive == 0 ? free : -1; });
        }
        TArkive c;
        c.SetTargetPath("C:\\out\\");
        c.MakeDirectories = true;
        c.Key = row.key;
        c.ExceptionOnFileError = row.exceptionOnFileError;
        // The check is on only where the row pins the free space. Otherwise the rows with a false
        // size of 2 GB would depend on the disk of the machine that runs the test.
        c.CheckSpaceBeforeExpand = row.freeSpace >= 0;
        TMemoryStream archive(row.archive);
        std::string message;
        const Raised raised = Expand(c, archive, message);
        // The probe is set through a free function and not on c, so it would outlast this row. An
        // empty one ends the pinning before the next row starts.
        SetDiskFreeProbe({});

        EXPECT_EQ(static_cast<int>(raised), static_cast<int>(row.raised)) << message;
        // The test for empty comes first because back() must not be called on an empty string.
        // With a star, both texts are compared up to the star's place; a message shorter than that
        // stays whole and fails.
        if (!row.message.empty() && row.message.back() == '*') {
            EXPECT_EQ(message.substr(0, row.message.size() - 1), row.message.substr(0, row.message.size() - 1));
        } else {
            EXPECT_EQ(message, row.message);
        }
        // The sets are compared as a whole, so a file too many fails the row just as a missing one
        // does.
        EXPECT_EQ(FilesBelow(drives.Host("C:\\")), row.files);
    }
}

}  // namespace
}  // namespace presetup
