// Instance handles as the host kernels hand them out: from kFirstInstance on, in turn,
// wrapping after 0xFFFF, never one still in use.
#pragma once

#include <cstdint>

#include "platform/process.h"

namespace presetup {

class TInstanceHandles {
public:
    // The next free handle; inUse(handle) tells whether a handle is still taken.
    template <class InUse>
    uint16_t Next(InUse inUse) {
        do next_ = next_ == 0xFFFF ? kFirstInstance : static_cast<uint16_t>(next_ + 1);
        while (inUse(next_));
        return next_;
    }

private:
    uint16_t next_ = kFirstInstance - 1;
};

}  // namespace presetup
