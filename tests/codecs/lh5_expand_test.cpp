// The LH5 decoder through RunCodec, on streams built bit by bit from chosen code lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "platform/stream.h"
#include "tests/support/codec_runner.h"
#include "tests/support/lha_archive.h"
#include "tests/support/lh5_stream.h"
#include "tests/support/test_files.h"
#include "tests/support/text_bytes.h"

namespace presetup::test {
namespace {

// Streams made by jLHA's `lha a -o5`, committed with their sizes and CRCs.
const std::string kVectors = std::string(PRESETUP_SOURCE_DIR) + "/tests/vectors/lh5/jlha-o5.lzh";

std::vector<uint8_t> DecodeMember(const LhaMember& m) {
    return ExpandWith(kMethodLH5, m.raw, static_cast<int32_t>(m.originalSize)).bytes;
}

// Lengths 1..16 on the given symbols, the last two both 16: the longest codes a table can hold
// (sum of 2^(16-L) exactly 65,536), so codes past the lookup width go through the trees.
std::vector<uint8_t> Fibonacci(size_t alphabet, const std::vector<int>& symbols) {
    std::vector<uint8_t> v(alphabet, 0);
    for (size_t i = 0; i < symbols.size(); ++i)
        v.at(symbols[i]) = static_cast<uint8_t>(i + 1 < symbols.size() ? i + 1 : i);
    return v;
}

TEST(Lh5Expand, OneByteEntryIsSevenBytes) {
    // 00 01: 1 token. 00000 00000: pre-code single form, symbol 0. 000000000 001000001: symbol
    // code single form, 0x41. 0000 0000: distance code single form, slot 0. The token takes no bits.
    const std::vector<uint8_t> stream = {0x00, 0x01, 0x00, 0x00, 0x04, 0x10, 0x00};
    EXPECT_EQ(ExpandWith(kMethodLH5, stream, 1).bytes, Bytes("A"));

    BitWriter out;  // the same stream through the test writer, to trust the writer
    out.Put(1, 16);
    PutSingle(out, 5, 0);
    PutSingle(out, 9, 0x41);
    PutSingle(out, 4, 0);
    EXPECT_EQ(out.Finish(), stream);
}

TEST(Lh5Expand, ExpectedSizeZeroReadsNothing) {
    TArkive arkive;
    int events = 0;
    arkive.OnShowProgress = [&](int32_t&) { ++events; };
    TMemoryStream source({0x00, 0x01, 0x00, 0x00, 0x04, 0x10, 0x00}), dest;
    int32_t sum = -1;
    arkive.RunCodec(dest, source, 7, 0, kMethodLH5, sum, pmExpand, false);
    EXPECT_EQ(events, 0);  // the first refill would have raised one
    EXPECT_EQ(source.Position(), 0);
    EXPECT_TRUE(dest.Bytes().empty());
}

// A head of 0 tokens serves 65,536 of them; after the input ends, zero bits make a block of
// 65,536 tokens in single-code form for symbol 0.
TEST(Lh5Expand, ZeroTokenHeadServes65536) {
    BitWriter out;
    out.Put(0, 16);
    PutSingle(out, 5, 0);
    PutSingle(out, 9, 'A');
    PutSingle(out, 4, 0);
    const CodecOutput r = ExpandWith(kMethodLH5, out.Finish(), 65537);
    ASSERT_EQ(r.bytes.size(), 65537u);
    EXPECT_EQ(std::count(r.bytes.begin(), r.bytes.end() - 1, 'A'), 65536);
    EXPECT_EQ(r.bytes.back(), 0x00);
}

struct Sample {
    std::vector<uint8_t> stream, expected;
    int32_t expectedSize;
};

void AppendMatch(std::vector<uint8_t>& out, int length, int distance) {
    for (int k = 0; k < length; ++k) {
        const ptrdiff_t from = static_cast<ptrdiff_t>(out.size()) - distance;
        out.push_back(from < 0 ? 0x20 : out[from]);
    }
}

// Matches at the window's edges, in one block with flat codes: before the first byte (spaces),
// distance 1 with length 256, distance 8192 (the byte about to be overwritten), and a last
// match that passes the expected size.
Sample WindowEdgeSample() {
    const Lh5Block block(FlatPreLengths(), FlatSymbolLengths(), FlatDistanceLengths());
    std::vector<std::pair<int, int>> tokens;  // literal (byte, 0) or match (length, distance)
    tokens.push_back({4, 2});
    tokens.push_back({'x', 0});
    tokens.push_back({256, 1});
    for (int i = 0; i < 8192 - 261; ++i) tokens.push_back({'a' + i % 23, 0});
    tokens.push_back({3, 8192});
    tokens.push_back({10, 5000});
    Sample s;
    BitWriter out;
    block.PutHead(out, static_cast<uint16_t>(tokens.size()));
    for (auto [a, b] : tokens) {
        if (b == 0) {
            block.PutLiteral(out, static_cast<uint8_t>(a));
            s.expected.push_back(static_cast<uint8_t>(a));
        } else {
            block.PutMatch(out, a, b);
            AppendMatch(s.expected, a, b);
        }
    }
    s.stream = out.Finish();
    s.expectedSize = 8192 + 4;
    return s;
}

TEST(Lh5Expand, MatchesReachTheWholeWindow) {
    const Sample s = WindowEdgeSample();
    ASSERT_EQ(s.expected.size(), 8192u + 13);
    EXPECT_EQ(std::string(s.expected.begin(), s.expected.begin() + 6), "    xx");
    EXPECT_EQ(ExpandWith(kMethodLH5, s.stream, s.expectedSize).bytes, s.expected);  // the last match whole
}

// Codes of 13..16 bits in the symbol code and 9..16 in the small codes, which decode through
// the trees; the pre-code lengths take every escape up to 16; two blocks in a row.
Sample LongCodeSample() {
    // The pre-code: lengths 1..13, 15, 15 and four of 16 (complete), so t = 3 (length 1) and
    // every other symbol has a code; the escape sends 7..16.
    const std::vector<uint8_t> pre = {5, 8, 3, 1, 2, 4, 6, 7, 9, 10, 11, 12, 13, 15, 15, 16, 16, 16, 16};
    const std::vector<int> syms = {'e', 't', 'a', 256 + 2, 'o', 'n', ' ', 300, 'q',
                                   'z', 0,   255, 400,     509, 'Z', 'X', 'J'};
    const std::vector<int> slots = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    const Lh5Block block(pre, Fibonacci(510, syms), Fibonacci(14, slots));
    Sample s;
    BitWriter out;
    for (int round = 0; round < 2; ++round) {
        block.PutHead(out, static_cast<uint16_t>(syms.size() * 2));
        for (int rep = 0; rep < 2; ++rep) {
            for (size_t i = 0; i < syms.size(); ++i) {
                const int sym = syms[i];
                if (sym < 256) {
                    block.PutLiteral(out, static_cast<uint8_t>(sym));
                    s.expected.push_back(static_cast<uint8_t>(sym));
                    continue;
                }
                // Slots in turn, with extra bits: distance 1 (slot 0) up to 5,462 (slot 13).
                const int slot = static_cast<int>((i + 5 * rep + 3 * round) % 14);
                const int distance = slot < 2 ? slot + 1 : (1 << (slot - 1)) + ((1 << (slot - 1)) - 1) / 3 + 1;
                block.PutMatch(out, sym - 253, distance);
                AppendMatch(s.expected, sym - 253, distance);
            }
        }
    }
    s.stream = out.Finish();
    s.expectedSize = static_cast<int32_t>(s.expected.size());
    return s;
}

TEST(Lh5Expand, LongCodesWalkTheTrees) {
    const Sample s = LongCodeSample();
    EXPECT_EQ(ExpandWith(kMethodLH5, s.stream, s.expectedSize).bytes, s.expected);
}

// Output reaches the run before each input refill, as byte-at-a-time output would. With every
// literal 8 bits long, byte k of the stream is fetched in the skip that takes the read position
// past bit 8k - 16, so the number of bytes decoded before each refill is known, and with it the
// 8,192-byte blocks already written when the refill's progress event runs.
TEST(Lh5Expand, OutputPrecedesEachRefill) {
    std::vector<uint8_t> symbols(510, 0);
    std::fill(symbols.begin(), symbols.begin() + 256, uint8_t{8});  // 256 codes of 8 bits: complete
    const Lh5Block block(FlatPreLengths(), symbols, FlatDistanceLengths());
    constexpr int kTokens = 40000;
    BitWriter out;
    block.PutHead(out, kTokens);
    const int64_t head = static_cast<int64_t>(out.Bits());
    for (int i = 0; i < kTokens; ++i) block.PutLiteral(out, static_cast<uint8_t>(i * 7));
    const std::vector<uint8_t> stream = out.Finish();

    TArkive arkive;
    TMemoryStream source(stream), dest;
    std::vector<int64_t> written;  // the destination's size at each progress event
    arkive.OnShowProgress = [&](int32_t&) { written.push_back(dest.Size()); };
    int32_t sum = 0;
    arkive.RunCodec(dest, source, static_cast<int32_t>(stream.size()), kTokens, kMethodLH5, sum, pmExpand, false);

    std::vector<int64_t> expected = {0};  // the first refill comes before any token
    for (int64_t k = 8192; k < static_cast<int64_t>(stream.size()); k += 8192) {
        const int64_t decoded = (8 * k - 16 - head) / 8;  // tokens whose skip stays at or below 8k - 16
        expected.push_back(decoded > 0 ? (decoded - 1) / 8192 * 8192 : 0);
    }
    EXPECT_EQ(written, expected);
    ASSERT_EQ(dest.Bytes().size(), static_cast<size_t>(kTokens));
    EXPECT_EQ(dest.Bytes()[kTokens - 1], static_cast<uint8_t>((kTokens - 1) * 7));
}

// A bad table in a later block leaves what byte-at-a-time output leaves: the full 8,192-byte
// blocks of everything decoded before it (the rest is lost with the run's buffer).
TEST(Lh5Expand, BadTableLeavesTheEarlierOutput) {
    const Lh5Block block(FlatPreLengths(), FlatSymbolLengths(), FlatDistanceLengths());
    BitWriter out;
    block.PutHead(out, 10000);
    for (int i = 0; i < 10000; ++i) block.PutLiteral(out, static_cast<uint8_t>(i));
    out.Put(1, 16);
    std::vector<uint8_t> incomplete = FlatPreLengths();
    incomplete[0] = 5;
    PutSmallList(out, incomplete, 5, 3);
    const std::vector<uint8_t> stream = out.Finish();
    TArkive arkive;
    TMemoryStream source(stream), dest;
    int32_t sum = 0;
    EXPECT_THROW(
        arkive.RunCodec(dest, source, static_cast<int32_t>(stream.size()), 20000, kMethodLH5, sum, pmExpand, false),
        ELZHBadDecodeTable);
    ASSERT_EQ(dest.Bytes().size(), 8192u);
    EXPECT_EQ(dest.Bytes()[8191], static_cast<uint8_t>(8191));
}

// A cancel at the first refill leaves the input exhausted with its bytes still buffered: the
// decoder must go on with zero bits, not with those bytes. Zero bits make blocks of 65,536
// tokens in single-code form for symbol 0.
TEST(Lh5Expand, CancelledInputReadsAsZeroBits) {
    const Sample s = WindowEdgeSample();
    TArkive arkive;
    arkive.OnShowProgress = [](int32_t& p) { p = -1; };
    TMemoryStream source(s.stream), dest;
    int32_t sum = 0;
    arkive.RunCodec(dest, source, static_cast<int32_t>(s.stream.size()), 70000, kMethodLH5, sum, pmExpand, false);
    EXPECT_EQ(dest.Bytes(), std::vector<uint8_t>(70000, 0x00));
}

// Small-list counts above the alphabet (up to 31 and 15) are read whole; only the first 19 or
// 14 lengths make the code. The special index inserts zeros that count towards the total.
TEST(Lh5Expand, SmallListsLongerThanTheirAlphabet) {
    const Lh5Block block(FlatPreLengths(), FlatSymbolLengths(), FlatDistanceLengths());
    BitWriter out;
    out.Put(2, 16);
    std::vector<uint8_t> pre = FlatPreLengths();
    pre.resize(31, 7);  // 12 extra lengths, escapes among them
    PutSmallList(out, pre, 5, 3);
    PutSymbolList(out, FlatSymbolLengths(), FlatPreLengths());
    std::vector<uint8_t> dist = FlatDistanceLengths();
    dist.resize(15, 5);
    PutSmallList(out, dist, 4, 0);
    block.PutLiteral(out, 'k');
    block.PutMatch(out, 3, 1);
    EXPECT_EQ(ExpandWith(kMethodLH5, out.Finish(), 4).bytes, Bytes("kkkk"));

    // Pre-code 2, 2, 2 | z = 3 | 0, 0, 0, 0, 3, 3: three zeros inserted after the third
    // length, the rest sent one by one.
    const std::vector<uint8_t> gappy = {2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0};
    const Lh5Block block2(gappy, FlatSymbolLengths(), FlatDistanceLengths());  // t = 10, 11 only
    BitWriter out2;
    block2.PutHead(out2, 1);
    block2.PutLiteral(out2, '!');
    EXPECT_EQ(ExpandWith(kMethodLH5, out2.Finish(), 1).bytes, Bytes("!"));
}

// Damaged heads raise the bad-table error and never write outside an array (run under ASan).
TEST(Lh5Expand, DamagedHeadsRaiseBadDecodeTable) {
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
    };
    std::vector<Case> cases;
    auto head = [](auto&& fill) {
        BitWriter out;
        out.Put(1, 16);
        fill(out);
        return out.Finish();
    };
    const auto flatPre = FlatPreLengths();
    const auto flatSym = FlatSymbolLengths();
    const auto flatDist = FlatDistanceLengths();
    auto shortBy = [](std::vector<uint8_t> v) {
        v[0]++;
        return v;
    };  // one code longer: space left over
    auto overBy = [](std::vector<uint8_t> v) {
        v[v.size() - 1]--;
        return v;
    };  // one shorter: overfull

    cases.push_back({"pre-code incomplete", head([&](BitWriter& o) { PutSmallList(o, shortBy(flatPre), 5, 3); })});
    cases.push_back({"pre-code overfull", head([&](BitWriter& o) { PutSmallList(o, overBy(flatPre), 5, 3); })});
    cases.push_back({"symbol code incomplete", head([&](BitWriter& o) {
                         PutSmallList(o, flatPre, 5, 3);
                         PutSymbolList(o, shortBy(flatSym), flatPre);
                     })});
    cases.push_back({"symbol code overfull", head([&](BitWriter& o) {
                         PutSmallList(o, flatPre, 5, 3);
                         PutSymbolList(o, overBy(flatSym), flatPre);
                     })});
    cases.push_back({"distance code incomplete", head([&](BitWriter& o) {
                         PutSmallList(o, flatPre, 5, 3);
                         PutSymbolList(o, flatSym, flatPre);
                         PutSmallList(o, shortBy(flatDist), 4, 0);
                     })});
    cases.push_back({"all-zero symbol lengths", head([&](BitWriter& o) {
                         PutSingle(o, 5, 0);  // every pre-code symbol is "one zero length"
                         o.Put(510, 9);
                     })});
    cases.push_back({"escaped length 17", head([&](BitWriter& o) {
                         o.Put(19, 5);
                         o.Put(7, 3);
                         o.Put(0x3FF, 10);  // ten 1 bits: 17
                         o.Put(0, 1);
                     })});
    cases.push_back({"escape with thirteen 1 bits", head([&](BitWriter& o) {
                         o.Put(19, 5);
                         o.Put(7, 3);
                         o.Put(0x1FFF, 13);
                         o.Put(0x1FFF, 13);
                     })});
    cases.push_back({"symbol count 511", head([&](BitWriter& o) {
                         PutSmallList(o, flatPre, 5, 3);
                         o.Put(511, 9);
                     })});
    cases.push_back({"zero run past 510", head([&](BitWriter& o) {
                         PutSmallList(o, flatPre, 5, 3);
                         const auto code = CanonicalCodes(flatPre);
                         o.Put(510, 9);
                         o.Put(code[3 + 2], flatPre[5]);  // one length 3
                         o.Put(code[2], flatPre[2]);      // t = 2: r + 20 zeros
                         o.Put(511, 9);                   // 531 zeros: 532 in all
                     })});
    cases.push_back({"zero run past 510 in single-code pre-code", head([&](BitWriter& o) {
                         PutSingle(o, 5, 2);  // every step is "r + 20 zeros"
                         o.Put(510, 9);
                         o.Put(480, 9);  // 500 zeros
                         o.Put(0, 9);    // 20 more: 520
                     })});
    for (uint32_t v : {19u, 31u})
        cases.push_back({"single-code pre-code outside the alphabet", head([&](BitWriter& o) { PutSingle(o, 5, v); })});
    for (uint32_t v : {510u, 511u})
        cases.push_back({"single-code symbol outside the alphabet", head([&](BitWriter& o) {
                             PutSingle(o, 5, 0);
                             PutSingle(o, 9, v);
                         })});
    for (uint32_t v : {14u, 15u})
        cases.push_back({"single-code distance outside the alphabet", head([&](BitWriter& o) {
                             PutSingle(o, 5, 0);
                             PutSingle(o, 9, 300);
                             PutSingle(o, 4, v);
                         })});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ExpandWith(kMethodLH5, c.stream, 100);
            ADD_FAILURE() << "no exception";
        } catch (const ELZHBadDecodeTable& e) {
            EXPECT_STREQ(e.what(), "Bad decode table in archive!");
        }
    }
}

TEST(Lh5Expand, PeerMadeStreamsDecodeExactly) {
    const auto members = ReadLhaArchive(ReadFileBytes(kVectors));
    ASSERT_EQ(members.size(), 3u);
    for (const LhaMember& m : members) {
        SCOPED_TRACE(m.name);
        ASSERT_EQ(m.method, "-lh5-");
        const std::vector<uint8_t> out = DecodeMember(m);
        EXPECT_EQ(out.size(), m.originalSize);
        EXPECT_EQ(LhaCrc16(out.data(), out.size()), m.crc);
    }
}

// A locked entry's stream reaches the decoder unscrambled, also where the decoder takes
// several buffered bytes at once.
TEST(Lh5Expand, ScrambledPeerMadeStreamDecodes) {
    const LhaMember m = ReadLhaArchive(ReadFileBytes(kVectors)).at(0);
    const int32_t key = 0x5A3C9E17;
    std::vector<uint8_t> scrambled = m.raw;
    for (size_t i = 0; i < scrambled.size(); ++i) scrambled[i] ^= static_cast<uint8_t>(key >> (8 * (i % 4)));
    TArkive arkive;
    arkive.Key = key;
    TMemoryStream source(scrambled), dest;
    int32_t sum = 0;
    arkive.RunCodec(dest, source, static_cast<int32_t>(scrambled.size()), static_cast<int32_t>(m.originalSize),
                    kMethodLH5, sum, pmExpand, true);
    EXPECT_EQ(dest.Bytes(), DecodeMember(m));
}

// lhasa decodes as this decoder does, also distances before the first byte and
// single-code forms: the hand-made streams must come out of it byte for byte.
TEST(Lh5ExpandPeer, LhasaAgreesOnHandMadeStreams) {
    if (!PeerAvailable("lhasa")) GTEST_SKIP() << "lhasa is not installed";
    // (A head of 0 tokens is no judge here: lhasa ends the member there.)
    const Sample samples[] = {WindowEdgeSample(), LongCodeSample()};
    TempDir dir;
    for (const Sample& s : samples) {
        const std::vector<uint8_t> original(s.expected.begin(), s.expected.begin() + s.expectedSize);
        WriteFileBytes(dir.File("t.lzh"), MakeLhaArchive("-lh5-", "out.bin", s.stream, original));
        const PeerResult r = RunPeer({"lhasa", "pq", "t.lzh"}, dir.path());
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, original);
        EXPECT_EQ(ExpandWith(kMethodLH5, s.stream, s.expectedSize).bytes, s.expected);
    }
}

}  // namespace
}  // namespace presetup::test
