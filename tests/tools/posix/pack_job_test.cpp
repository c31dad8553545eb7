// The pack job: the checks before anything is written, the safe form of names, the order of
// entries, files that change while packed, and the same bytes from any number of workers.
#include "tools/pack_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "codecs/codec_table.h"
#include "platform/stream.h"
#include "tests/shared/corpus.h"
#include "tests/support/arkive_cli.h"
#include "tests/support/test_files.h"
#include "tools/options.h"

namespace presetup::cli {
namespace {

namespace fs = std::filesystem;
using test::Slurp;
using test::Write;

// Only the method differs from the default settings, so each test sets Key, Lock, Best or Jobs on
// the returned copy when it needs them.
TPackSettings Quiet(int method = kMethodLZH) {
    TPackSettings s;
    s.Method = method;
    s.Progress = false;
    return s;
}

// The braces pick the iterator-range constructor, since iterators cannot become chars. The length
// comes from the range, so zero bytes inside the data are kept.
std::string Bytes(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

// Every entry of an archive in memory: its name and expanded data, in archive order.
std::vector<std::pair<std::string, std::string>> Expand(const std::vector<uint8_t>& bytes, int32_t key) {
    TMemoryStream archive(bytes);
    TArkive c;
    // Has to equal the Key the archive was packed with, or locked entries would not come back as
    // their source data.
    c.Key = key;
    TArchiveHeader header;
    std::string id;
    c.ReadArchiveHeader(archive, header, id);
    std::vector<std::pair<std::string, std::string>> entries;
    TEntryHeader e;
    std::string name;
    // The header gives a total of expanded bytes, not a count of entries, so the loop ends once
    // the sizes read add up to it. Sizes 0, 5 and 3 with a total of 8 give 0, 5, 8 and stop. An
    // empty entry after the last byte of data would never be read, which is why empty entries have
    // to come first.
    for (int64_t total = 0; total < header.TotalSize && c.ReadEntryHeader(archive, e, name); total += e.OriginalSize) {
        TMemoryStream data;
        // Reads on from where the entry header ended and leaves the stream at the next header, so
        // the two calls must alternate.
        c.ExpandEntry(data, archive, e.CompressedSize, e.OriginalSize, e.Checksum, e.Method, id, e.Lock);
        entries.emplace_back(name, Bytes(data.Bytes()));
    }
    return entries;
}

// Takes a finished plan, so a test can pack one plan several times or alter a source file between
// planning and writing.
std::vector<uint8_t> Packed(const TPackPlan& plan, const TPackSettings& settings) {
    TMemoryStream out;
    WritePackedArchive(plan, settings, out);
    return out.Bytes();
}

TEST(PackJob, AnyNumberOfWorkersWritesTheSameBytes) {
    test::TempDir tmp;
    const std::string d = tmp.path();
    std::vector<TPackSource> sources;
    auto add = [&](const std::string& name, const std::string& content) {
        Write(d + "/" + name, content);
        sources.push_back({d + "/" + name, name});
    };
    // Each kind gets its own size, for instance 190000 bytes for a kind whose value is 2. All of
    // them exceed the EntryMemory of 40000 set below.
    for (const corpus::Kind kind : corpus::AllKinds)
        add(std::string("tree/") + corpus::Name(kind),
            Bytes(corpus::Make(kind, 150000 + 20000 * static_cast<int>(kind))));
    add("tree/one", "1");
    // The empty files are added between and after files with data, so finding them at the front
    // later proves that planning moved them.
    add("tree/empty", "");
    add("tree/sub/text", Bytes(corpus::Make(corpus::Kind::Text, 3000, 9)));
    add("tree/sub/empty", "");
    struct Variant {
        std::string method;
        bool best;
    };
    std::vector<Variant> variants;
    for (const std::string& method : test::AvailableMethods()) variants.push_back({method, false});
    // The best variant is tried only where the LH5 codec has a CompressBest function.
    if (CodecFor(kMethodLH5).CompressBest) variants.push_back({"LH5", true});
    for (const auto& [method, best] : variants) {
        SCOPED_TRACE(method + (best ? " --best" : ""));
        TPackSettings settings = Quiet(ParseMethod(method, TMethodUse::Entry));
        settings.Best = best;
        settings.Key = 0x1234567;
        // Lock 2 on stored data is refused as a usage error, so NON is tested with lock 1.
        settings.Lock = method == "NON" ? 1 : 2;
        settings.EntryMemory = 40000;  // most entries pass through a temporary file
        // One plan serves all worker counts, so Jobs is the only thing that differs between the
        // archives compared.
        const TPackPlan plan = PlanPack(sources, settings, d + "/out.qar");
        settings.Jobs = 1;
        const std::vector<uint8_t> one = Packed(plan, settings);
        for (const int jobs : {2, 3, 16}) {
            settings.Jobs = jobs;
            // Compared inside EXPECT_TRUE so that a mismatch does not print two whole archives.
            EXPECT_TRUE(Packed(plan, settings) == one) << jobs << " workers";
        }
        // Every entry comes back, the empty ones first.
        const auto entries = Expand(one, settings.Key);
        ASSERT_EQ(entries.size(), sources.size());
        EXPECT_EQ(entries[0].first, "tree\\empty");
        EXPECT_EQ(entries[1].first, "tree\\sub\\empty");
        for (const auto& [name, data] : entries) {
            std::string host = name;
            // Stored names separate folders with a backslash; the source files on this host are
            // found with a slash.
            std::replace(host.begin(), host.end(), '\\', '/');
            EXPECT_TRUE(data == Slurp(d + "/" + host)) << name;
        }
    }
}

TEST(PackJob, NamesAreStoredInASafeFormOrRefused) {
    test::TempDir tmp;
    const std::string file = tmp.File("f");
    Write(file, "x");
    struct Case {
        std::string name;
        std::string stored;  // empty: refused with the reason
        std::string reason;
    };
    // The accented name goes in as UTF-8 (C3 A9) and is stored as the single Windows-1252 byte E9,
    // while the snowman has no such byte. The name of 256 letters is one over the limit, and "./"
    // has nothing left once its "." component is dropped.
    const std::vector<Case> cases = {
        {"a/b.txt", "a\\b.txt", ""},
        {"./a//b/./c", "a\\b\\c", ""},
        {"/abs/path.txt", "abs\\path.txt", ""},
        {"caf\xC3\xA9.txt", "caf\xE9.txt", ""},
        {"../up.txt", "", "\"..\" component"},
        {"a/../b", "", "\"..\" component"},
        {"line\nbreak", "", "control character"},
        {"esc\033[31m", "", "control character"},
        {"c:x", "", "colon"},
        {"back\\slash", "", "backslash"},
        {"snow\xE2\x98\x83", "", "Windows-1252"},
        {std::string(256, 'n'), "", "255 bytes"},
        {"./", "", "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored.empty()) {
            try {
                PlanPack({{file, c.name}}, Quiet(), "");
                ADD_FAILURE() << "not refused";
            } catch (const Exception& e) {
                EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
                // Holds for the name with a line break too, so the message cannot repeat that name
                // raw.
                EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "one line";
            }
        } else {
            EXPECT_EQ(PlanPack({{file, c.name}}, Quiet(), "").Entries.at(0).Name, c.stored);
        }
    }
}

TEST(PackJob, InputsAreCheckedBeforeAnythingIsWritten) {
    test::TempDir tmp;
    const std::string d = tmp.path();
    Write(d + "/a", "12345");
    Write(d + "/b", "123");
    Write(d + "/e", "");
    // Empty entries first, the others in the order given; the total is their sum.
    const TPackPlan plan = PlanPack({{d + "/a", "a"}, {d + "/e", "e"}, {d + "/b", "b"}}, Quiet(), "");
    ASSERT_EQ(plan.Entries.size(), 3u);
    EXPECT_EQ(plan.Entries[0].Name, "e");
    EXPECT_EQ(plan.Entries[1].Name, "a");
    // 0 + 5 + 3 bytes.
    EXPECT_EQ(plan.Total, 8);
    // The archive being made is skipped; nothing else left is an error.
    EXPECT_EQ(PlanPack({{d + "/a", "a"}, {d + "/b", "b"}}, Quiet(), d + "/b").Entries.size(), 1u);
    EXPECT_THROW(PlanPack({{d + "/b", "b"}}, Quiet(), d + "/b"), Exception);

    // Sizes the format cannot hold, without writing them: sparse files.
    const int64_t big = 1200 * 1000 * 1000;
    for (const char* f : {"/big1", "/big2"}) {
        Write(d + f, "");
        fs::resize_file(d + f, static_cast<uintmax_t>(big));
    }
    Write(d + "/huge", "");
    // Exactly 2^31, one more than a signed 32-bit size can hold. The shift is done in uintmax_t
    // because it would overflow an int.
    fs::resize_file(d + "/huge", uintmax_t{1} << 31);
    // Opening a FIFO for reading can block until a writer appears, so it has to be refused by its
    // type.
    mkfifo((d + "/fifo").c_str(), 0600);
    struct Case {
        std::vector<TPackSource> sources;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{{d + "/big1", "1"}, {d + "/big2", "2"}}, "Archive too large"},
        {{{d + "/huge", "h"}}, "larger than 2 GB"},
        {{{d + "/missing", "m"}}, "No such file"},
        {{{d + "/fifo", "f"}}, "not a regular file"},
        {{{"/dev/zero", "z"}}, "not a regular file"},
        {{{d, "dir"}}, "not a regular file"},
    };
    for (const Case& c : cases) {
        try {
            PlanPack(c.sources, Quiet(), "");
            ADD_FAILURE() << c.message << ": not refused";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }

    // Settings that cannot work are usage errors.
    TPackSettings noKey = Quiet();
    noKey.Lock = 1;
    EXPECT_THROW(PlanPack({{d + "/a", "a"}}, noKey, ""), EUsageError);
    TPackSettings storedLock2 = Quiet(kMethodNON);
    // With a key present, the refusal can only come from combining lock 2 with NON.
    storedLock2.Key = 7;
    storedLock2.Lock = 2;
    EXPECT_THROW(PlanPack({{d + "/a", "a"}}, storedLock2, ""), EUsageError);
}

TEST(PackJob, AFileThatChangesSizeFailsNamingIt) {
    test::TempDir tmp;
    const std::string f = tmp.File("moving");
    // The plan is made at 200 bytes; the file then shrinks to 100 or grows to 300, so both
    // directions are covered.
    for (const std::string& now : {std::string(100, 'a'), std::string(300, 'a')}) {
        Write(f, std::string(200, 'a'));
        const TPackPlan plan = PlanPack({{f, "moving"}}, Quiet(), "");
        // Has to come after PlanPack, which records the size, and before Packed, which finds the
        // difference.
        Write(f, now);
        try {
            Packed(plan, Quiet());
            ADD_FAILURE() << "not refused";
        } catch (const Exception& e) {
            // Looks for the host path, not just the name stored in the archive.
            EXPECT_NE(std::string(e.what()).find(f), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("changed while it was packed"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace presetup::cli
