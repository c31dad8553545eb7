// Post-link step of the Windows stub: names the load configuration structure, which the
// program keeps in its section .ldcfg, in the PE's load configuration directory, and brings
// the image checksum up to date. The linker (binutils 2.40) does neither.
//
//   pe_load_config PROGRAM.exe
//
// Built for the build host; exits 1 with one line on stderr when the program is not a PE with
// that section.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/program_image.h"

namespace {

constexpr int kLoadConfigDirectory = 10;

uint32_t Get(const std::vector<uint8_t>& b, size_t at, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<size_t>(i));
    return v;
}

void Put(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(v >> (8 * i));
}

int Fail(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "pe_load_config: %s: %s\n", path.c_str(), why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage", "pe_load_config PROGRAM.exe");
    const std::string path = argv[1];
    std::vector<uint8_t> pe;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return Fail(path, "cannot read it");
        pe.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    try {
        if (Get(pe, 0, 2) != 0x5A4D) return Fail(path, "not a PE image");
        const size_t header = Get(pe, 0x3C, 4);
        if (Get(pe, header, 4) != 0x00004550) return Fail(path, "not a PE image");
        const size_t sections = Get(pe, header + 6, 2);
        const size_t optional = header + 24;
        const size_t optionalSize = Get(pe, header + 20, 2);
        const bool pe32Plus = Get(pe, optional, 2) == 0x20B;
        const size_t directories = optional + (pe32Plus ? 112 : 96);
        if (Get(pe, directories - 4, 4) <= kLoadConfigDirectory) return Fail(path, "no load configuration directory");
        for (size_t i = 0; i < sections; ++i) {
            const size_t s = optional + optionalSize + 40 * i;
            if (std::memcmp(&pe.at(s), ".ldcfg\0\0", 8) != 0) continue;
            const uint32_t address = Get(pe, s + 12, 4);
            const uint32_t size = Get(pe, Get(pe, s + 20, 4), 4);  // the structure's own Size field
            Put(pe, directories + 8 * kLoadConfigDirectory, address);
            Put(pe, directories + 8 * kLoadConfigDirectory + 4, size);
            Put(pe, optional + 64, presetup::PeChecksum(pe.data(), pe.size(), optional + 64));
            // Only header bytes change: written in place.
            std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
            out.write(reinterpret_cast<const char*>(pe.data()), static_cast<std::streamsize>(header + 512));
            out.close();
            if (!out) return Fail(path, "cannot write it");
            return 0;
        }
        return Fail(path, "no section .ldcfg");
    } catch (const std::out_of_range&) {
        return Fail(path, "its headers run past its end");
    }
}
