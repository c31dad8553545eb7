// Names in a pack job: the stored form of an entry name, names as Windows compares them, and
// the job's messages and warnings.
#pragma once

#include <string>

#include "platform/exceptions.h"

namespace presetup::cli {

// The stored form of an entry name given in UTF-8 (folders separated by '/', '\' too on
// Windows): Windows-1252, '\' between folders. A leading root (and on Windows a drive) and
// "." components are dropped; rootDropped is set when a root was. Returns empty and sets
// refusal to the reason for a name that cannot be stored: a ".." component, a control
// character, a colon, a component ending in a dot or a space, a character Windows-1252 cannot
// hold, more than 255 bytes, nothing left.
std::string StoredName(const std::string& utf8, bool& rootDropped, std::string& refusal);

// A stored name as Windows compares names: letters in either case are one, in Windows-1252 as
// in ASCII. Two stored names are one file on extraction when their folded forms are equal.
std::string FoldedName(const std::string& cp1252);

// The job's messages: a warning on stderr as "arkive COMMAND: text", and the error for a
// file that cannot be packed, naming its host path.
void PackWarning(const std::string& command, const std::string& text);
Exception PackError(const std::string& hostPath, const std::string& reason);

}  // namespace presetup::cli
