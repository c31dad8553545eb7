#include <cstring>

#include "codecs/codec_io.h"
#include "codecs/rle.h"

namespace presetup {

namespace {

// Writes `last` count - 1 times: the rest of a run whose first byte was written before.
void PutRepeats(TCodecRun& run, int16_t count, uint8_t last) {
    uint8_t repeats[255];
    if (count <= 1) return;
    std::memset(repeats, last, static_cast<size_t>(count - 1));
    run.PutOutputBytes(repeats, count - 1);
}

}  // namespace

void ExpandRLE(TCodecRun& run, int32_t /*expectedSize*/) {
    // The state lives in locals for the loop; the next set-up resets the stored copy anyway.
    TRleState& state = run.rle;
    uint8_t last = state.LastByte;
    int16_t count = state.RunCount;
    for (;;) {
        if (const int32_t n = run.InputBuffered(); n > 0) {
            // Bytes at hand need no refill: literal stretches between markers go out whole.
            // Taking them at once changes nothing seen outside the run, and every byte is out
            // before a marker's count may need the next refill.
            const uint8_t* p = run.TakeInput(n);
            const uint8_t* const end = p + n;
            while (p != end) {
                const auto* marker =
                    static_cast<const uint8_t*>(std::memchr(p, RLEMarker, static_cast<size_t>(end - p)));
                const uint8_t* const stop = marker ? marker : end;
                if (stop != p) {
                    run.PutOutputBytes(p, static_cast<int32_t>(stop - p));
                    last = stop[-1];
                    p = stop;
                }
                if (p == end) break;
                ++p;  // the marker
                count = p != end ? *p++ : run.GetInputByte();
                if (count == 0) {
                    run.PutOutputByte(RLEMarker);
                } else {
                    PutRepeats(run, count, last);
                }
                last = RLEMarker;
            }
            continue;
        }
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
                PutRepeats(run, count, last);
            }
        }
        // After a run token this is the marker, not the repeated byte: a run token straight
        // after another repeats 0x94.
        last = a;
    }
    state.LastByte = last;
    state.RunCount = count;
}

}  // namespace presetup
