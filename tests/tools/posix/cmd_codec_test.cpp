// arkive encode and decode at their edges: inputs that are no files, standard input beyond
// what is kept in memory, outputs that are devices, an output kept when a run fails, and the
// LH5 encoder that chooses by cost.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/shared/corpus.h"
#include "tests/support/arkive_cli.h"
#include "tests/support/test_files.h"

namespace presetup {
namespace {

using test::Arkive;
using test::CliRun;
using test::Slurp;
using test::Write;

class CmdCodec : public ::testing::Test {
protected:
    void SetUp() override { setenv("PRESETUP_DRIVES", (tmp.path() + "/drives").c_str(), 1); }
    test::TempDir tmp;
    const std::string d = tmp.path();
};

TEST_F(CmdCodec, InputsMustBeFilesOrStandardInput) {
    mkfifo((d + "/fifo").c_str(), 0600);
    for (const char* in : {"/dev/zero", "fifo"}) {
        const CliRun r = Arkive(d, std::string("encode -m RLE ") + in + " out");
        EXPECT_EQ(r.exitCode, 1) << in << ": " << r.err;
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << in << ": " << r.err;
    }
    // Standard input larger than the part held in memory gives the stream a file gives.
    const auto bytes = corpus::Make(corpus::Kind::Binary, 17u << 20);
    Write(d + "/in", std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(Arkive(d, "encode -m RLE in from-file").exitCode, 0);
    const CliRun piped = Arkive(d, "encode -m RLE - from-stdin <in");
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_TRUE(Slurp(d + "/from-stdin") == Slurp(d + "/from-file"));
    EXPECT_EQ(Arkive(d, "encode -m RLE in /dev/null").exitCode, 0);
}

TEST_F(CmdCodec, AFailedDecodeKeepsTheOldOutput) {
    Write(d + "/text", "some text to encode, some text to encode");
    ASSERT_EQ(Arkive(d, "encode -m LZH text enc").exitCode, 0);
    Write(d + "/out", "old");
    Write(d + "/bad", "\xff\xff\xff\xff\xff\xff\xff\xff");
    const CliRun r = Arkive(d, "decode -m LH5 -n 40 bad out");
    ASSERT_NE(r.exitCode, 0);
    EXPECT_EQ(Slurp(d + "/out"), "old");
    ASSERT_EQ(Arkive(d, "decode -m LZH -n 40 enc out").exitCode, 0);
    EXPECT_EQ(Slurp(d + "/out"), "some text to encode, some text to encode");
    // An input that ends early, or holds nothing, leaves OUT as it was.
    const std::string whole = Slurp(d + "/enc");
    Write(d + "/cut", whole.substr(0, whole.size() / 2));
    Write(d + "/empty", "");
    for (const char* in : {"cut", "empty"}) {
        for (const char* m : {"RLE", "LZH", "LH5"}) {
            const CliRun r = Arkive(d, std::string("decode -m ") + m + " -n 1000000 " + in + " out");
            EXPECT_EQ(r.exitCode, 1) << in << " " << m << ": " << r.err;
            EXPECT_EQ(Slurp(d + "/out"), "some text to encode, some text to encode") << in << " " << m;
        }
    }
}

TEST_F(CmdCodec, BestMakesASmallerStreamOfTheSameBytes) {
    const auto text = corpus::Make(corpus::Kind::Text, 100000);
    Write(d + "/text", std::string(text.begin(), text.end()));
    ASSERT_EQ(Arkive(d, "encode -m LH5 text plain").exitCode, 0);
    const CliRun r = Arkive(d, "encode -m LH5 --best text best");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_LT(Slurp(d + "/best").size(), Slurp(d + "/plain").size());
    ASSERT_EQ(Arkive(d, "decode -m LH5 -n 100000 best out").exitCode, 0);
    EXPECT_TRUE(Slurp(d + "/out") == Slurp(d + "/text"));
}

}  // namespace
}  // namespace presetup
