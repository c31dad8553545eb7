/*
 * Builds all-or-error transfers and size measurement on each stream's own Read, Write and Seek,
 * and supplies the memory and counting streams. A short transfer becomes an exception in
 * ReadBuffer or WriteBuffer, and CopyFrom passes it on. Both streams share one seek rule, which
 * lets the position stand beyond the end.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cstring>

#include "platform/exceptions.h"

namespace presetup {

int64_t TStream::Size() {
    const int64_t here = Position();
    const int64_t end = Seek(0, SeekOrigin::soEnd);
    Seek(here, SeekOrigin::soBeginning);
    return end;
}

void TStream::ReadBuffer(void* buffer, int32_t count) {
    // Read is called once, so a short delivery raises even if more bytes would follow.
    if (count != 0 && Read(buffer, count) != count) throw MakeReadError();
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
    if (count != 0 && Write(buffer, count) != count) throw MakeWriteError(WriteFailure());
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    constexpr int32_t kChunk = 64 * 1024;
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(count, 0), kChunk)));
    int64_t left = count;
    // 150000 bytes move as 65536, 65536 and 18928; chunks written before an error stay written.
    while (left > 0) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(left, kChunk));
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        left -= n;
    }
    return count;
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
    // The position test comes first because the unsigned subtraction below would wrap for a
    // position past the end.
    if (count <= 0 || pos_ >= data_.size()) return 0;
    const size_t n = std::min(static_cast<size_t>(count), data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<int32_t>(n);
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    const size_t n = static_cast<size_t>(count);
    if (pos_ + n > data_.size()) data_.resize(pos_ + n);
    std::memcpy(data_.data() + pos_, buffer, n);
    pos_ += n;
    return count;
}

namespace {
int64_t Reposition(int64_t current, int64_t size, int64_t offset, SeekOrigin origin) {
    int64_t base = 0;
    if (origin == SeekOrigin::soCurrent) base = current;
    if (origin == SeekOrigin::soEnd) base = size;
    // Clamped at the start only: from position 3, an offset of -5 gives 0.
    return std::max<int64_t>(0, base + offset);
}
}  // namespace

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    pos_ = static_cast<size_t>(Reposition(static_cast<int64_t>(pos_), Size(), offset, origin));
    return static_cast<int64_t>(pos_);
}

int32_t TNullStream::Write(const void*, int32_t count) {
    if (count <= 0) return 0;
    pos_ += count;
    // Rewriting after a seek back leaves the size unchanged until the position passes it.
    size_ = std::max(size_, pos_);
    return count;
}

int64_t TNullStream::Seek(int64_t offset, SeekOrigin origin) {
    pos_ = Reposition(pos_, size_, offset, origin);
    return pos_;
}

}  // namespace presetup
