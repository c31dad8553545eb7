// Files relative to a folder's descriptor, with the DOS rules the file services keep: the one
// place where the POSIX layer opens, deletes and gives attributes to a file. Path-based
// services pass AT_FDCWD and a whole host path; a held folder (held_folder.h) its descriptor
// and one name.
//
// Guarantees: nothing here raises; a failure is the result, with its reason where one is told.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace presetup::posix {

enum class TFollow { Links, Never };

// Opens name relative to dirFd with TFileStream's modes and share rules (file_stream.h);
// returns the descriptor (close-on-exec), or -1 with reason set. Never follows a link at the
// name for fmCreate (a link, FIFO or device there is replaced by a new file), nor for any mode
// with TFollow::Never (a link there then fails). created tells whether a new name was made.
int OpenFileAt(int dirFd, const std::string& name, uint16_t mode, TFollow follow, std::string& reason, bool& created);

// Deletes the file or link at name (not a folder), as DeleteFile does: false when missing, held
// open through this layer, or read-only unless clearReadOnly. (POSIX needs no write bit to
// delete a name: the read-only rule is the DOS one this layer keeps.)
bool DeleteFileAt(int dirFd, const std::string& name, bool clearReadOnly);

// The DOS attributes beside the mode: hidden, system, archive, and a directory's read-only
// (on DOS it does not stop files being made inside, which clearing the write bits would), kept
// in the extended attribute kDosAttrName as "0x<hex>".
constexpr const char* kDosAttrName = "user.DOSATTRIB";
uint16_t KeptBitsMask(bool directory);
// The kept bits of the attribute's text (n bytes, as getxattr returned).
uint16_t ParseKeptBits(const char* text, long n, bool directory);
std::string KeptBitsText(uint16_t bits);
// The mode that gives a file the read-only of attributes: no write bits, or the owner's back.
mode_t ModeForAttributes(mode_t mode, uint16_t attributes);

// DOS attributes of what the open descriptor fd names (stat st), as DosAttributesOf does.
uint16_t DosAttributesOfFd(int fd, const struct stat& st);
// Sets them through fd: the write bits for read-only, the kept bits beside the mode.
bool SetDosAttributesOfFd(int fd, uint16_t attributes);

}  // namespace presetup::posix
