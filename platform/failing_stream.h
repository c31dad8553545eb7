// TFailingStream: a stream that passes everything through to another stream until a byte
// budget on one side (reads or writes) is used up, and from then on fails that side the way a
// real file fails: with short counts, or with the platform's stream errors.
//
// Used to inject faults at every byte position of a run: an archive that cannot be read past
// byte N, an output file that takes only N bytes (a disk that fills up).
//
// Guarantees: exactly the first `budget` bytes of the failing side reach (or come from) the
// inner stream, in order; the call that crosses the budget moves the bytes before it and
// reports how many; every later call on that side moves nothing. With Failure::ShortCount it
// reports 0, so TStream's all-or-error forms raise EReadError / EWriteError; with
// Failure::Raise the call itself raises them, as a device error would. Seek and Size pass
// through; the other side is never limited.
#pragma once

#include <cstdint>

#include "platform/stream.h"

namespace presetup {

class TFailingStream : public TStream {
public:
    enum class Side { Read, Write };
    enum class Failure { ShortCount, Raise };

    // REQUIRES: budget >= 0; inner outlives this stream.
    TFailingStream(TStream& inner, Side side, int64_t budget, Failure failure);

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override { return inner_.Seek(offset, origin); }
    int64_t Size() override { return inner_.Size(); }

    // Whether some call asked for more than the budget left.
    bool Failed() const { return failed_; }

private:
    // The part of count that the budget still allows; marks the failure when it is short.
    int32_t Allow(int32_t count);

    TStream& inner_;
    Side side_;
    int64_t left_;
    Failure failure_;
    bool failed_ = false;
};

}  // namespace presetup
