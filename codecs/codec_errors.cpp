/*
 * Fixes the message text of both codec exceptions in one place.
 */
#include "codecs/codec_errors.h"

namespace presetup {

ELZHBadDecodeTable::ELZHBadDecodeTable() : EDataError("Bad decode table in archive!") {}

EUnableToCompress::EUnableToCompress() : Exception("Could not compress data") {}

}  // namespace presetup
