#include "tools/pack_options.h"

#include "tools/commands.h"
#include "tools/options.h"

namespace presetup::cli {

void CheckPackSettings(const TPackSettings& s) {
    if (s.method != kMethodNON && s.method != kMethodRLE && s.method != kMethodLZH && s.method != kMethodLH5)
        throw EUsageError("method must be NON|RLE|LZH|LH5");
    CheckBest(s.best, s.method);
    if (s.lock > 0 && s.key == 0) throw EUsageError("a lock needs a key (-k)");
    if (s.lock == 2 && s.method == kMethodNON)
        throw EUsageError("lock 2 scrambles through a codec: use -m RLE|LZH|LH5");
    if (s.jobs < 0) throw EUsageError("the number of jobs must not be negative");
}

}  // namespace presetup::cli
