// Where an expanded entry is written: the folder that takes its file, held while the file is
// written (a folder of the caller's held target, walked name by name, or the entry's own
// folder opened by its path), and the output file in it.
//
// Needs: the held folders of platform/ (held_folder.h). Guarantees: every folder and stream is
// an owner; a folder on the way that is a link is reported, never entered.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "archive/arkive_types.h"
#include "platform/file_stream.h"
#include "platform/held_folder.h"
#include "platform/replacing_file.h"

namespace presetup {

class TArkive;

// Reasons for writing an entry nowhere.
constexpr const char* kUnsafeName = "unsafe entry name";
constexpr const char* kPathTooLong = "path longer than 255 characters";
constexpr const char* kThroughLink = "a folder on its path is a symbolic link";
constexpr const char* kFolderAtName = "a folder stands at its name";
constexpr const char* kReadOnlyAtName = "the file at its name is read-only";
constexpr const char* kCannotOpenAtName = "what stands at its name cannot be replaced: ";
constexpr const char* kNoFolder = "its folder cannot be created";

struct TEntryPlace {
    std::optional<THeldFolder> Opened;    // the folder opened for this entry, if any
    const THeldFolder* Folder = nullptr;  // the folder that takes the file
    std::string Name;                     // the file's name in it
    // What stood at Name when the place was found (nullopt: nothing), looked up once for every
    // check of the entry and its output.
    std::optional<TFolderEntry> Standing;
    bool Cleared = false;  // Obstacle found nothing in the way: the output need not ask again
};

// Finds the place of path (a full DOS path of the entry's file). Below the component's
// TargetPath, with a TargetFolder, each folder of the rest is opened (with MakeDirectories
// created) through the held folder; elsewhere the last folder is opened by its path (made
// first, with its parents, when MakeDirectories is set and there is no TargetFolder). Returns
// kThroughLink for a folder on the way that is a link (nothing is made then), else nullptr,
// with what stands at the name in place.Standing; raises EInOutError when MakeDirectories
// cannot make a folder, and EFCreateError when a folder cannot be opened.
const char* FindEntryPlace(const TArkive& c, const std::string& path, TEntryPlace& place);

// What keeps an entry from replacing what stands at the place (place.Standing), empty for
// nothing, which marks the place Cleared: a folder, a read-only file (unless replaceReadOnly),
// a file another stream holds, a device. A link, FIFO or socket is replaced whatever it leads
// to, as none holds a file's bytes.
std::string Obstacle(TEntryPlace& place, bool replaceReadOnly);

// The output file of one entry. Written straight into its name, closing it ends with the
// entry's attributes on every way out but a refused key, where the file is deleted instead.
// Replacing only once verified, only Close() keeps it: over what stood at the name it is
// written into a temporary file that Close() renames into place (over a link itself, not
// what it leads to); where nothing stood it is written in place. Every other way out deletes
// it. With replaceReadOnly a read-only file at the name is replaced like a link is.
class TOutputFile {
public:
    // unfinished, when bound, is told the file's host path while it holds an unfinished entry
    // that only this output has (a temporary file, or a fresh name until verified).
    TOutputFile(TEntryPlace& place, uint16_t attributes, bool replaceWhenVerified, bool replaceReadOnly,
                const TUnfinishedFileEvent& unfinished = {});
    // The way out after a failure: the failure already leaving must not be replaced, and a
    // destructor must not raise, so a failure to set the attributes here leaves the file as
    // it is.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // The normal way out, whose failures leave as they are.
    void Close();
    TFileStream& Stream();
    void Discard();

private:
    void Finished();

    const THeldFolder& folder_;
    std::string name_;
    std::unique_ptr<TReplacingFile> replacing_;  // written beside name_, or null: straight into name_
    bool fresh_ = false;                         // written into name_, where nothing stood, until verified
    bool replace_read_only_;
    uint16_t attributes_;
    std::unique_ptr<TFileStream> stream_;               // written straight into name_
    const TUnfinishedFileEvent* unfinished_ = nullptr;  // told while the file is unfinished
};

}  // namespace presetup
