#include "tests/support/arkive_cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "codecs/codec_table.h"
#include "tests/support/test_files.h"

namespace presetup::test {

const std::string kArkive = PRESETUP_BINARY_DIR "/tools/arkive";

CliRun RunProgram(const std::string& dir, const std::string& program, const std::string& args) {
#ifdef _WIN32
    (void)dir;
    (void)program;
    (void)args;
    return {-1, {}, "POSIX hosts only"};
#else
    // The single quotes keep spaces in dir and program intact, so neither may contain a quote;
    // args goes in raw, which lets it carry its own quoting and redirections.
    const std::string script =
        "cd '" + dir + "' && '" + program + "' " + args + " >'" + dir + "/.out' 2>'" + dir + "/.err'";
    const std::string scriptFile = dir + "/.cmd";
    std::ofstream(scriptFile) << script << "\n";
    const int status = std::system(("sh '" + scriptFile + "' </dev/null").c_str());
    // A shell ended by a signal has no exit status and gives -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir + "/.out"), Slurp(dir + "/.err")};
#endif
}

void ExpectCliErrors(const std::string& dir, const std::string& command, const std::vector<CliError>& rows,
                     const std::function<void(const CliError&)>& after) {
    for (const CliError& row : rows) {
        const std::string args = command + row.args;
        SCOPED_TRACE("arkive " + args);
        const CliRun r = Arkive(dir, args);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        if (row.oneLine) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        if (after) after(row);
    }
}

std::vector<std::string> AvailableMethods() {
    std::vector<std::string> methods = {"NON"};
    for (const TCodecEntry& m : Methods()) {
        if (m.Compress && m.Expand) methods.push_back(m.Id);
    }
    return methods;
}

}  // namespace presetup::test
