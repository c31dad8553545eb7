// What the run expanded into its temporary folder, kept so that the clean-up can delete it
// all: every file it wrote and every folder it made there, and nothing else.
//
// The expansion tells it about each entry before the entry is written (Before, from
// OnCheckFile), and then whether it was written (Written, from OnEntryWritten) or the
// expansion failed in it (Failed). An entry is expanded into a temporary file and renamed into place once verified
// (TArkive::ReplaceWhenVerified), so a failed entry leaves what stood at its name as it was,
// and a file that stood there before the run stays unless an entry replaced it.
// Needs: the held folder the run expands into (platform/held_folder.h). Guarantees: nothing
// here raises; folders are walked name by name and links are never followed; a folder that
// holds anything the run did not write stays.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace presetup {

class THeldFolder;
struct TFolderEntry;

// What stands at a path below folder (names separated by backslashes), walked name by name
// without following a link; nullopt when nothing, or a folder on the way is none.
std::optional<TFolderEntry> FindBelow(const THeldFolder& folder, const std::string& path);

class TExpandedFiles {
public:
    // Deletes one file of a folder, as the run's host deletes it.
    using TDelete = std::function<bool(const THeldFolder& folder, const std::string& name)>;

    // path: the DOS path the entry is about to be written to; one outside the folder is none
    // of the run's to delete and is not kept.
    void Before(const THeldFolder& folder, const std::string& path);
    void Written();
    void Failed();

    // Deletes every file kept, in the order written, then every folder made, deepest first;
    // deleted receives the DOS path of each file and folder deleted.
    void DeleteAll(const THeldFolder& folder, const TDelete& deleteFile,
                   const std::function<void(const std::string& path)>& deleted) const;

    // Paths below the folder, separated by backslashes.
    const std::vector<std::string>& Files() const { return files_; }
    const std::vector<std::string>& Folders() const { return folders_; }

private:
    struct TPending {
        std::string Name;  // below the folder
        bool StoodBefore;  // something stood at the name before the entry
    };
    void Keep(std::vector<std::string>& list, const std::string& name);

    std::optional<TPending> pending_;
    std::vector<std::string> files_;
    std::vector<std::string> folders_;  // in the order made, a folder before the folders in it
};

}  // namespace presetup
