// Preconditions that are checked: PRESETUP_REQUIRES(cond) states what a function needs of its
// caller, where a header's REQUIRES: comment says it in words.
//
// Checked builds (the sanitizer build and Debug builds, which define PRESETUP_CHECKED=1; the
// whole test suite runs in the sanitizer build) stop the program at a broken precondition with
// the condition, file and line on stderr. Release builds compile the check to nothing (the
// condition is not evaluated), so it may stand on the hottest path.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace presetup {

[[noreturn]] inline void RequiresFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: precondition failed: %s\n", file, line, condition);
    std::abort();
}

}  // namespace presetup

#if defined(PRESETUP_CHECKED) && PRESETUP_CHECKED
#define PRESETUP_REQUIRES(cond) ((cond) ? static_cast<void>(0) : ::presetup::RequiresFailed(#cond, __FILE__, __LINE__))
#else
#define PRESETUP_REQUIRES(cond) static_cast<void>(sizeof(!(cond)))
#endif
