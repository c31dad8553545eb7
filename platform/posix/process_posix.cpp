// The POSIX kernel: programs named by DOS paths, started with posix_spawn (or from their open file
// with execveat), reaped with waitpid.
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "platform/dos_path.h"
#include "platform/instance_handles.h"
#include "platform/process.h"

// Starts a program from a DOS command line and tracks it by a 16-bit handle until it ends. WinExec
// splits the line, maps the program to a host path, lets PlanLaunch choose the argument vector
// from the file's first bytes, spawns it and records it in children_. Callers then poll
// GetModuleUsage, which is where an ended child is reaped and its status stored; ExitCode only
// reads that stored status. The next WinExec drops ended entries, so an exit code has to be
// fetched before another program is started.
extern char** environ;

namespace presetup {

namespace {

// The program (first word, or a quoted first part) and the blank-separated arguments.
std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    };
    skipBlanks();
    // Quotes group words only around the program: "C:\A B\X.EXE" /s gives C:\A B\X.EXE and /s,
    // while quotes in later words stay in the text. An unclosed quote takes the rest of the line.
    if (i < line.size() && line[i] == '"') {
        const size_t end = line.find('"', i + 1);
        words.push_back(line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
        i = end == std::string::npos ? line.size() : end + 1;
    }
    while (true) {
        skipBlanks();
        if (i >= line.size()) break;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::optional<std::string> FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string dirs = path;
    size_t start = 0;
    // The bound is inclusive so that an empty last entry counts as the current folder: for "/bin:"
    // the second pass has start = end = 5 and tries "./" plus the name.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = (end == start ? std::string(".") : dirs.substr(start, end - start)) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

uint16_t CodeOfErrno(int error) {
    switch (error) {
    case ENOENT: return kExecFileNotFound;
    case ENOTDIR: return kExecPathNotFound;
    case EACCES:
    case EPERM: return kExecAccessDenied;
    case ENOMEM:
    case EAGAIN: return kExecNoMemory;
    default: return kExecBadFormat;
    }
}

// The argument vector that runs the host file, chosen by its first bytes; or an error code.
struct TLaunch {
    std::vector<std::string> argv;
    uint16_t error = 0;
    bool fromFile = false;       // started from the caller's open file
    bool nameIsTheFile = false;  // the name still names the caller's file
};

// Whether two stats are of one file.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// programFd, when given (>= 0), is the file the caller verified: its bytes tell the kind, an
// ELF program is started from it, and a program started by its name only while the name
// still names it.
TLaunch PlanLaunch(const std::string& host, const std::vector<std::string>& args, int programFd) {
    TLaunch plan;
    struct stat st {};
    const bool named = stat(host.c_str(), &st) == 0;
    if (!named && programFd < 0) {
        const size_t slash = host.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : host.substr(0, slash + 1);
        struct stat dst {};
        plan.error = (stat(dir.c_str(), &dst) == 0 && S_ISDIR(dst.st_mode)) ? kExecFileNotFound : kExecPathNotFound;
        return plan;
    }
    struct stat held {};
    if (programFd >= 0) {
        if (fstat(programFd, &held) != 0) {
            plan.error = kExecAccessDenied;
            return plan;
        }
        plan.nameIsTheFile = named && SameFile(st, held);
        st = held;
    }
    // Only a regular file is a program: a FIFO in its place would hold the start up for
    // good, a device is no program at all.
    if (!S_ISREG(st.st_mode)) {
        plan.error = kExecAccessDenied;
        return plan;
    }
    char head[256] = {};
    ssize_t got = -1;
    if (programFd >= 0) {
        got = pread(programFd, head, sizeof head - 1, 0);
    } else {
        const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            plan.error = CodeOfErrno(errno);
            return plan;
        }
        struct stat opened {};
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            close(fd);
            plan.error = kExecAccessDenied;
            return plan;
        }
        got = read(fd, head, sizeof head - 1);
        close(fd);
    }
    if (got >= 2 && head[0] == '#' && head[1] == '!') {
        // Extracted files carry no execute bit: run the script through its interpreter.
        std::string line(head + 2, static_cast<size_t>(got - 2));
        line = line.substr(0, line.find('\n'));
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos) {
            plan.error = kExecBadFormat;
            return plan;
        }
        size_t e = line.find_first_of(" \t", b);
        plan.argv.push_back(line.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e != std::string::npos) {
            // As the kernel does: the rest of the line is one argument.
            const size_t ab = line.find_first_not_of(" \t", e);
            if (ab != std::string::npos) {
                const size_t ae = line.find_last_not_of(" \t\r");
                plan.argv.push_back(line.substr(ab, ae - ab + 1));
            }
        }
        plan.argv.push_back(host);
    } else if (got >= 2 && head[0] == 'M' && head[1] == 'Z') {
        const auto wine = FindOnPath("wine");
        if (!wine) {
            plan.error = kExecBadFormat;
            return plan;
        }
        plan.argv = {*wine, host};
    } else if (got >= 4 && std::memcmp(head,
                                       "\x7F"
                                       "ELF",
                                       4) == 0) {
        if ((st.st_mode & S_IXUSR) == 0) {
            if (programFd >= 0)
                fchmod(programFd, st.st_mode | S_IXUSR);
            else
                chmod(host.c_str(), st.st_mode | S_IXUSR);
        }
        plan.argv = {host};
        plan.fromFile = programFd >= 0;
    } else {
        plan.error = kExecBadFormat;
        return plan;
    }
    // An interpreter opens its script, and wine its program, by name: only the verified file.
    if (programFd >= 0 && !plan.fromFile && !plan.nameIsTheFile) {
        plan.error = kExecAccessDenied;
        return plan;
    }
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
    return plan;
}

// Starts the program from its open file (execveat with AT_EMPTY_PATH): no name is looked up,
// so nothing put at the name since can be started. Where the kernel lacks the call, the name
// is used while it still names the file. Returns 0, or the errno of the failed start.
int SpawnFromFile(int fd, const char* path, char* const argv[], char* const envp[], pid_t& pid) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return errno;
    pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        return error;
    }
    if (pid == 0) {
        // The child: only calls that are safe after fork.
        syscall(SYS_execveat, fd, "", argv, envp, AT_EMPTY_PATH);
        int error = errno;
        struct stat named {
        }, held{};
        if (error == ENOSYS && stat(path, &named) == 0 && fstat(fd, &held) == 0 && SameFile(named, held)) {
            execve(path, argv, envp);
            error = errno;
        }
        [[maybe_unused]] const ssize_t n = write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    ssize_t n;
    do n = read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n != static_cast<ssize_t>(sizeof error)) return 0;  // the pipe closed on a successful exec
    int status = 0;
    waitpid(pid, &status, 0);
    return error;
}

// The host's current folder moved to a DOS path's folder for the owner's lifetime; no change
// when the path is empty, cannot be mapped or entered.
class TCurrentFolderChange {
public:
    // A held folder (folderFd >= 0) is entered by its descriptor, wherever it now stands.
    TCurrentFolderChange(const std::string& dosPath, int folderFd) {
        if (folderFd >= 0) {
            saved_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (saved_ >= 0 && fchdir(folderFd) != 0) {
                close(saved_);
                saved_ = -1;
            }
            return;
        }
        if (dosPath.empty()) return;
        const auto host = dos::ToHostPath(dos::ExpandFileName(dosPath));
        if (!host) return;
        saved_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (saved_ >= 0 && chdir(host->c_str()) != 0) {
            close(saved_);
            saved_ = -1;
        }
    }
    ~TCurrentFolderChange() {
        if (saved_ < 0) return;
        [[maybe_unused]] const int rc = fchdir(saved_);
        close(saved_);
    }
    TCurrentFolderChange(const TCurrentFolderChange&) = delete;
    TCurrentFolderChange& operator=(const TCurrentFolderChange&) = delete;

private:
    int saved_ = -1;
};

// A wait status as a shell reports it.
int32_t ExitCodeOfStatus(int status) { return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status); }

class TPosixKernel : public TKernel {
public:
    uint16_t WinExec(const std::string& CommandLine, uint16_t ShowState, const TStartOptions& Options) override {
        ReapAll();
        std::vector<std::string> words = SplitCommandLine(CommandLine);
        if (words.empty() || words[0].empty()) return kExecFileNotFound;
        const auto host = dos::ToHostPath(dos::ExpandFileName(words[0]));
        if (!host) return kExecPathNotFound;
        words.erase(words.begin());
        words.insert(words.end(), Options.Arguments.begin(), Options.Arguments.end());
        // Descendants orphaned by the program's end are handed to this process instead of
        // init, so that the wait can see them.
        if (Options.WholeTree) prctl(PR_SET_CHILD_SUBREAPER, 1);
        const int programFd = static_cast<int>(Options.ProgramFile);
        TLaunch plan = PlanLaunch(*host, words, programFd);
        if (plan.error) return plan.error;

        std::vector<char*> argv;
        for (std::string& a : plan.argv) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::pair<std::string, std::string>> set = Options.Environment;
        set.emplace_back("PRESETUP_SHOW_STATE", std::to_string(ShowState));
        std::vector<std::string> env;
        for (char** e = environ; e && *e; ++e) {
            const bool replaced = std::any_of(set.begin(), set.end(), [&](const auto& v) {
                return std::strncmp(*e, v.first.c_str(), v.first.size()) == 0 && (*e)[v.first.size()] == '=';
            });
            if (!replaced) env.emplace_back(*e);
        }
        for (const auto& [name, value] : set) env.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        pid_t pid = 0;
        int rc = 0;
        {
            // The child starts where this process stands (posix_spawn has no portable chdir
            // action); the bootstrapper is one thread, so nothing else sees the change.
            const TCurrentFolderChange folder(Options.CurrentDir, static_cast<int>(Options.CurrentFolder));
            if (plan.fromFile)
                rc = SpawnFromFile(programFd, argv[0], argv.data(), envp.data(), pid);
            else
                rc = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data());
        }
        if (rc != 0) return CodeOfErrno(rc);

        const uint16_t handle = handles_.Next([this](uint16_t h) { return children_.count(h) != 0; });
        TChild child;
        child.pid = pid;
        child.tree = Options.WholeTree;
#ifdef SYS_pidfd_open
        child.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
        children_[handle] = child;
        return handle;
    }

    // Gives 1 while the program runs and 0 for an unknown or finished one. With tree set, it stays
    // 1 after the program's own end until ReapOrphans finds no child of this process running.
    uint16_t GetModuleUsage(uint16_t Instance) override {
        auto it = children_.find(Instance);
        if (it == children_.end()) return 0;
        TChild& child = it->second;
        if (!child.ended) {
            int status = 0;
            const pid_t r = waitpid(child.pid, &status, WNOHANG);
            if (r == 0) return 1;
            // An exit with 3 is stored as 3, a death by signal 9 as 128 + 9 = 137. If waitpid
            // fails, the child still counts as ended but has no exit code.
            if (r == child.pid) child.exitCode = ExitCodeOfStatus(status);
            End(child);
        }
        return child.tree && ReapOrphans() ? 1 : 0;
    }

    std::optional<int32_t> ExitCode(uint16_t Instance) override {
        auto it = children_.find(Instance);
        if (it == children_.end() || !it->second.ended) return std::nullopt;
        return it->second.exitCode;
    }

    bool ExportsGetVersionEx() override {
        const char* value = std::getenv("PRESETUP_GETVERSIONEX");
        return !(value && std::strcmp(value, "0") == 0);
    }

    // The descriptor stays owned by the kernel object and is closed once the child is seen to end,
    // so callers must not close or keep it. It follows the program itself, not its descendants.
    intptr_t InstanceWaitHandle(uint16_t Instance) override {
        auto it = children_.find(Instance);
        if (it == children_.end() || it->second.ended) return -1;
        return it->second.pidfd;
    }

    // Only descriptors are released; programs still running are neither stopped nor waited for.
    ~TPosixKernel() override {
        for (auto& [handle, child] : children_)
            if (child.pidfd >= 0) close(child.pidfd);
    }

private:
    struct TChild {
        pid_t pid = 0;
        int pidfd = -1;
        bool ended = false;
        bool tree = false;  // running while a descendant runs
        std::optional<int32_t> exitCode;
    };

    // Reaps every child of this process that has ended (the subreaper's adopted descendants
    // among them); true while some child still runs.
    bool ReapOrphans() {
        while (true) {
            int status = 0;
            const pid_t r = waitpid(-1, &status, WNOHANG);
            if (r == 0) return true;
            // With no children left waitpid fails with ECHILD, giving false; an interrupted call
            // counts as still running, so the caller polls again.
            if (r < 0) return errno == EINTR;
            // Waiting for -1 may collect another tracked program, whose status can be read only
            // once, so it is stored here for that program's own handle.
            for (auto& [handle, child] : children_) {
                if (child.pid != r || child.ended) continue;
                child.exitCode = ExitCodeOfStatus(status);
                End(child);
            }
        }
    }

    void End(TChild& child) {
        child.ended = true;
        if (child.pidfd >= 0) close(child.pidfd);
        // Reset so that the destructor does not close the same number again, which by then could
        // belong to another file.
        child.pidfd = -1;
    }

    // Forgets the children that ended and were asked about; keeps the table small.
    void ReapAll() {
        std::erase_if(children_, [](const auto& entry) { return entry.second.ended; });
    }

    std::map<uint16_t, TChild> children_;
    TInstanceHandles handles_;
};

}  // namespace

TKernel& HostKernel() {
    static TPosixKernel kernel;
    return kernel;
}

}  // namespace presetup
