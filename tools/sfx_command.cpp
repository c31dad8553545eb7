// arkive sfx STUB TEXTS ARCHIVE OUT: writes a self-extracting bootstrapper.
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "platform/exceptions.h"
#include "tools/commands.h"
#include "tools/sfx.h"

namespace presetup::cli {

namespace {

std::vector<uint8_t> ReadWhole(const std::string& path, const char* what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception(std::string("cannot read the ") + what + " " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Exception(std::string("cannot read the ") + what + " " + path);
    return bytes;
}

} // namespace

int CmdSfx(const Args& args) {
    if (args.size() != 4) throw UsageError("sfx takes STUB TEXTS ARCHIVE OUT");
    const auto stub = ReadWhole(args[0], "stub");
    const auto textBytes = ReadWhole(args[1], "texts file");
    const auto archive = ReadWhole(args[2], "archive");
    const auto texts = ParseSfxTexts(std::string(textBytes.begin(), textBytes.end()));
    const auto program = BuildSelfExtractor(stub, texts, archive);
    {
        std::ofstream out(args[3], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
        out.close();
        if (!out) throw Exception("cannot write " + args[3]);
    }
    // A program like its stub.
    struct stat st{};
    if (stat(args[0].c_str(), &st) == 0) chmod(args[3].c_str(), st.st_mode & 07777);
    return 0;
}

} // namespace presetup::cli
