/*
 * Gives a test a scratch folder of its own and moves whole files between disk and memory. TempDir
 * makes the folder when it is constructed and removes the tree when it is destroyed, so paths
 * built with File() are good only while the object lives. The byte and string helpers take host
 * paths and use standard streams, while WriteFile and ReadFile take DOS paths and go through
 * TFileStream.
 */
#include "tests/support/test_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace presetup::test {

TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp here: a random name, created only when no one else has it.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        // A name already taken makes create_directory return false, which leaves path_ empty and
        // sends the loop on to another random number.
        const auto candidate = std::filesystem::temp_directory_path() / ("presetup-test-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) path_ = candidate.string();
    }
    if (path_.empty()) throw std::runtime_error("cannot create a temporary folder");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "presetup-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs a writable buffer, and pattern holds the
    // real folder name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
#endif
}

TempDir::~TempDir() {
    std::error_code ignored;  // a folder left behind must not turn a passing test into a crash
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string Slurp(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const std::string& hostPath, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
    std::ofstream(hostPath, std::ios::binary) << content;
}

void WriteFile(const std::string& dosPath, const std::string& bytes) {
    TFileStream f(dosPath, fmCreate);
    f.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::string ReadFile(const std::string& dosPath) {
    TFileStream f(dosPath, fmOpenRead | fmShareDenyNone);
    // The string gets its full length before the read because ReadBuffer fills existing storage.
    std::string bytes(static_cast<size_t>(f.Size()), '\0');
    f.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}

THostPath NativePath(const std::string& utf8) {
    // The char8_t string makes path read the bytes as UTF-8 on each host; a plain std::string
    // would be taken in the narrow encoding on Windows.
    return {std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).native()};
}

}  // namespace presetup::test
