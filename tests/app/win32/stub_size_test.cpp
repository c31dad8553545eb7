// The Windows stub as built: small enough for the payload trailer to locate its end, a load
// configuration that keeps DLLs to System32, and an image checksum that covers it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/file_services.h"
#include "platform/program_image.h"
#include "platform/win32/host.h"
#include "tools/sfx.h"

namespace presetup {
namespace {

// The stub is built beside this test program: <build>\app\presetup.exe.
std::filesystem::path StubPath() {
    const auto self = win32::HostPath(ModuleFileName());
    return self ? std::filesystem::path(*self).parent_path().parent_path() / "app" / "presetup.exe"
                : std::filesystem::path();
}

std::vector<uint8_t> StubBytes() {
    std::ifstream in(StubPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Get(const std::vector<uint8_t>& b, size_t at, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<size_t>(i));
    return v;
}

TEST(StubSize, StaysBelowTheTrailersLimit) {
    const auto stub = StubPath();
    ASSERT_TRUE(std::filesystem::exists(stub)) << stub.string();
    EXPECT_LE(std::filesystem::file_size(stub), static_cast<uintmax_t>(kMaxProgramImage));
}

TEST(StubSize, LoadConfigurationKeepsDependentDllsToSystem32) {
    const auto pe = StubBytes();
    ASSERT_GT(pe.size(), 4096u);
    const size_t header = Get(pe, 0x3C, 4);
    const size_t optional = header + 24;
    // Where the two widths differ: the data directories' place in the optional header, and
    // DependentLoadFlags' in the load configuration.
    const struct {
        uint32_t magic;
        size_t directories, dependentLoadFlags;
    } layout = sizeof(void*) == 8 ? decltype(layout){0x20B, 112, 0x4E} : decltype(layout){0x10B, 96, 0x36};
    ASSERT_EQ(Get(pe, optional, 2), layout.magic);  // PE32+ in the x64 stub, PE32 in the x86 one
    const size_t directory = optional + layout.directories + 8 * 10;
    const uint32_t address = Get(pe, directory, 4);
    const uint32_t size = Get(pe, directory + 4, 4);
    ASSERT_NE(address, 0u) << "no load configuration directory";
    // The section that holds the address gives its place in the file.
    const size_t sections = Get(pe, header + 6, 2);
    const size_t table = optional + Get(pe, header + 20, 2);
    size_t at = 0;
    for (size_t i = 0; i < sections && at == 0; ++i) {
        const size_t s = table + 40 * i;
        const uint32_t va = Get(pe, s + 12, 4), raw = Get(pe, s + 16, 4), pointer = Get(pe, s + 20, 4);
        if (address >= va && address + size <= va + raw) at = pointer + (address - va);
    }
    ASSERT_NE(at, 0u) << "the directory points outside every section";
    EXPECT_EQ(Get(pe, at, 4), size);                                // the structure's Size is the directory's
    EXPECT_GE(size, layout.dependentLoadFlags + 2);                 // it reaches DependentLoadFlags
    EXPECT_EQ(Get(pe, at + layout.dependentLoadFlags, 2), 0x800u);  // LOAD_LIBRARY_SEARCH_SYSTEM32
}

TEST(StubSize, ImageChecksumIsCurrent) {
    const auto pe = StubBytes();
    ASSERT_GT(pe.size(), 4096u);
    const size_t field = Get(pe, 0x3C, 4) + 24 + 64;
    EXPECT_EQ(Get(pe, field, 4), PeChecksum(pe.data(), pe.size(), field));
}

}  // namespace
}  // namespace presetup
