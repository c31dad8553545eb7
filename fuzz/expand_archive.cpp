// Whatever bytes an archive holds, expanding it ends normally or with one of the engine's or
// the platform's exceptions, and writes nothing outside the one drive it may write to.
//
// Input: an options byte (bit 0: Key set, bit 1: ExceptionOnFileError, bit 2: MakeDirectories,
// bit 3: CheckSpaceBeforeExpand, bit 4: a selection list), then the archive. Only C: is mapped,
// to a private temporary folder that is emptied after every input; the entries' original sizes
// are capped (in the input, before expanding) so that no input makes a run write gigabytes.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos_path.h"
#include "platform/file_services.h"
#include "platform/stream.h"

namespace fs = std::filesystem;
using namespace presetup;

namespace {

constexpr int32_t kFuzzKey = 0x5A3C9617;

// The temporary root, whose only child is the folder of drive C:.
const fs::path& Root() {
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "presetup-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) fuzz::Fail("cannot make a temporary folder");
        fs::create_directory(fs::path(pattern) / "c");
        for (char letter = 'A'; letter <= 'Z'; ++letter) dos::SetDriveRoot(letter, "");
        dos::SetDriveRoot('C', pattern + "/c");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Root(), ec);
        });
        return fs::path(pattern);
    }();
    return root;
}

int32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Walks the entries as the reader will and lowers original sizes so that they add up to at
// most the cap; negative sizes are left alone.
void CapOriginalSizes(std::vector<uint8_t>& archive) {
    int32_t budget = 1 << 18;
    size_t at = kArchiveHeaderSize;
    while (at + kEntryHeaderSize <= archive.size()) {
        const int32_t original = Get32(archive, at + 8);
        if (original > budget) Put32(archive, at + 8, budget);
        if (original > 0) budget -= std::min(original, budget);
        const size_t nameLength = archive[at] | archive[at + 1] << 8;
        const int32_t compressed = Get32(archive, at + 12);
        at += kEntryHeaderSize + nameLength + static_cast<size_t>(compressed > 0 ? compressed : 0);
    }
}

void Empty(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(entry.path(), ec);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& root = Root();
    fuzz::FuzzInput in(data, size);
    const uint8_t options = in.U8();
    std::vector<uint8_t> archive = in.Rest();
    CapOriginalSizes(archive);

    TArkive arkive;
    arkive.SetTargetPath("C:\\out\\");
    arkive.Key = options & 1 ? kFuzzKey : 0;
    arkive.ExceptionOnFileError = options & 2;
    arkive.MakeDirectories = options & 4;
    arkive.CheckSpaceBeforeExpand = options & 8;
    TStringList list{"A.TXT", "sub\\b.bin"};
    TMemoryStream stream(archive);
    bool completed = false;
    try {
        arkive.ExpandFromStream(stream, options & 16 ? &list : nullptr);
        completed = true;
    } catch (const Exception&) {
        // The engine's and the platform's failures are outcomes, not faults.
    }
    if (completed && (options & 16))
        for (const std::string& path : list) fuzz::Require(FileExists(path), "every path listed was written");

    for (const auto& entry : fs::directory_iterator(root))
        fuzz::Require(entry.path().filename() == "c", "nothing is written beside the drive's folder");
    Empty(root / "c");
    return 0;
}
