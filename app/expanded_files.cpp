#include "app/expanded_files.h"

#include <algorithm>

#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/held_folder.h"

namespace presetup {

namespace {

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> names;
    for (size_t from = 0; from <= path.size();) {
        size_t end = path.find('\\', from);
        if (end == std::string::npos) end = path.size();
        if (end > from) names.push_back(path.substr(from, end - from));
        from = end + 1;
    }
    return names;
}

// Calls act with the folder that holds the last of names (below base, walked name by name);
// false, without calling it, when a folder on the way is missing, a file or a link.
bool InHolder(const THeldFolder& base, const std::vector<std::string>& names,
              const std::function<bool(const THeldFolder& holder, const std::string& name)>& act) {
    if (names.empty()) return false;
    if (names.size() == 1) return act(base, names[0]);
    try {
        THeldFolder at = base.OpenFolder(names[0]);
        for (size_t i = 1; i + 1 < names.size(); ++i) at = at.OpenFolder(names[i]);
        return act(at, names.back());
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace

std::optional<TFolderEntry> FindBelow(const THeldFolder& folder, const std::string& path) {
    std::optional<TFolderEntry> found;
    InHolder(folder, Components(path), [&](const THeldFolder& holder, const std::string& name) {
        found = holder.Find(name);
        return true;
    });
    return found;
}

void TExpandedFiles::Keep(std::vector<std::string>& list, const std::string& name) {
    const auto same = [&](const std::string& kept) { return dos::SameTextAZ(kept, name); };
    if (std::none_of(list.begin(), list.end(), same)) list.push_back(name);
}

void TExpandedFiles::Before(const THeldFolder& folder, const std::string& path) {
    pending_.reset();
    const std::string& base = folder.DosPath();
    if (path.size() <= base.size() || !dos::SameTextAZ(path.substr(0, base.size()), base)) return;
    const std::string name = path.substr(base.size());
    const std::vector<std::string> names = Components(name);
    if (names.empty()) return;
    // The folders of its path that do not stand yet are the ones the entry will make.
    bool stood = true;
    std::optional<THeldFolder> at;
    std::string walked;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        walked += (walked.empty() ? "" : "\\") + names[i];
        const THeldFolder& parent = at ? *at : folder;
        const std::optional<TFolderEntry> entry = parent.Find(names[i]);
        if (!entry) {
            stood = false;
            Keep(folders_, walked);
            for (size_t j = i + 1; j + 1 < names.size(); ++j) Keep(folders_, walked += "\\" + names[j]);
            break;
        }
        // A file or a link on the way: the entry is refused, and nothing of it is written.
        if (entry->Kind != TFolderEntry::TKind::Folder) return;
        try {
            at.emplace(parent.OpenFolder(names[i]));
        } catch (const Exception&) {
            return;
        }
    }
    if (stood) stood = (at ? *at : folder).Exists(names.back());
    pending_ = TPending{name, stood};
}

void TExpandedFiles::Written() {
    if (pending_) Keep(files_, pending_->Name);
    pending_.reset();
}

void TExpandedFiles::Failed() {
    // What stands at a name where nothing stood is the failed entry's own: a partial file.
    if (pending_ && !pending_->StoodBefore) Keep(files_, pending_->Name);
    pending_.reset();
}

void TExpandedFiles::DeleteAll(const THeldFolder& folder, const TDelete& deleteFile,
                               const std::function<void(const std::string& path)>& deleted) const {
    for (const std::string& file : files_)
        if (InHolder(folder, Components(file), deleteFile)) deleted(folder.PathOf(file));
    std::vector<std::string> deepestFirst = folders_;
    std::stable_sort(deepestFirst.begin(), deepestFirst.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '\\') > std::count(b.begin(), b.end(), '\\');
    });
    const auto remove = [](const THeldFolder& holder, const std::string& name) { return holder.RemoveFolder(name); };
    for (const std::string& made : deepestFirst)
        if (InHolder(folder, Components(made), remove)) deleted(folder.PathOf(made) + "\\");
}

}  // namespace presetup
