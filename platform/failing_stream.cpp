#include "platform/failing_stream.h"

#include <algorithm>

#include "platform/exceptions.h"

namespace presetup {

TFailingStream::TFailingStream(TStream& inner, Side side, int64_t budget, Failure failure)
    : inner_(inner), side_(side), left_(std::max<int64_t>(budget, 0)), failure_(failure) {}

int32_t TFailingStream::Allow(int32_t count) {
    if (count <= left_) return count;
    // A device fails on the call that finds nothing left; the bytes before the limit still go
    // through on the call that reaches it, as a partial read or write does.
    if (left_ == 0 && failure_ == Failure::Raise) {
        failed_ = true;
        if (side_ == Side::Read) throw MakeReadError();
        throw MakeWriteError();
    }
    failed_ = true;
    return static_cast<int32_t>(left_);
}

int32_t TFailingStream::Read(void* buffer, int32_t count) {
    if (side_ != Side::Read || count <= 0) return inner_.Read(buffer, count);
    const int32_t n = inner_.Read(buffer, Allow(count));
    left_ -= n;
    return n;
}

int32_t TFailingStream::Write(const void* buffer, int32_t count) {
    if (side_ != Side::Write || count <= 0) return inner_.Write(buffer, count);
    const int32_t n = inner_.Write(buffer, Allow(count));
    left_ -= n;
    return n;
}

}  // namespace presetup
