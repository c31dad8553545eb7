#include "tests/support/lha_archive.h"

#include "tests/support/archive_bytes.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace presetup::test {

namespace {

// Bounds-checked little-endian reads over the archive bytes.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    void Need(size_t at, size_t n) const {
        // Comparing with the remaining size, rather than adding at and n, keeps a huge n from
        // wrapping past the check.
        if (at > bytes_.size() || n > bytes_.size() - at) throw std::runtime_error("LHA archive truncated");
    }
    uint8_t U8(size_t at) const {
        Need(at, 1);
        return bytes_[at];
    }
    uint16_t U16(size_t at) const {
        Need(at, 2);
        return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
    }
    uint32_t U32(size_t at) const { return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16; }
    std::string Text(size_t at, size_t n) const {
        Need(at, n);
        return std::string(bytes_.begin() + at, bytes_.begin() + at + n);
    }
    std::vector<uint8_t> Bytes(size_t at, size_t n) const {
        Need(at, n);
        return std::vector<uint8_t>(bytes_.begin() + at, bytes_.begin() + at + n);
    }

private:
    // Held by reference, so the vector must outlive the Reader.
    const std::vector<uint8_t>& bytes_;
};

// Walks the chain of extended headers that begins at `at` with the size firstSize and picks
// up the file and directory names. Returns the position just past the chain.
size_t ReadExtendedHeaders(const Reader& r, size_t at, uint16_t firstSize, std::string& name) {
    std::string dir;
    for (uint16_t size = firstSize; size != 0;) {
        // The size counts the type byte, the data and the 2-byte size of the next header, so 3 is
        // the least possible. A five-letter file name has size 8, with the next size at offset 6.
        if (size < 3) throw std::runtime_error("LHA extended header too short");
        const uint8_t type = r.U8(at);
        const std::string data = r.Text(at + 1, size - 3u);
        if (type == 0x01) {
            name = data;
        } else if (type == 0x02) {
            dir = data;
            // Directory parts are separated by 0xFF bytes in the stored form.
            for (char& c : dir)
                if (static_cast<uint8_t>(c) == 0xFF) c = '/';
            if (!dir.empty() && dir.back() != '/') dir += '/';
        }
        const size_t end = at + size;
        size = r.U16(end - 2);
        at = end;
    }
    // Joining waits until the chain ends because the directory header may come before or after the
    // name header. Without a name header, the directory goes before the name passed in.
    if (!dir.empty()) name = dir + name;
    return at;
}

}  // namespace

// Works low bit first, so the polynomial appears reversed as 0xA001. The single byte 0x01 gives
// 0xC0C1, and empty input gives 0.
uint16_t LhaCrc16(const uint8_t* data, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

std::vector<uint8_t> MakeLhaArchive(const std::string& method, const std::string& name,
                                    const std::vector<uint8_t>& rawStream, const std::vector<uint8_t>& original) {
    // The name limit keeps the header size within its single byte: the size is 25 plus the name
    // length, at most 225.
    if (method.size() != 5 || name.empty() || name.size() > 200)
        throw std::invalid_argument("MakeLhaArchive: bad method or name");
    std::vector<uint8_t> out;
    out.reserve(32 + name.size() + rawStream.size());        // (also spares g++ 12 a false -Warray-bounds)
    out.push_back(0);                                        // header size, set below
    out.push_back(0);                                        // header checksum, set below
    out.insert(out.end(), method.begin(), method.end());     // method
    Put32(out, static_cast<uint32_t>(rawStream.size()));     // skip size: data, no extended headers
    Put32(out, static_cast<uint32_t>(original.size()));      // original size
    Put32(out, 0x50210000);                                  // DOS time 00:00:00, date 2020-01-01
    out.push_back(0x20);                                     // reserved, 0x20 in level 1
    out.push_back(1);                                        // header level
    out.push_back(static_cast<uint8_t>(name.size()));        // name length
    out.insert(out.end(), name.begin(), name.end());         // name
    Put16(out, LhaCrc16(original.data(), original.size()));  // CRC-16 of the original
    out.push_back('M');                                      // system: MS-DOS
    Put16(out, 0);                                           // no extended header follows
    // The size leaves out the first two bytes, and the checksum covers what follows them up to the
    // end of the header. Both must be set before the stream is appended, or they would count the
    // data too.
    out[0] = static_cast<uint8_t>(out.size() - 2);
    uint8_t sum = 0;
    for (size_t i = 2; i < out.size(); ++i) sum = static_cast<uint8_t>(sum + out[i]);
    out[1] = sum;
    out.insert(out.end(), rawStream.begin(), rawStream.end());
    out.push_back(0);  // end of archive
    return out;
}

std::vector<LhaMember> ReadLhaArchive(const std::vector<uint8_t>& bytes) {
    const Reader r(bytes);
    std::vector<LhaMember> members;
    size_t at = 0;
    while (at < bytes.size() && bytes[at] != 0) {
        LhaMember m;
        m.method = r.Text(at + 2, 5);
        const uint32_t packed = r.U32(at + 7);
        m.originalSize = r.U32(at + 11);
        const uint8_t level = r.U8(at + 20);
        size_t data = 0, dataSize = packed;
        if (level == 0 || level == 1) {
            const size_t headerEnd = at + 2 + r.U8(at);
            const uint8_t nameLength = r.U8(at + 21);
            m.name = r.Text(at + 22, nameLength);
            m.crc = r.U16(at + 22 + nameLength);
            data = headerEnd;
            if (level == 1) {
                // The skip size covers the extended headers as well as the data.
                data = ReadExtendedHeaders(r, headerEnd, r.U16(headerEnd - 2), m.name);
                if (data - headerEnd > packed) throw std::runtime_error("LHA skip size too small");
                dataSize = packed - (data - headerEnd);
            }
        } else if (level == 2) {
            const size_t headerEnd = at + r.U16(at);
            m.crc = r.U16(at + 21);
            ReadExtendedHeaders(r, at + 26, r.U16(at + 24), m.name);
            data = headerEnd;
        } else {
            throw std::runtime_error("LHA header level " + std::to_string(level) + " not supported");
        }
        m.raw = r.Bytes(data, dataSize);
        members.push_back(std::move(m));
        at = data + dataSize;
    }
    return members;
}

std::vector<std::string> PrintMemberCommand(const std::string& program, const std::string& archive,
                                            const std::string& name) {
    if (program == "lhasa") return {"lhasa", "pq", archive, name};
    if (program == "7z") return {"7z", "e", "-so", archive, name};
    return {"bsdtar", "-xOf", archive, name};
}

#ifdef _WIN32
// The peers are Debian programs: the Windows build runs none of them.
bool PeerAvailable(const std::string&) { return false; }
PeerResult RunPeer(const std::vector<std::string>&, const std::string&) { return {}; }
#else
bool PeerAvailable(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= dirs.size()) {
        size_t to = dirs.find(':', from);
        if (to == std::string::npos) to = dirs.size();
        std::string file = to > from ? dirs.substr(from, to - from) : std::string(".");
        file.append("/").append(program);
        struct stat st {};
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return true;
        from = to + 1;
    }
    return false;
}

// Output is read to its end before waiting; a tool that filled the pipe would otherwise block
// while the parent waited for it to exit. A failed pipe or fork returns the default result with
// exit code -1.
PeerResult RunPeer(const std::vector<std::string>& argv, const std::string& workDir) {
    PeerResult result;
    if (argv.empty()) return result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        // Failures after the fork reach the parent as exit codes: 126 for the folder, 127 when the
        // program cannot be executed.
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent must drop its copy of the write end, or read would never report end of file.
    close(fds[1]);
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            result.output.insert(result.output.end(), buffer, buffer + n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // Death by a signal is reported as a shell does: signal 9 becomes 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return result;
}
#endif

}  // namespace presetup::test
