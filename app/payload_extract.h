// Unpacking the bootstrapper's own payload into a folder without running it (/extract=DIR,
// --extract DIR), for people who look inside a setup before they run it, or install by hand.
//
// Guarantees: nothing is started and C:\temp is not made; the program file is only read. The
// folder, any host path, is made when missing and held for the expansion, and the entries are
// written below it by the rules of arkive extract (archive/arkive.h, PrepareFolderExtraction):
// names that could reach outside it and folders that are links are refused, an existing file
// is replaced only once its entry verified. One line per entry written, per entry refused and
// per failure goes to print (UTF-8).
#pragma once

#include <functional>
#include <string>

#include "app/exit_codes.h"

namespace presetup {

struct THostPath;

// Returns Success when every entry was written; Damaged when the file has no payload or the
// archive's own data is wrong (archive/errors.h, IsDataError); ExpansionFailed when the folder
// cannot take the entries (it cannot be made, its DOS spelling leaves no room for a name below
// it, an entry is refused, a write fails, the disk is full).
TRunOutcome ExtractPayload(const THostPath& program, const std::string& folder,
                           const std::function<void(const std::string& line)>& print);

}  // namespace presetup
