// What both hosts' drive tables keep for SetDriveRoot: a folder put in a drive letter's place,
// one slot per letter.
#pragma once

#include <array>

namespace presetup {

// The slot of a drive letter, 0..25 for A..Z in either case, -1 for anything else.
constexpr int DriveIndex(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

// Folder: the host's path string.
template <class Folder>
struct TDriveOverride {
    bool set = false;
    Folder folder;  // empty: the letter is unmapped
};

template <class Folder>
using TDriveOverrides = std::array<TDriveOverride<Folder>, 26>;

}  // namespace presetup
