#include "archive/writer.h"

#include <limits>
#include <vector>

#include "archive/errors.h"
#include "codecs/codec_table.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "platform/stream.h"

namespace presetup {

namespace {

void WriteArchiveHeader(TArkive& engine, TStream& out, const std::string& id, int32_t total) {
    TArchiveHeader header;
    engine.MakeArchiveHeader(header, id, caMulti, total);
    const auto bytes = header.Encode();
    out.WriteBuffer(bytes.data(), kArchiveHeaderSize);
}

// Copies Size bytes and returns their sum.
int32_t StoreCopy(TStream& dest, TStream& source, int32_t size) {
    std::vector<uint8_t> chunk(64 * 1024);
    uint32_t sum = 0;
    for (int32_t left = size; left > 0;) {
        const int32_t n = std::min<int32_t>(left, static_cast<int32_t>(chunk.size()));
        source.ReadBuffer(chunk.data(), n);
        for (int32_t i = 0; i < n; ++i) sum += chunk[static_cast<size_t>(i)];
        dest.WriteBuffer(chunk.data(), n);
        left -= n;
    }
    return static_cast<int32_t>(sum);
}

// Runs the compressor with the writer's choice of key, restoring the engine's afterwards.
class KeyScope {
public:
    KeyScope(TArkive& engine, int32_t key) : engine_(engine), saved_(engine.Key) { engine.Key = key; }
    ~KeyScope() { engine_.Key = saved_; }
    KeyScope(const KeyScope&) = delete;
    KeyScope& operator=(const KeyScope&) = delete;

private:
    TArkive& engine_;
    int32_t saved_;
};

} // namespace

TArchiveWriter::TArchiveWriter(TArkive& engine, TStream& Out, const std::string& Id)
    : engine_(engine), out_(Out), id_(Id), start_(Out.Position()) {
    WriteArchiveHeader(engine_, out_, id_, 0);
}

int TArchiveWriter::Add(const TEntrySource& entry, TStream& Data, int32_t Size, int Method) {
    if (entry.Lock > 0 && engine_.Key == 0) throw EInvalidKey();
    if (entry.Name.size() > 255) throw MakeFCreateError(entry.Name, "entry name longer than 255 bytes");

    TEntryHeader header;
    header.NameLength = static_cast<uint16_t>(entry.Name.size());
    header.DateTime = entry.DateTime;
    header.Attributes = entry.Attributes;
    header.OriginalSize = Size;
    header.Lock = entry.Lock;

    const int64_t headerAt = out_.Position();
    out_.WriteBuffer(header.Encode().data(), kEntryHeaderSize);
    out_.WriteBuffer(entry.Name.data(), static_cast<int32_t>(entry.Name.size()));
    const int64_t dataAt = out_.Position();
    const int64_t sourceAt = Data.Position();

    int method = Method;
    int32_t checksum = 0;
    int32_t written = 0;
    if (method != kMethodNON && !CodecFor(method).compress) method = kMethodNON;
    if (method != kMethodNON) {
        try {
            KeyScope key(engine_, entry.Lock == 2 ? engine_.Key : 0);
            written = engine_.RunCodec(out_, Data, Size, Size, method, checksum, pmCompress, false);
        } catch (const EUnableToCompress&) {
            method = kMethodNON;
        }
    }
    if (method == kMethodNON) {
        // The stored copy is at least as long as anything the failed attempt spilled.
        out_.Seek(dataAt, SeekOrigin::soBeginning);
        Data.Seek(sourceAt, SeekOrigin::soBeginning);
        checksum = StoreCopy(out_, Data, Size);
        written = Size;
    }

    header.CompressedSize = written;
    header.Method = static_cast<uint8_t>(method);
    header.Checksum = checksum;
    const int64_t end = out_.Position();
    out_.Seek(headerAt, SeekOrigin::soBeginning);
    out_.WriteBuffer(header.Encode().data(), kEntryHeaderSize);
    out_.Seek(end, SeekOrigin::soBeginning);
    total_ = static_cast<int32_t>(static_cast<uint32_t>(total_) + static_cast<uint32_t>(Size));
    return method;
}

int TArchiveWriter::AddFile(const std::string& dosPath, const std::string& name, int Method, int32_t Lock) {
    TFileStream data(dosPath, fmOpenRead | fmShareDenyWrite);
    const int64_t size = data.Size();
    if (size > std::numeric_limits<int32_t>::max()) throw MakeFOpenError(dosPath, "file larger than 2 GB");
    TEntrySource entry;
    entry.Name = name;
    entry.DateTime = FileGetDate(dosPath);
    const int attr = FileGetAttr(dosPath);
    entry.Attributes = static_cast<uint16_t>(attr < 0 ? TEntrySource::faArchiveBit : attr);
    entry.Lock = Lock;
    return Add(entry, data, static_cast<int32_t>(size), Method);
}

void TArchiveWriter::Finish() {
    const int64_t end = out_.Position();
    out_.Seek(start_, SeekOrigin::soBeginning);
    WriteArchiveHeader(engine_, out_, id_, total_);
    out_.Seek(end, SeekOrigin::soBeginning);
}

} // namespace presetup
