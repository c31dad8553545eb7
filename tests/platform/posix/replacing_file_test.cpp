// The replacing file in both its forms: the target changes only by Replace, and no temporary
// stays on any way out, also when the rename itself fails.
#include "platform/replacing_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/held_folder.h"
#include "platform/replacing_form.h"
#include "platform/stream.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;
using test::Slurp;
using test::Write;

// A replacing file and the folder it is held in, if its form holds one.
struct Opened {
    std::unique_ptr<THeldFolder> folder;
    std::unique_ptr<TReplacingFile> file;
};

struct Form {
    const char* what;
    // A replacing file for the name in the folder dir.
    std::function<Opened(const std::string& dir, const std::string& name)> open;
};

const Form kForms[] = {
    {"DOS name in a held folder",
     [](const std::string& dir, const std::string& name) {
         Opened opened;
         opened.folder = std::make_unique<THeldFolder>(THostPath{dir});
         opened.file = std::make_unique<TReplacingFile>(*opened.folder, name);
         return opened;
     }},
    {"host path",
     [](const std::string& dir, const std::string& name) {
         return Opened{nullptr, std::make_unique<TReplacingFile>(fs::path(dir) / name, name)};
     }},
};

size_t NamesIn(const std::string& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Writes "new" into a replacing file for name and puts it in place: what Replace told. The
// file is gone on return, so nothing it made but the target may stay.
bool ReplaceWithNew(const Form& form, const std::string& dir, const std::string& name) {
    Opened opened = form.open(dir, name);
    opened.file->Stream().WriteBuffer("new", 3);
    std::string why;
    return opened.file->Replace(why);
}

TEST(ReplacingFile, TheTargetChangesOnlyByReplace) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.what);
        test::TempDir tmp;
        Write(tmp.File("setup.ini"), "old");
        {
            Opened abandoned = form.open(tmp.path(), "setup.ini");
            abandoned.file->Stream().WriteBuffer("abandoned", 9);
            EXPECT_EQ(Slurp(tmp.File("setup.ini")), "old");
        }
        EXPECT_EQ(Slurp(tmp.File("setup.ini")), "old");
        EXPECT_EQ(NamesIn(tmp.path()), 1u) << "the temporary is gone";

        EXPECT_TRUE(ReplaceWithNew(form, tmp.path(), "setup.ini"));
        EXPECT_EQ(Slurp(tmp.File("setup.ini")), "new");
        EXPECT_EQ(NamesIn(tmp.path()), 1u);
    }
}

TEST(ReplacingFile, AFailedRenameLeavesTheTargetAndNoTemporary) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.what);
        test::TempDir tmp;
        // A folder that holds a file cannot be renamed over.
        Write(tmp.File("data/kept"), "kept");
        EXPECT_FALSE(ReplaceWithNew(form, tmp.path(), "data"));
        EXPECT_EQ(Slurp(tmp.File("data/kept")), "kept");
        EXPECT_EQ(NamesIn(tmp.path()), 1u) << "the temporary is gone";
    }
}

// A temporary whose close reports its last writes lost (a disk that fails or fills only then)
// is not complete: it must never take the target's place, neither at once nor on a second
// try, when a close of the already closed file no longer says so.
TEST(ReplacingFile, ATemporaryWhoseCloseFailedNeverReplacesTheTarget) {
    struct TLosingForm : TReplacingFile::TForm {
        explicit TLosingForm(std::string& record) : record_(record) {}
        TStream& Stream() override { return stream_; }
        bool CloseStream() override {
            const bool first = !closed_;
            closed_ = true;
            return !first;
        }
        bool Rename(std::string&) override {
            record_ += "renamed ";
            return true;
        }
        void Remove() override { record_ += "removed "; }

    private:
        std::string& record_;
        TMemoryStream stream_;
        bool closed_ = false;
    };
    std::string record;
    {
        TReplacingFile file(std::make_unique<TLosingForm>(record));
        file.Stream().WriteBuffer("new", 3);
        std::string why;
        EXPECT_FALSE(file.Replace(why));
        EXPECT_FALSE(why.empty());
        EXPECT_FALSE(file.Replace(why)) << "nor on a second try";
        EXPECT_FALSE(file.CloseStream());
    }
    EXPECT_EQ(record, "removed ");
}

}  // namespace
}  // namespace presetup
