/*
 * Builds archives for tests in two ways. ArchiveBytes lays out the header and entries byte by byte
 * from RawEntry values, whose fields may contradict the data, so damaged archives can be made too;
 * Stored and Packed prepare such entries. WriteArchive and WrittenArchive run TArchiveWriter over
 * a list of members instead.
 */
#include "tests/support/archive_bytes.h"

#include "archive/writer.h"
#include "platform/stream.h"
#include "tests/support/codec_runner.h"

namespace presetup::test {

RawEntry Stored(const std::string& name, const std::string& text, uint32_t dateTime) {
    RawEntry e;
    e.name = name;
    e.data.assign(text.begin(), text.end());
    e.dateTime = dateTime;
    return e;
}

// Original size and checksum describe the data before compression. Scrambling comes last, over the
// compressed bytes, and only for lock 2; other lock values are just recorded.
RawEntry Packed(const std::string& name, const std::vector<uint8_t>& data, int method, int32_t lock, int32_t key) {
    RawEntry e;
    e.name = name;
    e.data = CompressWith(method, data).bytes;
    if (lock == 2) e.data = Scrambled(std::move(e.data), key);
    e.originalSize = static_cast<int32_t>(data.size());
    e.checksum = static_cast<int32_t>(ByteSum(data));
    e.method = static_cast<uint8_t>(method);
    e.lock = lock;
    return e;
}

// XORs with the four bytes of key, lowest first and repeating: 0x04030201 gives 01 02 03 04 01. A
// second pass with the same key restores the bytes.
std::vector<uint8_t> Scrambled(std::vector<uint8_t> bytes, int32_t key) {
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] ^= static_cast<uint8_t>(static_cast<uint32_t>(key) >> (8 * (i & 3)));
    return bytes;
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// id is cut or padded with zeros to three bytes, so the header takes 21 bytes whatever its length.
std::vector<uint8_t> ArchiveHeaderBytes(const std::string& id, int32_t totalSize, uint8_t type) {
    std::vector<uint8_t> out = {0x51, 0x45, 0x4C, 0x54, 0x1A};  // "QELT" 0x1A
    for (size_t i = 0; i < 3; ++i) out.push_back(i < id.size() ? static_cast<uint8_t>(id[i]) : 0);
    Put32(out, static_cast<uint32_t>(totalSize));
    out.push_back(type);
    Put32(out, 0);  // reserved
    Put32(out, 0);  // key mark
    return out;
}

// A negative nameLength, a size of -1 and a checksum of INT32_MIN stand for values worked out from
// the entry. Others are written as given, even if they do not fit, while the name and data bytes
// still go out whole.
std::vector<uint8_t> EntryBytes(const RawEntry& e) {
    std::vector<uint8_t> out;
    Put16(out, static_cast<uint16_t>(e.nameLength >= 0 ? e.nameLength : static_cast<int>(e.name.size())));
    Put32(out, e.dateTime);
    Put16(out, e.attributes);
    Put32(out, static_cast<uint32_t>(e.originalSize != -1 ? e.originalSize : static_cast<int32_t>(e.data.size())));
    Put32(out, static_cast<uint32_t>(e.compressedSize != -1 ? e.compressedSize : static_cast<int32_t>(e.data.size())));
    out.push_back(e.method);
    Put32(out, e.checksum == INT32_MIN ? ByteSum(e.data) : static_cast<uint32_t>(e.checksum));
    Put32(out, static_cast<uint32_t>(e.lock));
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.data.begin(), e.data.end());
    return out;
}

std::vector<uint8_t> ArchiveBytes(const std::vector<RawEntry>& entries, const std::string& id, int32_t total) {
    // A negative total asks for the sum of the original sizes, 0 without entries; any other goes
    // into the header unchecked.
    if (total < 0) {
        total = 0;
        for (const RawEntry& e : entries)
            total += e.originalSize != -1 ? e.originalSize : static_cast<int32_t>(e.data.size());
    }
    std::vector<uint8_t> out = ArchiveHeaderBytes(id, total);
    for (const RawEntry& e : entries) {
        const auto b = EntryBytes(e);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

std::vector<Placed> WriteArchive(TArkive& engine, TStream& out, const std::string& id,
                                 const std::vector<Member>& members) {
    std::vector<Placed> placed;
    TArchiveWriter writer(engine, out, id);
    for (const Member& m : members) {
        const int64_t start = out.Position();
        TMemoryStream data(m.data);
        TEntrySource source;
        source.Name = m.name;
        source.DateTime = m.dateTime;
        source.Attributes = m.attributes;
        source.Lock = m.lock;
        const int method = writer.Add(source, data, static_cast<int32_t>(m.data.size()), m.method);
        // Records the method Add returned, not the one requested, then where the entry starts,
        // where its data starts behind the fixed header and name, and where it ends. The end has
        // to be read before the next Add moves the stream on.
        placed.push_back(
            {method, start, start + kEntryHeaderSize + static_cast<int64_t>(m.name.size()), out.Position()});
    }
    writer.Finish();
    return placed;
}

std::vector<uint8_t> WrittenArchive(const std::vector<Member>& members, const std::string& id, int32_t key) {
    TArkive engine;
    engine.Key = key;
    TMemoryStream out;
    WriteArchive(engine, out, id, members);
    return out.Bytes();
}

}  // namespace presetup::test
