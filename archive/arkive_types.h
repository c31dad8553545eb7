// Vocabulary shared by the archive engine and the programs: the event types of TArkive with
// their published parameter lists, beside a codec run's (codecs/codec_types.h) and the method
// numbers (codecs/codec_table.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "codecs/codec_table.h"
#include "codecs/codec_types.h"

namespace presetup {

class TStream;
struct THostPath;

// Events: a bound handler or nothing; the engine tests for presence before each call.
using TFilenameCheckEvent = std::function<void(std::string& filepath, TCProcessMode mode)>;
using TPackEvent = std::function<void(TStream& dest, TStream& source, std::string& CompressID, int32_t& Outputsize,
                                      int32_t& checksum)>;
using TExpandEvent = std::function<void(TStream& dest, TStream& source, int32_t Sourcesize, int32_t Destsize,
                                        const std::string& CompressID, int32_t& checksum)>;
using TRecognizeEvent = std::function<void(const std::string& CompressID, bool& recognized)>;
// An entry that is written nowhere: Name as stored, Reason a short text ("unsafe entry name").
using TRefuseEntryEvent = std::function<void(const std::string& Name, const std::string& Reason)>;
// A file that holds nothing but an unfinished entry: Path, its host path, as it is about to be
// created (a folder no DOS path names has files no DOS path names), an empty Path once it is
// in place or deleted.
using TUnfinishedFileEvent = std::function<void(const THostPath& Path)>;

}  // namespace presetup
