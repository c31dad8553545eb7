// Seekable byte streams: the abstract TStream and an in-memory TMemoryStream.
//
// A stream moves bytes between a caller's buffer and its backing store at a current position.
// Read delivers what it can (possibly fewer bytes than asked, 0 at the end); ReadBuffer,
// WriteBuffer and CopyFrom are the all-or-error forms built on Read and Write.
// Streams are owners of their backing store: not copyable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace presetup {

enum class SeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream() = default;

    // Copies up to count bytes to buffer; returns the count delivered (0 at the end).
    // REQUIRES: count >= 0.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // Writes up to count bytes; returns the count taken (fewer only on failure).
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    // Moves the position; returns the new position from the start.
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, SeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, SeekOrigin::soBeginning); }
    // Size of the backing store; the default measures by seeking to the end and back.
    virtual int64_t Size();

    // Reads exactly count bytes or raises EReadError.
    void ReadBuffer(void* buffer, int32_t count);
    // What stopped the last short Write, for the error it leads to: the file and the cause
    // ("C:\\a.txt (No space left on device)"); empty when this stream cannot tell.
    virtual std::string WriteFailure() { return {}; }
    // Writes exactly count bytes or raises EWriteError, naming WriteFailure().
    void WriteBuffer(const void* buffer, int32_t count);
    // Copies exactly count bytes from source at its position; raises EReadError when the
    // source ends early and EWriteError when this stream cannot take them. Returns count.
    int64_t CopyFrom(TStream& source, int64_t count);
};

// A growable stream in memory; writing past the end extends it with zero bytes between.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }

    const std::vector<uint8_t>& Bytes() const { return data_; }
    std::vector<uint8_t>& Bytes() { return data_; }

private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
};

// A sink that takes every byte and keeps only the count: for verifying without writing.
class TNullStream : public TStream {
public:
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override { return size_; }

private:
    int64_t size_ = 0;
    int64_t pos_ = 0;
};

}  // namespace presetup
