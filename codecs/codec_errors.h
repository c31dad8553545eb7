// The exceptions a codec run raises besides the platform's stream and memory errors. Each
// carries one fixed message, built only in codec_errors.cpp; the archive engine's own
// exceptions (archive/errors.h) include this header, so a caller that catches the engine's
// errors sees these too.
#pragma once

#include "platform/exceptions.h"

namespace presetup {

// A decoder met a code table no encoder makes (an LH5 block's code lengths): the stream is
// damaged, or was unscrambled with the wrong key.
class ELZHBadDecodeTable : public EDataError {
public:
    ELZHBadDecodeTable();
};

// A compressed stream reached its output limit (the source size less the compress margin).
class EUnableToCompress : public Exception {
public:
    EUnableToCompress();
};

}  // namespace presetup
