// Listing and checking the bootstrapper's own payload without running it (/list, /check).
//
// Guarantees: nothing is written anywhere and C:\temp is not made; the program file is only
// read. List prints the eight texts and one line per entry (method, original size, date,
// name); Check expands every entry into nothing, verifying its checksum, and prints one line
// per entry. Names and texts are printed as UTF-8.
#pragma once

#include <functional>
#include <string>

#include "app/exit_codes.h"
#include "app/settings.h"

namespace presetup {

struct THostPath;

// Lists or checks the program file's payload, as the settings ask, printing through print.
// Returns Success for a sound payload; Damaged when there is none, its archive cannot be read
// or ends before its header's total, or an entry does not verify.
TRunOutcome ReportPayload(const THostPath& program, const TSettings& settings,
                          const std::function<void(const std::string& line)>& print);

}  // namespace presetup
