/*
 * Moves one codec run's bytes between two streams through a pair of 8,192-byte buffers. When the
 * inline reader runs dry, Refill loads, sums and unscrambles the next chunk and reports progress.
 * When the inline writer meets its stop pointer, MakeRoom either fails at the output limit or
 * spills the full buffer; Flush writes what is left. Both directions share one key index, which
 * works because the constructor turns on at most one of unscrambling and scrambling. The checksum
 * getters add the totals of finished buffers to the used part of the current one, so they also
 * work mid-run.
 */
#include "codecs/codec_io.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>  // every x86-64 target; the x86 build asks for it
#endif

#include "codecs/codec_errors.h"
#include "platform/stream.h"

namespace presetup {

namespace {

std::unique_ptr<uint8_t[]> AllocateBuffer() {
    try {
        // The bytes start uninitialized, so nothing may read past what a refill or a put has
        // stored.
        return std::make_unique_for_overwrite<uint8_t[]>(BufferSize);
    } catch (const std::bad_alloc&) {
        throw MakeOutOfMemory();
    }
}

// Sum of the bytes as they are after combining with the key stream from keyIndex on.
uint32_t KeyedSum(const uint8_t* p, size_t n, const uint8_t key[4], unsigned keyIndex) {
    uint32_t s = 0;
    for (size_t i = 0; i < n; ++i) s += static_cast<uint8_t>(p[i] ^ key[(keyIndex + i) & 3]);
    return s;
}

void ApplyKey(uint8_t* p, size_t n, const uint8_t key[4], unsigned keyIndex) {
    for (size_t i = 0; i < n; ++i) p[i] ^= key[(keyIndex + i) & 3];
}

int32_t ClampToLongint(int64_t v) {
    // The caller subtracts in 64 bits, so an extreme margin saturates here instead of wrapping
    // round.
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

uint32_t ByteSum(const uint8_t* bytes, size_t n) {
    uint32_t s = 0;
    size_t i = 0;
#ifdef __SSE2__
    // psadbw adds 8 bytes into each 64-bit half; four accumulators keep the adds independent.
    __m128i acc[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    const __m128i zero = _mm_setzero_si128();
    for (; i + 64 <= n; i += 64) {
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16 * k));
            acc[k] = _mm_add_epi64(acc[k], _mm_sad_epu8(v, zero));
        }
    }
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        acc[0] = _mm_add_epi64(acc[0], _mm_sad_epu8(v, zero));
    }
    const __m128i all = _mm_add_epi64(_mm_add_epi64(acc[0], acc[1]), _mm_add_epi64(acc[2], acc[3]));
    // The sum is kept modulo 2^32: the low 32 bits of each half are all it needs.
    s = static_cast<uint32_t>(_mm_cvtsi128_si32(all)) +
        static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(all, all)));
#endif
    // Takes the tail, or everything without SSE2: of 100 bytes, 64 go in the first loop, 32 in the
    // second and 4 here.
    for (; i < n; ++i) s += bytes[i];
    return s;
}

int16_t PercentOf(int32_t Done, int32_t Total) {
    PRESETUP_REQUIRES(Total > 0);
    // Dividing Total first avoids the multiplication: 8,192 of 150,000 gives 8,192 / 1,500 = 5.
    // The other path gives 819,200 / 20,000 = 40 for 8,192 of 20,000.
    if (Total > 100000) return static_cast<int16_t>(Done / (Total / 100));
    return static_cast<int16_t>((static_cast<int64_t>(Done) * 100) / Total);
}

TCodecRun::TCodecRun(TStream& dest, TStream& source, int32_t sourceSize, TCProcessMode mode, bool unscramble,
                     const TCodecSettings& settings)
    : dest_(dest),
      source_(source),
      progress_(settings.OnShowProgress),
      in_buf_(AllocateBuffer()),
      out_buf_(AllocateBuffer()),
      input_remaining_(sourceSize),
      unscramble_input_(mode == pmExpand && settings.Key != 0 && unscramble),
      limit_at_mark_(mode == pmExpand ? std::numeric_limits<int32_t>::max()
                                      : ClampToLongint(int64_t{sourceSize} - settings.CompressMargin)),
      scramble_output_(mode == pmCompress && settings.Key != 0) {
    in_pos_ = in_end_ = in_buf_.get();
    out_pos_ = out_mark_ = out_buf_.get();
    // A limit below zero still gives a stop inside the buffer, at its start, so the first put
    // enters MakeRoom and raises.
    out_stop_ = out_pos_ + std::clamp<int32_t>(limit_at_mark_, 0, BufferSize);
    const auto key = static_cast<uint32_t>(settings.Key);
    // Lowest byte first: key 0x04030201 gives 1, 2, 3, 4.
    for (int i = 0; i < 4; ++i) key_bytes_[i] = static_cast<uint8_t>(key >> (8 * i));
}

TCodecRun::~TCodecRun() = default;

uint8_t TCodecRun::Refill() {
    // Every byte of the current buffer has been taken.
    input_sum_done_ += in_buf_raw_sum_;
    in_buf_raw_sum_ = 0;
    in_pos_ = in_end_ = in_buf_.get();

    // Set before anything can fail, so every early return, or an exception from the read, leaves
    // it set; only a delivered byte clears it.
    input_exhausted_ = true;
    if (input_remaining_ <= 0) {
        if (input_overrun_ < std::numeric_limits<int32_t>::max()) ++input_overrun_;
        return 0;
    }
    // The last chunk shrinks to what is left: 10,000 bytes are read as 8,192 and then 1,808.
    if (input_chunk_ > input_remaining_) input_chunk_ = input_remaining_;
    const int32_t n = source_.Read(in_buf_.get(), input_chunk_);
    if (n <= 0) {
        ++input_overrun_;
        return 0;
    }
    input_remaining_ -= n;
    in_end_ = in_buf_.get() + n;
    // Must come before ApplyKey, which overwrites the raw bytes in place.
    in_buf_raw_sum_ = ByteSum(in_buf_.get(), static_cast<size_t>(n));
    if (unscramble_input_) {
        // Kept because key_index_ moves on to the next buffer, while InputChecksum needs this
        // buffer's own starting index.
        in_buf_key_index_ = key_index_;
        ApplyKey(in_buf_.get(), static_cast<size_t>(n), key_bytes_, key_index_);
        key_index_ = static_cast<uint8_t>((key_index_ + n) & 3);
    }

    if (progress_) {
        input_done_ += n;
        // Done plus remaining stays equal to the source size. The handler gets the variable by
        // reference and cancels by setting it to -1.
        int32_t percentage = PercentOf(input_done_, input_done_ + input_remaining_);
        progress_(percentage);
        if (percentage == -1) return 0;  // cancelled: the bytes stay buffered, the flag stays set
    }
    input_exhausted_ = false;
    return *in_pos_++;
}

void TCodecRun::PutOutputBytes(const uint8_t* bytes, int32_t count) {
    PRESETUP_REQUIRES(count >= 0);
    while (count > 0) {
        // Room is made exactly where the byte-by-byte path would make it: before the byte
        // that finds the buffer (or the limit) used up.
        if (out_pos_ == out_stop_) MakeRoom();
        // At least 1, since MakeRoom returns only with space free, so the loop always advances.
        const int32_t n = std::min(count, static_cast<int32_t>(out_stop_ - out_pos_));
        std::memcpy(out_pos_, bytes, static_cast<size_t>(n));
        out_pos_ += n;
        bytes += n;
        count -= n;
    }
}

int32_t TCodecRun::OutputLimitLeft() const { return limit_at_mark_ - static_cast<int32_t>(out_pos_ - out_mark_); }

void TCodecRun::MakeRoom() {
    const int32_t left = OutputLimitLeft();
    // Tested before the spill, so a limit that ends exactly at the buffer's end raises without
    // writing that buffer.
    if (left <= 0) throw EUnableToCompress();
    if (out_pos_ == out_buf_.get() + BufferSize) {
        Spill(BufferSize);
        out_pos_ = out_buf_.get();
    }
    out_mark_ = out_pos_;
    // Rebasing carries the limit across the spill: with a limit of 10,000, the first full buffer
    // leaves 1,808, and the stop moves to that offset.
    limit_at_mark_ = left;
    const auto room = static_cast<int32_t>(out_buf_.get() + BufferSize - out_pos_);
    out_stop_ = out_pos_ + std::min(left, room);
}

void TCodecRun::Spill(int32_t count) {
    uint8_t* buf = out_buf_.get();
    if (scramble_output_) {
        ApplyKey(buf, static_cast<size_t>(count), key_bytes_, key_index_);
        key_index_ = static_cast<uint8_t>((key_index_ + count) & 3);
    }
    // Summed after scrambling, so the total covers the bytes as written; it and the count are
    // added only once WriteBuffer has returned.
    const uint32_t sum = ByteSum(buf, static_cast<size_t>(count));
    dest_.WriteBuffer(buf, count);
    output_sum_spilled_ += sum;
    spilled_count_ += count;
}

void TCodecRun::Flush() {
    const auto pending = static_cast<int32_t>(out_pos_ - out_buf_.get());
    if (pending == 0) return;
    // Read before out_pos_ is reset, because the limit left is measured from the old position.
    const int32_t left = OutputLimitLeft();
    Spill(pending);
    out_pos_ = out_mark_ = out_buf_.get();
    limit_at_mark_ = left;
    out_stop_ = out_pos_ + std::clamp<int32_t>(left, 0, BufferSize);
}

int32_t TCodecRun::InputChecksum() const {
    const auto taken = static_cast<size_t>(in_pos_ - in_buf_.get());
    // Combining with the key a second time restores the raw bytes, and bytes buffered but not yet
    // taken stay out of the sum.
    const uint32_t part = unscramble_input_ ? KeyedSum(in_buf_.get(), taken, key_bytes_, in_buf_key_index_)
                                            : ByteSum(in_buf_.get(), taken);
    return static_cast<int32_t>(input_sum_done_ + part);
}

int32_t TCodecRun::OutputChecksum() const {
    const auto pending = static_cast<size_t>(out_pos_ - out_buf_.get());
    const uint32_t part =
        scramble_output_ ? KeyedSum(out_buf_.get(), pending, key_bytes_, key_index_) : ByteSum(out_buf_.get(), pending);
    return static_cast<int32_t>(output_sum_spilled_ + part);
}

int32_t TCodecRun::OutputCount() const { return spilled_count_ + static_cast<int32_t>(out_pos_ - out_buf_.get()); }

}  // namespace presetup
