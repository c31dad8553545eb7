// The file layer under an expansion's load: many new files in one folder (each name is
// looked up without case before it is made), and lookups of existing names in another case.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/dos_path.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"

namespace {

namespace fs = std::filesystem;
using namespace presetup;

// A fresh folder mapped as drive C:, removed again at the end.
class ScratchDrive {
public:
    ScratchDrive() {
        std::random_device random;
        char name[40];
        std::snprintf(name, sizeof name, "presetup-bench-%08x", static_cast<unsigned>(random()));
        root_ = fs::temp_directory_path() / name;
        fs::create_directories(root_);
        dos::SetDriveRoot('C', root_.string());
        dos::SetCurrentDir("C:\\");
    }
    ~ScratchDrive() {
        dos::ResetDriveTable();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    ScratchDrive(const ScratchDrive&) = delete;
    ScratchDrive& operator=(const ScratchDrive&) = delete;

private:
    fs::path root_;
};

std::string NameOf(const char* folder, int i) {
    char name[64];
    std::snprintf(name, sizeof name, "C:\\%s\\File%05d.TXT", folder, i);
    return name;
}

void BM_CreateFilesInOneFolder(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ScratchDrive drive;
        CreateDir("C:\\out");
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) TFileStream made(NameOf("out", i), fmCreate);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CreateFilesInOneFolder)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_FindExistingNameInAnotherCase(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ScratchDrive drive;
    CreateDir("C:\\out");
    for (int i = 0; i < count; ++i) TFileStream made(NameOf("out", i), fmCreate);
    int i = 0;
    for (auto _ : state) {
        char name[64];
        std::snprintf(name, sizeof name, "c:\\OUT\\file%05d.txt", i++ % count);
        benchmark::DoNotOptimize(FileExists(name));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindExistingNameInAnotherCase)->Arg(1000);

}  // namespace
