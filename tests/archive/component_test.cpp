// TArkive's properties, method lookup and the two header formats.
#include <gtest/gtest.h>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "platform/stream.h"
#include "tests/support/archive_bytes.h"

namespace presetup {
namespace {

using test::ArchiveHeaderBytes;

TEST(Component, ArkiveFreshInstanceHasEveryFieldZero) {
    TArkive c;
    EXPECT_EQ(c.TargetPath(), "");
    EXPECT_FALSE(c.MakeDirectories);
    EXPECT_FALSE(c.ExceptionOnFileError);
    EXPECT_FALSE(c.CheckSpaceBeforeExpand);
    EXPECT_EQ(c.Key, 0);
    EXPECT_EQ(c.CompressMargin, 0);
    EXPECT_EQ(c.ElapsedTime, 0);
    // An empty std::function tests as false, so one handler set by default would fail the whole
    // expression.
    EXPECT_FALSE(c.OnShowProgress || c.OnCheckFile || c.OnExpand || c.OnRecognize || c.OnCompress);
}

TEST(Component, ArkiveSetTargetPathAppendsOneBackslash) {
    TArkive c;
    // An empty path must stay empty: a backslash added to it would turn "no path" into the root of
    // the current drive. A path that already ends in a backslash gets no second one.
    for (const auto& [in, out] : {std::pair{"c:\\temp", "c:\\temp\\"}, std::pair{"c:\\temp\\", "c:\\temp\\"},
                                  std::pair{"", ""}, std::pair{"x", "x\\"}}) {
        c.SetTargetPath(in);
        EXPECT_EQ(c.TargetPath(), out) << in;
    }
}

TEST(Component, ArkiveLookupMethodIsExactThenAsksOnRecognize) {
    TArkive c;
    EXPECT_EQ(c.LookupMethod("NON"), 0);
    EXPECT_EQ(c.LookupMethod("RLE"), 1);
    EXPECT_EQ(c.LookupMethod("LZH"), 2);
    EXPECT_EQ(c.LookupMethod("CUS"), 3);
    EXPECT_EQ(c.LookupMethod("LH5"), 4);
    // Caught by hand because the message matters too: it must quote the id exactly as it was
    // given. No OnRecognize handler is set yet, so nothing else can accept the id.
    try {
        c.LookupMethod("lzh");
        FAIL() << "lower-case id accepted";
    } catch (const EUnrecognizedCompressionMethod& e) {
        EXPECT_STREQ(e.what(), "Unrecognized compression method: \"lzh\" in header");
    }
    std::string asked;
    c.OnRecognize = [&](const std::string& id, bool& recognized) {
        asked = id;
        recognized = id == "ZIP";
    };
    // An id the handler accepts gets 3, the same number as "CUS", so its entries go the custom
    // way. Ids the handler turns down still throw, as "lzh" does below.
    EXPECT_EQ(c.LookupMethod("ZIP"), 3);
    EXPECT_EQ(asked, "ZIP");
    EXPECT_THROW(c.LookupMethod("lzh"), EUnrecognizedCompressionMethod);
}

TEST(Component, ArkiveMakeArchiveHeaderMarksPositiveKeysOnly) {
    // The mark is 2 for a positive key. Zero and negative keys both leave it 0, so -5 gives the
    // same header as no key.
    for (const auto& [key, mark] : {std::pair{0, 0}, std::pair{-5, 0}, std::pair{77, 2}}) {
        TArkive c;
        c.Key = key;
        TArchiveHeader h;
        c.MakeArchiveHeader(h, "LZH", caMulti, 1606273);
        const auto bytes = h.Encode();
        // The 21 bytes are 5 of magic, 3 of id, 4 of total size, 1 of archive type, 4 reserved and
        // 4 that hold the mark. Numbers are stored low byte first: 1,606,273 is 0x00188281 and
        // becomes 81 82 18 00.
        std::vector<uint8_t> want = {0x51,
                                     0x45,
                                     0x4C,
                                     0x54,
                                     0x1A,  // magic
                                     0x4C,
                                     0x5A,
                                     0x48,  // "LZH"
                                     0x81,
                                     0x82,
                                     0x18,
                                     0x00,  // 1,606,273
                                     0x01,  // caMulti
                                     0x00,
                                     0x00,
                                     0x00,
                                     0x00,  // reserved
                                     static_cast<uint8_t>(mark),
                                     0x00,
                                     0x00,
                                     0x00};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), want) << key;
    }
}

TEST(Component, ArchiveHeaderReadErrorsAndShortStreams) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;  // nullptr: reads as an empty archive
    };
    auto wrongFifth = ArchiveHeaderBytes("LZH", 0);
    wrongFifth[4] = 0x1B;
    auto typeZero = ArchiveHeaderBytes("LZH", 0, 0);
    // A stream shorter than the 21-byte header counts as an empty archive before its content is
    // judged, so 20 bytes without the magic raise no error. The last three cases are full headers
    // with one wrong field each, so each reaches its own check.
    const std::vector<Case> cases = {
        {"empty stream", {}, nullptr},
        {"20 bytes", std::vector<uint8_t>(20, 0x51), nullptr},
        {"wrong fifth magic byte", wrongFifth, "Can't recognize compressed file header"},
        {"archive type 0", typeZero, "Archive type must be caMulti"},
        {"unknown id", ArchiveHeaderBytes("ZIP", 0), "Unrecognized compression method: \"ZIP\" in header"},
    };
    for (const Case& c : cases) {
        TArkive arkive;
        TMemoryStream s(c.bytes);
        TArchiveHeader h;
        std::string id;
        try {
            arkive.ReadArchiveHeader(s, h, id);
            // Getting here means no exception, which is right only for the cases without a
            // message. The header must then describe an empty archive of type caMulti.
            EXPECT_EQ(c.message, nullptr) << c.what;
            EXPECT_EQ(h.TotalSize, 0) << c.what;
            EXPECT_EQ(h.ArchiveType, caMulti) << c.what;
        } catch (const Exception& e) {
            // Has to stop the test on failure, because the next line compares against the message
            // and needs it not to be null.
            ASSERT_NE(c.message, nullptr) << c.what << ": " << e.what();
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}

TEST(Component, ArchiveHeaderReadsFieldsAndId) {
    TArkive c;
    TMemoryStream s(ArchiveHeaderBytes("LH5", 1606273));
    TArchiveHeader h;
    std::string id;
    c.ReadArchiveHeader(s, h, id);
    EXPECT_EQ(id, "LH5");
    EXPECT_EQ(h.TotalSize, 1606273);
    // Reading takes exactly the 21 header bytes and leaves the stream at whatever follows them.
    EXPECT_EQ(s.Position(), 21);
}

TEST(Component, EntryHeaderDecodesTheShippedFirstEntry) {
    // The fixed part is 25 bytes (2 + 4 + 2 + 4 + 4 + 1 + 4 + 4), low byte first, so 32 04 00 00
    // is 0x432 or 1,074. The name follows it without a terminator; its length is the first field.
    std::vector<uint8_t> bytes = {0x07, 0x00,              // name length 7
                                  0x00, 0x00, 0x54, 0x25,  // date/time 0x25540000
                                  0x20, 0x00,              // attributes: archive
                                  0x32, 0x04, 0x00, 0x00,  // original size 1,074
                                  0xA9, 0x02, 0x00, 0x00,  // compressed size 681
                                  0x02,                    // method LZH
                                  0x3E, 0x6A, 0x01, 0x00,  // checksum 0x00016A3E
                                  0x00, 0x00, 0x00, 0x00,  // lock 0
                                  'q',  'o',  'v',  '.',  't', 'x', 't'};
    TArkive c;
    TMemoryStream s(bytes);
    TEntryHeader e;
    std::string name;
    ASSERT_TRUE(c.ReadEntryHeader(s, e, name));
    EXPECT_EQ(name, "qov.txt");
    EXPECT_EQ(e.DateTime, 0x25540000u);
    EXPECT_EQ(e.Attributes, 0x20);
    EXPECT_EQ(e.OriginalSize, 1074);
    EXPECT_EQ(e.CompressedSize, 681);
    EXPECT_EQ(e.Method, 2);
    EXPECT_EQ(e.Checksum, 0x00016A3E);
    EXPECT_EQ(e.Lock, 0);
    // Encode gives back the fixed part only, so the comparison stops before the name.
    const auto again = e.Encode();
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + 25));
}

TEST(Component, EntryHeaderIncompleteHeadersAndNames) {
    TArkive c;
    TEntryHeader e;
    std::string name;
    // One byte short of the fixed part gives false and no exception. With 25 zero bytes the header
    // is complete and its name length is 0, which is a valid entry with an empty name.
    TMemoryStream tooShort(std::vector<uint8_t>(24, 0));
    EXPECT_FALSE(c.ReadEntryHeader(tooShort, e, name));
    TMemoryStream emptyName(std::vector<uint8_t>(25, 0));
    EXPECT_TRUE(c.ReadEntryHeader(emptyName, e, name));
    EXPECT_EQ(name, "");
    test::RawEntry cut;
    cut.name = "abcdef";
    auto bytes = test::EntryBytes(cut);
    // The header promises 6 name bytes and 3 are there: an incomplete entry, so false again. The
    // 300-byte name below is present in full but too long, and that throws instead.
    bytes.resize(25 + 3);
    TMemoryStream shortName(bytes);
    EXPECT_FALSE(c.ReadEntryHeader(shortName, e, name));
    test::RawEntry tooLong;
    tooLong.name = std::string(300, 'a');
    TMemoryStream longName(test::EntryBytes(tooLong));
    EXPECT_THROW(c.ReadEntryHeader(longName, e, name), EInvalidHeader);
}

TEST(Component, EntryNamesUnsafeNames) {
    // Rejected are ".." as a whole part of the path, a colon anywhere, a forward slash and control
    // characters.
    for (const char* name : {"..\\x", "a\\..\\..\\x", "..", "c:x", "C:\\x", "a/b", "x\x01", "\\..\\x"})
        EXPECT_TRUE(IsUnsafeEntryName(name)) << name;
    // A leading backslash is allowed, and so are dots that only begin or end a longer part. Byte
    // 0xE9 is negative where char is signed, so a control character test on plain char would
    // wrongly reject it.
    for (const char* name : {"a.txt", "\\data\\a.txt", "dir\\sub\\f", "..x", "x..", "...a", "Pr\xE9.txt"})
        EXPECT_FALSE(IsUnsafeEntryName(name)) << name;
}

TEST(Component, EntryNamesDeviceNames) {
    // Case does not matter, the name is cut at the first dot ("con.tar.gz" is CON), and a trailing
    // space is ignored. COM and LPT need one digit from 1 to 9.
    for (const char* name : {"NUL", "nul", "CON.txt", "con.tar.gz", "AUX ", "PRN", "COM1", "com9.log", "LPT1", "Lpt9"})
        EXPECT_TRUE(IsDeviceName(name)) << name;
    // The whole base name has to match, so longer names, COM0, COM10, LPT without a digit and
    // "con" as an extension are ordinary names.
    for (const char* name : {"NULL", "CONSOLE.txt", "COM0", "COM10", "LPT", "xcon", "a.con", ""})
        EXPECT_FALSE(IsDeviceName(name)) << name;
}

}  // namespace
}  // namespace presetup
