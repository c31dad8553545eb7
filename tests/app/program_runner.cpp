/*
 * Appends a payload archive to the built stub, spawns the result as a child process and waits for
 * it by polling. BuildProgram gives the path that StartProgram runs, and the pid from StartProgram
 * goes to FinishProgram, which reaps the child. The same MappedDrives must serve both building and
 * starting, since the program lies under its root and finds its drives through the environment.
 */
#include "tests/app/program_runner.h"

#include <filesystem>

#ifndef _WIN32

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "tools/sfx.h"

extern char** environ;

namespace presetup::test {

const std::string kBuiltStub = PRESETUP_BINARY_DIR "/app/presetup";

std::string StubUnusable() {
#ifdef PRESETUP_SANITIZED
    return "the sanitizer build's stub is too large for a payload trailer; the plain build runs this test";
#else
    // Tested before the size, because file_size throws when the file is missing.
    if (!std::filesystem::exists(kBuiltStub)) return "the bootstrapper " + kBuiltStub + " is not built";
    // A stub built for size passes even when too large, so the size test in program_test.cpp fails
    // instead of being skipped.
    if (!PRESETUP_STUB_FOR_SIZE && std::filesystem::file_size(kBuiltStub) > static_cast<uintmax_t>(kMaxProgramImage))
        return "only a Release build makes the stub small enough for a payload trailer";
    return "";
#endif
}

std::string BuildProgram(const MappedDrives& drives, const std::vector<FixtureEntry>& entries) {
    const auto file = cli::BuildSelfExtractor(ReadFileBytes(kBuiltStub), kShippedTexts, FixtureArchive(entries));
    const std::string path = drives.Root() + "/setup";
    WriteFileBytes(path, file);
    chmod(path.c_str(), 0755);
    return path;
}

pid_t StartProgram(const std::string& program, const MappedDrives& drives, std::map<std::string, std::string> env,
                   int in, int out, const std::vector<std::string>& args, int err) {
    // Set last, so it overrides a value the caller passed.
    env["PRESETUP_DRIVES"] = drives.DrivesDir();
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        // Drops each inherited variable that env names. One with an empty value is not added back
        // below either, which is how it gets removed.
        if (!env.count(var.substr(0, var.find('=')))) vars.push_back(var);
    }
    for (const auto& [name, value] : env)
        if (!value.empty()) vars.push_back(name + "=" + value);
    std::vector<char*> envp;
    // Taken only once vars is complete: a later push_back could move the strings and leave these
    // pointers dangling.
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    pid_t pid = -1;
    // posix_spawn returns an error number and may leave pid unspecified on failure, hence the
    // reset.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int FinishProgram(pid_t pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child, so no zombie stays behind.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A program that catches SIGTERM and exits by itself yields 143 (128 + 15); one that the
    // signal kills yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace presetup::test

#endif
