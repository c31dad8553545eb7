#include "archive/codec_io.h"
#include "codecs/rle.h"

namespace presetup {

void ExpandRLE(CodecRun& run, int32_t /*expectedSize*/) {
    // The state lives in locals for the loop; only the run's own calls can leave it early,
    // and the next set-up resets the stored copy anyway.
    RleState& state = run.rle;
    uint8_t last = state.LastByte;
    int16_t count = state.RunCount;
    for (;;) {
        const uint8_t a = run.GetInputByte();
        if (run.InputExhausted()) break;
        if (a != RLEMarker) {
            run.PutOutputByte(a);
        } else {
            // A marker at the very end reads its missing count as 0: one literal marker.
            count = run.GetInputByte();
            if (count == 0) {
                run.PutOutputByte(RLEMarker);
            } else {
                for (int16_t i = 1; i < count; ++i) run.PutOutputByte(last);
            }
        }
        // After a run token this is the marker, not the repeated byte: a run token straight
        // after another repeats 0x94.
        last = a;
    }
    state.LastByte = last;
    state.RunCount = count;
}

} // namespace presetup
