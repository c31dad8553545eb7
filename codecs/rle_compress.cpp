#include "codecs/codec_io.h"
#include "codecs/rle.h"

namespace presetup {

void PutRun(TCodecRun& run, int16_t Count, uint8_t Value) {
    if (Count == 0 || Count > 2) {
        run.PutOutputByte(RLEMarker);
        run.PutOutputByte(static_cast<uint8_t>(Count));
    } else if (Count == 2) {
        run.PutOutputByte(Value);
    }
}

void CompressRLE(TCodecRun& run) {
    // The state lives in locals for the loop (the byte stores of the I/O would otherwise force
    // it back to memory each byte) and goes back to run.rle when the input ends.
    TRleState& state = run.rle;
    uint8_t last = state.LastByte;
    int16_t count = state.RunCount;
    bool inRun = state.InRun;
    bool atFirst = state.AtFirstByte;
    auto take = [&](uint8_t a) {
        if (inRun) {
            if (a == last && count < 255) {
                ++count;
            } else {
                // The byte that ends a run (also the 256th of a full one) is written as a
                // literal and may begin the next run.
                PutRun(run, count, last);
                last = a;
                if (a == RLEMarker) {
                    PutRun(run, 0, RLEMarker);
                } else {
                    run.PutOutputByte(a);
                }
                inRun = false;
            }
        } else {
            if (a == RLEMarker) {
                PutRun(run, 0, RLEMarker);
            } else if (a == last && !atFirst) {
                // The second equal byte opens a run; nothing is written until it ends.
                count = 2;
                inRun = true;
            } else {
                run.PutOutputByte(a);
            }
            last = a;
        }
        atFirst = false;
    };
    for (;;) {
        if (const int32_t n = run.InputBuffered(); n > 0) {
            // Bytes at hand need no refill: taking them at once changes nothing seen outside.
            const uint8_t* p = run.TakeInput(n);
            for (const uint8_t* const end = p + n; p != end; ++p) take(*p);
            continue;
        }
        const uint8_t a = run.GetInputByte();
        if (run.InputExhausted()) {
            if (inRun) PutRun(run, count, last);
            break;
        }
        take(a);
    }
    state = TRleState{last, count, inRun, atFirst};
}

}  // namespace presetup
