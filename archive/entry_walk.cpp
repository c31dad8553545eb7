#include "archive/entry_walk.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/stream.h"

namespace presetup {

namespace {

// A stream that cannot seek (a pipe), read forward with a position of its own: seeking ahead
// reads and drops the bytes between, seeking back fails. Its size is unknown and reported as
// unbounded, so reading finds the end.
class TForwardReader : public TStream {
public:
    explicit TForwardReader(TStream& source) : source_(source) {}

    int32_t Read(void* buffer, int32_t count) override {
        const int32_t n = source_.Read(buffer, count);
        if (n > 0) pos_ += n;
        return n;
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t offset, SeekOrigin origin) override {
        int64_t target = -1;
        if (origin == SeekOrigin::soBeginning) target = offset;
        if (origin == SeekOrigin::soCurrent) target = pos_ + offset;
        if (target < pos_) return -1;
        Drop(target - pos_);
        return pos_;
    }
    int64_t Size() override { return std::numeric_limits<int64_t>::max(); }

    // Reads and drops up to count bytes; stops at the end.
    void Drop(int64_t count) {
        std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(count, 64 * 1024)));
        while (count > 0) {
            const int32_t n = Read(chunk.data(), static_cast<int32_t>(std::min<int64_t>(count, int64_t(chunk.size()))));
            if (n <= 0) return;
            count -= n;
        }
    }

private:
    TStream& source_;
    int64_t pos_ = 0;
};

bool Seekable(TStream& stream) {
    const int64_t here = stream.Position();
    return here >= 0 && stream.Seek(here, SeekOrigin::soBeginning) == here;
}

}  // namespace

TEntryWalk::TEntryWalk(const TArkive& engine, TStream& stream) : engine_(engine), data_(&stream) {
    if (!Seekable(stream)) {
        forward_ = std::make_unique<TForwardReader>(stream);
        data_ = forward_.get();
    }
    engine.ReadArchiveHeader(*data_, header_, id_);
}

TEntryWalk::~TEntryWalk() = default;

EArchiveEndsEarly TEntryWalk::EndsEarly() const {
    return EArchiveEndsEarly(total_, header_.TotalSize, end_ == TEnd::InsideHeader);
}

void TEntryWalk::SkipRest() {
    if (data_end_ < 0) return;
    const int64_t here = data_->Position();
    if (here < 0 || here >= data_end_) return;
    if (data_->Seek(data_end_, SeekOrigin::soBeginning) == data_end_) return;
    // A stream that can tell its position but not seek (standard input): read over the rest.
    TForwardReader(*data_).Drop(data_end_ - here);
}

bool TEntryWalk::Next() {
    SkipRest();
    if (total_ >= header_.TotalSize) {
        end_ = TEnd::TotalMet;
        return false;
    }
    const int64_t before = data_->Position();
    if (!engine_.ReadEntryHeader(*data_, entry_, name_)) {
        end_ = data_->Position() == before ? TEnd::StreamEnd : TEnd::InsideHeader;
        data_end_ = -1;
        return false;
    }
    // A negative compressed size is consumed as 0, as the expansion of such an entry does.
    data_end_ = data_->Position() + std::max(entry_.CompressedSize, 0);
    return true;
}

}  // namespace presetup
