// The byte I/O of one codec run: buffered input with progress, cancel and unscrambling;
// buffered output with its limit, scrambling and spill; the running checksums.
//
// A TCodecRun is the guard of one run: its constructor is the set-up (buffers, counters, key
// bytes, RLE state reset), its destructor the release. Codecs see only this header. They read
// with GetInputByte, test InputExhausted after each call, and write with PutOutputByte; the
// bulk forms (TakeInput, PutOutputBytes) are exact equivalents for bytes at hand. The driver
// calls Flush once after the codec returned normally; an exception skips it, so bytes still
// buffered are lost, as they must be.
//
// The common paths are inline: one pointer comparison and one load or store. Refill (with the
// progress event), spill and the output limit live out of line. Checksums, scrambling and
// unscrambling are applied a buffer at a time; the observable values are those of a byte-by-byte
// implementation: the input sum over the raw bytes taken, the output sum over the bytes stored
// after scrambling, and key byte k mod 4 for the k-th byte of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codecs/codec_types.h"
#include "platform/requires.h"

namespace presetup {

class TStream;

constexpr int32_t BufferSize = 8192;
constexpr uint8_t RLEMarker = 0x94;

// Run-length codec state; reset by every set-up.
struct TRleState {
    uint8_t LastByte = 0;
    int16_t RunCount = 0;
    bool InRun = false;
    bool AtFirstByte = true;
};

// What the set-up takes from the component.
struct TCodecSettings {
    TShowProgressEvent OnShowProgress;  // copied: a change during the run takes effect next run
    int32_t Key = 0;
    int32_t CompressMargin = 0;
};

// Done as a percentage of Total without 32-bit overflow. REQUIRES: Total > 0.
int16_t PercentOf(int32_t Done, int32_t Total);

// The sum of n bytes mod 2^32, the form every checksum of the engine and the tools takes;
// 16 bytes a step.
uint32_t ByteSum(const uint8_t* bytes, size_t n);

class TCodecRun {
public:
    // Set-up. Raises EOutOfMemory when the buffers cannot be allocated.
    TCodecRun(TStream& dest, TStream& source, int32_t sourceSize, TCProcessMode mode, bool unscramble,
              const TCodecSettings& settings);
    ~TCodecRun();
    TCodecRun(const TCodecRun&) = delete;
    TCodecRun& operator=(const TCodecRun&) = delete;

    // The next input byte; 0 with InputExhausted set when no data byte can be delivered.
    uint8_t GetInputByte() {
        if (in_pos_ != in_end_) [[likely]]
            return *in_pos_++;
        return Refill();
    }
    bool InputExhausted() const { return input_exhausted_; }

    // Appends one output byte. Raises EUnableToCompress when the output limit is used up,
    // EWriteError when a full buffer cannot be spilled.
    void PutOutputByte(uint8_t b) {
        if (out_pos_ == out_stop_) [[unlikely]]
            MakeRoom();
        *out_pos_++ = b;
    }

    // Appends count bytes, exactly as count calls of PutOutputByte would (the same spills, the
    // same point of failure at the output limit). REQUIRES: count >= 0.
    void PutOutputBytes(const uint8_t* bytes, int32_t count);

    // The bytes GetInputByte would deliver next without a refill; 0 once InputExhausted is set.
    // Taking them with TakeInput is the same as taking them one by one: only a refill is seen
    // outside the run.
    int32_t InputBuffered() const { return input_exhausted_ ? 0 : static_cast<int32_t>(in_end_ - in_pos_); }
    // The next n buffered bytes, taken. REQUIRES: 0 <= n <= InputBuffered().
    const uint8_t* TakeInput(int32_t n) {
        PRESETUP_REQUIRES(n >= 0 && n <= InputBuffered());
        const uint8_t* p = in_pos_;
        in_pos_ += n;
        return p;
    }

    // b combined with the next key byte.
    uint8_t ScrambleByte(uint8_t b) {
        const uint8_t r = b ^ key_bytes_[key_index_];
        key_index_ = (key_index_ + 1) & 3;
        return r;
    }

    // Writes the bytes still buffered. Called once, after the codec returned normally.
    void Flush();

    // How many times the codec asked for a byte after its input was used up (a bit reader's
    // look-ahead at the end asks a few times; a cut stream asks for every missing byte).
    int32_t InputOverrun() const { return input_overrun_; }
    // For a reader that stops asking once InputExhausted is set and reads zero bytes in their
    // place: counts one such byte, as a call of GetInputByte would have.
    void NoteOverrun() {
        if (input_overrun_ < INT32_MAX) ++input_overrun_;
    }

    int32_t InputChecksum() const;   // raw bytes taken so far
    int32_t OutputChecksum() const;  // bytes stored so far, after scrambling
    int32_t OutputCount() const;

    TRleState rle;

private:
    uint8_t Refill();
    void MakeRoom();
    void Spill(int32_t count);
    int32_t OutputLimitLeft() const;

    TStream& dest_;
    TStream& source_;
    TShowProgressEvent progress_;
    std::unique_ptr<uint8_t[]> in_buf_;
    std::unique_ptr<uint8_t[]> out_buf_;

    // Input side.
    uint8_t* in_pos_ = nullptr;
    uint8_t* in_end_ = nullptr;
    int32_t input_remaining_;
    int32_t input_chunk_ = BufferSize;
    int32_t input_done_ = 0;
    uint32_t input_sum_done_ = 0;   // raw sum of buffers already consumed
    uint32_t in_buf_raw_sum_ = 0;   // raw sum of the current buffer
    uint8_t in_buf_key_index_ = 0;  // key index of the current buffer's first byte
    bool input_exhausted_ = false;
    int32_t input_overrun_ = 0;
    bool unscramble_input_;

    // Output side. out_stop_ is the nearer of the buffer's end and the output limit.
    uint8_t* out_pos_ = nullptr;
    uint8_t* out_stop_ = nullptr;
    uint8_t* out_mark_ = nullptr;  // where limit_at_mark_ was taken
    int32_t limit_at_mark_;
    int32_t spilled_count_ = 0;
    uint32_t output_sum_spilled_ = 0;
    bool scramble_output_;

    uint8_t key_bytes_[4];
    uint8_t key_index_ = 0;
};

}  // namespace presetup
