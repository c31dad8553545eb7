// A file written beside the one it replaces and renamed over it only once it is complete:
// the expansion's outputs and the tools' outputs both replace their targets so.
//
// Two forms. By DOS name in a held folder: the temporary is the first free "~arkNNNN.tmp"
// beside the name, opened as a TFileStream with fmCreate. By host path: the temporary is
// ".NAME.<16 hex digits>.tmp" beside the target, created exclusively; the target keeps its
// permission bits when it existed.
//
// Guarantees: the target is touched only by Replace, whose rename replaces a file or a link
// itself (never what a link leads to) in one step; on every way out without a successful
// Replace the temporary is removed. The host form has a stop signal remove the temporary too
// (platform/stop_signals.h).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/file_stream.h"

namespace presetup {

class THeldFolder;

class TReplacingFile {
public:
    // DOS form. beforeCreate, when given, is told the temporary's host path before it is
    // created, so that a stop from then on finds it. Raises EFCreateError naming
    // folder.PathOf(name) when no temporary name is free, and OpenFile's EFCreateError when
    // the temporary cannot be created.
    TReplacingFile(const THeldFolder& folder, const std::string& name,
                   const std::function<void(const THostPath&)>* beforeCreate = nullptr);
    // Host form; shown names the target in messages. Raises EFCreateError naming the
    // temporary when it cannot be created.
    TReplacingFile(const std::filesystem::path& target, const std::string& shown);
    struct TForm;  // a form's own operations (platform/replacing_form.h)
    // A form of the caller's own: the seam by which tests meet host failures no file shows.
    explicit TReplacingFile(std::unique_ptr<TForm> form);
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    TStream& Stream();
    // The DOS form's stream, for what only a file stream does (its date, its mode).
    // REQUIRES: the DOS form, not closed.
    TFileStream& FileStream();
    // Closes the temporary; false when its last writes could not be completed (the host form
    // leaves the cause in errno), then and on every later call.
    bool CloseStream();
    // Closes the temporary and renames it over the target; false when the close lost writes
    // (the target is then never replaced) or the rename failed, with the reason in why (the
    // host's for the host form's rename; the DOS form's caller has its own words). The
    // temporary stays for the destructor or Discard then.
    bool Replace(std::string& why);
    // Closes and removes the temporary now.
    void Discard();

private:
    std::unique_ptr<TForm> form_;
    bool done_ = false;  // replaced or discarded
    bool lost_ = false;  // a close lost the last writes: the temporary never replaces the target
};

}  // namespace presetup
