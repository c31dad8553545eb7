// What each form of TReplacingFile (platform/replacing_file.h) does on its own host.
#pragma once

#include <string>

#include "platform/replacing_file.h"

namespace presetup {

struct TReplacingFile::TForm {
    virtual ~TForm() = default;
    virtual TStream& Stream() = 0;
    virtual TFileStream* FileStream() { return nullptr; }
    // Closes the temporary, once; false when its last writes could not be completed.
    virtual bool CloseStream() = 0;
    // Renames the temporary over the target; false with the reason in why.
    virtual bool Rename(std::string& why) = 0;
    // Removes the temporary.
    virtual void Remove() = 0;
    // The temporary is gone (renamed or removed): nothing is left for a stop to remove.
    virtual void Replaced() {}
};

}  // namespace presetup
