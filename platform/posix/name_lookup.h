// Case-insensitive lookup of one name in a host folder, as DOS programs expect it.
//
// A folder's listing is read once and kept while the folder stays unchanged (same device,
// inode and modification time), and this layer's own creations and deletions are written
// into the kept listing, so expanding many files into one folder reads it once rather than
// once per file. A listing read while the folder was changing (its time is the current
// clock tick) is not trusted for a later lookup. A name that another program makes in the
// same clock tick as one of ours may be missed; the name is then made in the spelling asked.
#pragma once

#include <string>

namespace presetup::posix {

// The host name in folder dir that the Windows-1252 component names with case folded: the
// smallest such name in byte order; empty when there is none (or dir cannot be read).
// isFolder, when given, tells whether dir is a folder at all.
std::string FindNameNoCase(const std::string& dir, const std::string& component, bool* isFolder = nullptr);

// The same in the folder a descriptor holds (held_folder.h): its listing is kept by the
// folder's identity, not by a path.
std::string FindNameNoCaseAt(int dirFd, const std::string& component);

// This layer made, or removed, the host name in dir (or in the folder dirFd holds).
void NoteNameCreated(const std::string& dir, const std::string& name);
void NoteNameRemoved(const std::string& dir, const std::string& name);
void NoteNameCreatedAt(int dirFd, const std::string& name);
void NoteNameRemovedAt(int dirFd, const std::string& name);

// The folder and the last name of a host path ("/a/b" -> "/a", "b").
void SplitLastName(const std::string& hostPath, std::string& dir, std::string& name);

}  // namespace presetup::posix
