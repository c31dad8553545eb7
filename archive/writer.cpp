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

constexpr int32_t kLongintMax = std::numeric_limits<int32_t>::max();

// Copies up to Size bytes, stopping early where the source ends; returns their sum.
int32_t StoreCopy(TStream& dest, TStream& source, int32_t size) {
    std::vector<uint8_t> chunk(64 * 1024);
    // Unsigned, so that a long input wraps modulo 2^32 instead of overflowing a signed integer; a
    // sum of 4,294,967,295 is returned as -1.
    uint32_t sum = 0;
    for (int32_t left = size; left > 0;) {
        const int32_t n = source.Read(chunk.data(), std::min<int32_t>(left, static_cast<int32_t>(chunk.size())));
        // A short source raises nothing here: with size 100 and 60 bytes left, 60 are copied, and
        // the caller takes that count from the output position.
        if (n <= 0) break;
        for (int32_t i = 0; i < n; ++i) sum += chunk[static_cast<size_t>(i)];
        dest.WriteBuffer(chunk.data(), n);
        left -= n;
    }
    return static_cast<int32_t>(sum);
}

}  // namespace

TEntrySource MakeEntrySource(const std::string& dosPath, const std::string& Name, int32_t Lock) {
    TEntrySource entry;
    entry.Name = Name;
    entry.DateTime = FileGetDate(dosPath);
    const int attr = FileGetAttr(dosPath);
    entry.Attributes = static_cast<uint16_t>(attr < 0 ? TEntrySource::faArchiveBit : attr);
    entry.Lock = Lock;
    return entry;
}

TCompressedEntry CompressEntryData(const TArkive& engine, TStream& Data, int32_t Size, int Method, int32_t Lock,
                                   TStream& Out) {
    if (Lock > 0 && engine.Key == 0) throw EInvalidKey();
    const int64_t dataAt = Out.Position();
    const int64_t sourceAt = Data.Position();

    TCompressedEntry result;
    result.Method = Method;
    if (Method != kMethodNON && !CodecFor(Method).Compress) result.Method = kMethodNON;
    if (result.Method != kMethodNON) {
        // The run's own copy of the settings: the key only for scrambled entries, and for those
        // no limit below the format's own, so that growing data keep their method.
        TArkive run;
        run.OnShowProgress = engine.OnShowProgress;
        run.Key = Lock == 2 ? engine.Key : 0;
        run.CompressMargin = Lock == 2 ? Size - kLongintMax : engine.CompressMargin;
        run.CompressBest = engine.CompressBest;
        try {
            result.CompressedSize =
                run.RunCodec(Out, Data, Size, Size, result.Method, result.Checksum, pmCompress, false);
        } catch (const EUnableToCompress&) {
            if (Lock == 2) throw;
            result.Method = kMethodNON;
        }
    }
    if (result.Method == kMethodNON) {
        // The stored copy is at least as long as anything the failed attempt spilled.
        Out.Seek(dataAt, SeekOrigin::soBeginning);
        Data.Seek(sourceAt, SeekOrigin::soBeginning);
        result.Checksum = StoreCopy(Out, Data, Size);
        result.CompressedSize = static_cast<int32_t>(Out.Position() - dataAt);
    }
    return result;
}

void WriteArchiveHeader(const TArkive& engine, TStream& Out, const std::string& Id, int32_t Total) {
    TArchiveHeader header;
    engine.MakeArchiveHeader(header, Id, caMulti, Total);
    Out.WriteBuffer(header.Encode().data(), kArchiveHeaderSize);
}

void WriteEntryHeader(TStream& Out, const TEntrySource& entry, int32_t OriginalSize, const TCompressedEntry& data) {
    TEntryHeader header;
    header.NameLength = static_cast<uint16_t>(entry.Name.size());
    header.DateTime = entry.DateTime;
    header.Attributes = entry.Attributes;
    header.OriginalSize = OriginalSize;
    header.CompressedSize = data.CompressedSize;
    header.Method = static_cast<uint8_t>(data.Method);
    header.Checksum = data.Checksum;
    header.Lock = entry.Lock;
    Out.WriteBuffer(header.Encode().data(), kEntryHeaderSize);
    Out.WriteBuffer(entry.Name.data(), static_cast<int32_t>(entry.Name.size()));
}

int32_t AddToArchiveTotal(int64_t total, int64_t size) {
    // The sum is formed in 64 bits, so 2,147,483,647 + 1 is seen as too large instead of wrapping;
    // a total of exactly 2,147,483,647 passes.
    if (size < 0 || total + size > kLongintMax) throw EArchiveTooLarge(total + size);
    return static_cast<int32_t>(total + size);
}

TArchiveWriter::TArchiveWriter(TArkive& engine, TStream& Out, const std::string& Id)
    : engine_(engine), out_(Out), id_(Id), start_(Out.Position()) {
    WriteArchiveHeader(engine_, out_, id_, 0);
}

int TArchiveWriter::Add(const TEntrySource& entry, TStream& Data, int32_t Size, int Method) {
    // CompressEntryData makes the same test, but only after the placeholder header is out; testing
    // here first leaves the output untouched by a refused entry.
    if (entry.Lock > 0 && engine_.Key == 0) throw EInvalidKey();
    if (entry.Name.size() > 255) throw MakeFCreateError(entry.Name, "entry name longer than 255 bytes");
    const int32_t total = AddToArchiveTotal(total_, Size);

    const int64_t headerAt = out_.Position();
    // Holds the place: with an 8-byte name it takes 25 + 8 = 33 bytes, and the second write covers
    // exactly those because the name is the same.
    WriteEntryHeader(out_, entry, Size, {});
    const TCompressedEntry data = CompressEntryData(engine_, Data, Size, Method, entry.Lock, out_);
    const int64_t end = out_.Position();
    out_.Seek(headerAt, SeekOrigin::soBeginning);
    WriteEntryHeader(out_, entry, Size, data);
    out_.Seek(end, SeekOrigin::soBeginning);
    // Taken over only now, so that an exception in the steps above leaves the unfinished entry out
    // of the total.
    total_ = total;
    return data.Method;
}

int TArchiveWriter::AddFile(const std::string& dosPath, const std::string& name, int Method, int32_t Lock) {
    TFileStream data(dosPath, fmOpenRead | fmShareDenyWrite);
    const int64_t size = data.Size();
    if (size > kLongintMax) throw MakeFOpenError(dosPath, "file larger than 2 GB");
    return Add(MakeEntrySource(dosPath, name, Lock), data, static_cast<int32_t>(size), Method);
}

void TArchiveWriter::Finish() {
    const int64_t end = out_.Position();
    // start_ need not be 0: the archive may follow other data on the same stream.
    out_.Seek(start_, SeekOrigin::soBeginning);
    WriteArchiveHeader(engine_, out_, id_, total_);
    out_.Seek(end, SeekOrigin::soBeginning);
}

}  // namespace presetup
