// Faults at every kind of byte position of an expansion: the archive stream fails after N
// bytes (short counts or raised read errors), the output takes only N bytes, or the progress
// handler raises at its k-th event. Each run must end with that error (or, where the format
// says so, cleanly or with the checksum error), leave the files of earlier entries complete
// with their dates, leave the current file closed with its attributes but without its date,
// and create nothing after it. The sanitizer build runs the same tests for leaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "archive/arkive.h"
#include "codecs/codec_io.h"
#include "archive/errors.h"
#include "platform/failing_stream.h"
#include "platform/file_services.h"
#include "tests/shared/corpus.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/temp_drives.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

using Side = TFailingStream::Side;
using Failure = TFailingStream::Failure;
using Bytes = std::vector<uint8_t>;

// Each with the read-only bit, so that the attributes are seen to arrive on every way out.
constexpr uint16_t kAttributes = faReadOnly | faArchive;

struct Member : test::Member {
    Member(const std::string& name, const Bytes& data, int method, uint32_t dateTime)
        : test::Member{name, data, method, 0, dateTime, kAttributes} {}
    // Where the member lies in the archive, filled in once it is written.
    int64_t start = 0, dataStart = 0, end = 0;
};

// Four members, one per method; the LZH and LH5 members span several 8 KB buffers.
std::vector<Member> Members() {
    return {
        {"first.txt", corpus::Make(corpus::Kind::Text, 20000), kMethodLZH, 0x25547476},
        {"sub\\stored.bin", corpus::Make(corpus::Kind::Binary, 3000), kMethodNON, 0x25547477},
        {"third.c", corpus::Make(corpus::Kind::Source, 30000), kMethodLH5, 0x25540000},
        {"runs.dat", Bytes(5000, 0x41), kMethodRLE, 0x25547478},
    };
}

Bytes WriteArchive(std::vector<Member>& members) {
    TArkive engine;
    TMemoryStream out;
    const auto placed = test::WriteArchive(engine, out, "LZH", {members.begin(), members.end()});
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(placed[i].method, members[i].method);
        members[i].start = placed[i].start;
        members[i].dataStart = placed[i].dataStart;
        members[i].end = placed[i].end;
    }
    return out.Bytes();
}

// The byte positions worth failing at: each region's first bytes, its last, and inside the
// data the 8 KB buffer edges.
std::set<int64_t> FaultPositions(const std::vector<Member>& members, int64_t size) {
    std::set<int64_t> at{0, 1, 12, kArchiveHeaderSize - 1};
    for (const Member& m : members) {
        for (int64_t o : {0, 1, 2, 16, kEntryHeaderSize - 1, kEntryHeaderSize}) at.insert(m.start + o);
        for (int64_t o :
             {int64_t{0}, int64_t{1}, int64_t{BufferSize - 1}, int64_t{BufferSize}, int64_t{BufferSize + 1}})
            if (m.dataStart + o < m.end) at.insert(m.dataStart + o);
        at.insert((m.dataStart + m.end) / 2);
        at.insert(m.end - 1);
    }
    at.insert(size);      // where a next entry header would begin
    at.insert(size + 1);  // nothing fails
    return at;
}

enum class Outcome { Clean, ReadError, BadChecksum, BadTable, HeaderRefused };

struct Expected {
    Outcome outcome = Outcome::Clean;
    size_t complete = 0;         // members written whole, with their dates
    bool currentExists = false;  // the member after them: created, closed, undated
    bool orBadTable = false;     // the bad-table error would do as well
    bool orWhole = false;        // so would the current member whole and no error
};

Expected ExpectedAt(const std::vector<Member>& members, int64_t n, Failure failure) {
    Expected e;
    // Once the entries' sizes reach the header's total nothing more is read: a failure right at
    // the end of the archive is never met.
    for (const Member& m : members) {
        if (n >= m.end) {
            ++e.complete;
            continue;
        }
        if (n < m.dataStart) {
            // A short header or name ends the entries without an error; only a read that finds
            // nothing left at all raises.
            const bool atReadStart = n == m.start || n == m.start + kEntryHeaderSize;
            e.outcome = failure == Failure::Raise && atReadStart ? Outcome::ReadError : Outcome::Clean;
        } else {
            e.currentExists = true;
            const bool copied = m.method == kMethodNON;  // read-all: a short count is an error
            e.outcome = failure == Failure::Raise || copied ? Outcome::ReadError : Outcome::BadChecksum;
            // LH5 goes on with zero bits, which may also read as a damaged block head. Both
            // decoders read the missing bytes as zero bits, and bytes the last symbols never
            // used may be cut off: the member may then come out whole, which is as good.
            e.orBadTable = e.outcome == Outcome::BadChecksum && m.method == kMethodLH5;
            e.orWhole = e.outcome == Outcome::BadChecksum;
        }
        break;
    }
    return e;
}

Outcome Expand(TArkive& c, TStream& archive) {
    try {
        c.ExpandFromStream(archive, nullptr);
        return Outcome::Clean;
    } catch (const EReadError&) {
        return Outcome::ReadError;
    } catch (const EBadChecksum&) {
        return Outcome::BadChecksum;
    } catch (const ELZHBadDecodeTable&) {
        return Outcome::BadTable;
    } catch (const EInvalidHeader&) {
        return Outcome::HeaderRefused;
    } catch (const EInvalidHeaderArchiveType&) {
        return Outcome::HeaderRefused;
    }
}

bool IsPrefix(const Bytes& part, const Bytes& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// Expands archive with its reads failing after each of positions bytes, and checks the outcome
// and the drive against the failure table.
void CheckReadFaults(const std::vector<Member>& members, const Bytes& archive, const std::set<int64_t>& positions) {
    for (const Failure failure : {Failure::ShortCount, Failure::Raise}) {
        for (const int64_t n : positions) {
            SCOPED_TRACE(testing::Message()
                         << "fail after " << n << (failure == Failure::Raise ? " (raise)" : " (short)"));
            test::TempDrives drives;
            TArkive c;
            c.SetTargetPath("C:\\out\\");
            c.MakeDirectories = true;
            TMemoryStream inner(archive);
            TFailingStream stream(inner, Side::Read, n, failure);
            const Outcome outcome = Expand(c, stream);

            if (n < kArchiveHeaderSize) {
                // A cut archive header is refused, or reads as one without entries (the rest of it
                // is ignored), or the first entry read fails; nothing is written.
                EXPECT_TRUE(outcome == Outcome::HeaderRefused || outcome == Outcome::Clean ||
                            (outcome == Outcome::ReadError && failure == Failure::Raise));
                EXPECT_FALSE(std::filesystem::exists(drives.Host("C:\\out")));
                continue;
            }
            Expected e = ExpectedAt(members, n, failure);
            if (e.orWhole && outcome == Outcome::Clean) {
                ++e.complete;
                e.currentExists = false;
                e.outcome = Outcome::Clean;
            }
            if (!e.orBadTable || outcome != Outcome::BadTable) {
                EXPECT_EQ(outcome, e.outcome);
            }
            for (size_t i = 0; i < members.size(); ++i) {
                const Member& m = members[i];
                const std::string path = "C:\\out\\" + m.name;
                const bool exists = FileExists(path);
                if (i < e.complete) {
                    ASSERT_TRUE(exists) << m.name;
                    EXPECT_EQ(test::ReadFileBytes(drives.Host(path)), m.data) << m.name;
                    EXPECT_EQ(FileGetDate(path), m.dateTime) << m.name;
                    EXPECT_TRUE(FileGetAttr(path) & faReadOnly) << m.name;
                } else if (i == e.complete && e.currentExists) {
                    ASSERT_TRUE(exists) << m.name;
                    EXPECT_NE(FileGetDate(path), m.dateTime) << m.name;
                    EXPECT_TRUE(FileGetAttr(path) & faReadOnly) << m.name;
                    if (failure == Failure::Raise) {
                        // Only whole buffers reached the file, and they hold the right bytes.
                        const Bytes got = test::ReadFileBytes(drives.Host(path));
                        EXPECT_TRUE(IsPrefix(got, m.data)) << m.name;
                        EXPECT_EQ(got.size() % BufferSize, 0u) << m.name;
                    }
                } else {
                    EXPECT_FALSE(exists) << m.name;
                }
            }
        }
    }
}

TEST(FaultInjection, ArchiveReadFailsAtBufferEdgesAndFieldEdges) {
    std::vector<Member> members = Members();
    const Bytes archive = WriteArchive(members);
    CheckReadFaults(members, archive, FaultPositions(members, static_cast<int64_t>(archive.size())));
}

TEST(FaultInjection, SmallArchiveReadFailsAtEveryPosition) {
    std::vector<Member> members{
        {"a.txt", corpus::Make(corpus::Kind::Text, 300), kMethodLZH, 0x25547476},
        {"b.bin", Bytes{1, 2, 3, 4, 5, 6, 7, 8}, kMethodNON, 0x25547477},
        {"c.c", corpus::Make(corpus::Kind::Source, 400), kMethodLH5, 0x25540000},
        {"d.dat", Bytes(100, 0x41), kMethodRLE, 0x25547478},
    };
    const Bytes archive = WriteArchive(members);
    std::set<int64_t> every;
    for (int64_t n = 0; n <= static_cast<int64_t>(archive.size()) + 1; ++n) every.insert(n);
    CheckReadFaults(members, archive, every);
}

// A progress handler that raises at its k-th event: the exception leaves the expansion as it
// is, and the drive looks as after any other failure inside an entry.
TEST(FaultInjection, ProgressHandlerRaisesAtEachEvent) {
    struct HandlerStop : Exception {
        HandlerStop() : Exception("stopped by the handler") {}
    };
    std::vector<Member> members = Members();
    const Bytes archive = WriteArchive(members);
    // One event per refill of up to 8 KB; stored members are copied without events.
    std::vector<size_t> memberOfEvent;
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i].method != kMethodNON)
            for (int64_t left = members[i].end - members[i].dataStart; left > 0; left -= BufferSize)
                memberOfEvent.push_back(i);

    for (size_t k = 0; k < memberOfEvent.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "event " << k + 1);
        test::TempDrives drives;
        TArkive c;
        c.SetTargetPath("C:\\out\\");
        c.MakeDirectories = true;
        size_t events = 0;
        c.OnShowProgress = [&](int32_t&) {
            if (events++ == k) throw HandlerStop();
        };
        TMemoryStream stream(archive);
        EXPECT_THROW(c.ExpandFromStream(stream, nullptr), HandlerStop);
        const size_t current = memberOfEvent[k];
        for (size_t i = 0; i < members.size(); ++i) {
            const std::string path = "C:\\out\\" + members[i].name;
            if (i < current) {
                EXPECT_EQ(FileGetDate(path), members[i].dateTime) << members[i].name;
            } else if (i == current) {
                ASSERT_TRUE(FileExists(path));
                EXPECT_NE(FileGetDate(path), members[i].dateTime) << members[i].name;
                EXPECT_TRUE(FileGetAttr(path) & faReadOnly) << members[i].name;
            } else {
                EXPECT_FALSE(FileExists(path)) << members[i].name;
            }
        }
    }
}

TEST(FaultInjection, OutputTakesOnlyNBytes) {
    for (const Member& m : Members()) {
        if (m.method == kMethodNON) continue;  // stored data are copied, not buffered
        std::vector<Member> one{m};
        const Bytes archive = WriteArchive(one);
        const auto size = static_cast<int64_t>(m.data.size());
        for (const Failure failure : {Failure::ShortCount, Failure::Raise}) {
            for (const int64_t n : {int64_t{0}, int64_t{1}, int64_t{BufferSize - 1}, int64_t{BufferSize},
                                    int64_t{BufferSize + 1}, size - 1, size}) {
                if (n > size) continue;
                SCOPED_TRACE(testing::Message() << m.name << " takes " << n);
                TArkive c;
                TMemoryStream source(archive), inner;
                source.SetPosition(one[0].dataStart);
                TFailingStream dest(inner, Side::Write, n, failure);
                const auto expand = [&] {
                    c.ExpandEntry(dest, source, static_cast<int32_t>(one[0].end - one[0].dataStart),
                                  static_cast<int32_t>(size), static_cast<int32_t>(test::ByteSum(m.data)),
                                  static_cast<uint8_t>(m.method), "LZH", 0);
                };
                if (n < size) {
                    EXPECT_THROW(expand(), EWriteError);
                } else {
                    EXPECT_NO_THROW(expand());
                }
                EXPECT_EQ(inner.Bytes(), Bytes(m.data.begin(), m.data.begin() + n));
            }
        }
    }
}

}  // namespace
}  // namespace presetup
