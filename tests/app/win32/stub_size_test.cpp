// The Windows stub must stay small enough for the payload trailer to locate its end.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_services.h"
#include "platform/win32/host.h"
#include "tools/sfx.h"

namespace presetup {
namespace {

TEST(WindowsStub, StaysBelowTheTrailersLimit) {
    // The stub is built beside this test program: <build>\app\presetup.exe.
    const auto self = win32::HostPath(ModuleFileName());
    ASSERT_TRUE(self);
    const std::filesystem::path stub = std::filesystem::path(*self).parent_path().parent_path() / "app" / "presetup.exe";
    ASSERT_TRUE(std::filesystem::exists(stub)) << stub.string();
    EXPECT_LE(std::filesystem::file_size(stub), static_cast<uintmax_t>(cli::kMaxStubSize));
}

} // namespace
} // namespace presetup
