// Single-member LHA archives for interop tests with the public LHA tools (lhasa, 7z, bsdtar,
// jLHA), and a small runner for those tools.
//
// MakeLhaArchive writes one member with a level-1 header (MS-DOS as the system, no extended
// headers) followed by the archive's end byte. ReadLhaArchive reads the members of an archive
// as the peers write them: level 0, 1 and 2 headers, with the name taken from the base header
// or from the file-name extended header (directory parts joined with '/').
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_files.h"

namespace presetup::test {

// CRC-16 of the LHA headers (polynomial 0x8005 reflected, initial value 0).
uint16_t LhaCrc16(const uint8_t* data, size_t size);

// One archive holding rawStream as the compressed data of a member called name.
// REQUIRES: method is five characters ("-lh0-", "-lh1-", "-lh5-"); name is 1..200 bytes;
// original is what rawStream expands to (its size and CRC go into the header).
std::vector<uint8_t> MakeLhaArchive(const std::string& method, const std::string& name,
                                    const std::vector<uint8_t>& rawStream, const std::vector<uint8_t>& original);

struct LhaMember {
    std::string method, name;
    uint32_t originalSize = 0;
    uint16_t crc = 0;
    std::vector<uint8_t> raw;  // the member's compressed data, exactly
};

// Every member of bytes, in order. Throws std::runtime_error on a truncated or unknown header.
std::vector<LhaMember> ReadLhaArchive(const std::vector<uint8_t>& bytes);

// Peer tools, run as black boxes.
struct PeerResult {
    int exitCode = -1;            // the program's exit status; -1 when it could not run
    std::vector<uint8_t> output;  // everything it wrote to standard output
};

// True when program is found as an executable in PATH.
bool PeerAvailable(const std::string& program);

// Runs argv[0] (looked up in PATH) with its arguments in workDir, standard input empty,
// standard error passed through. REQUIRES: argv is not empty.
PeerResult RunPeer(const std::vector<std::string>& argv, const std::string& workDir);

// The peers that print one member of an LHA archive to standard output, and the command with
// which each does. REQUIRES: program is one of kMemberPrinters.
inline constexpr const char* kMemberPrinters[] = {"lhasa", "7z", "bsdtar"};
std::vector<std::string> PrintMemberCommand(const std::string& program, const std::string& archive,
                                            const std::string& name);

// Writes the files into workDir, packs them with jLHA's -lh5- encoder (`jlha ao5q t.lzh ...`)
// and returns the archive's members in the files' order; empty when jlha failed.
using NamedBytes = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
inline std::vector<LhaMember> PackWithJlha(const NamedBytes& files, const std::string& workDir) {
    std::vector<std::string> argv = {"jlha", "ao5q", "t.lzh"};
    for (const auto& [name, bytes] : files) {
        WriteFileBytes(workDir + "/" + name, bytes);
        argv.push_back(name);
    }
    if (RunPeer(argv, workDir).exitCode != 0) return {};
    return ReadLhaArchive(ReadFileBytes(workDir + "/t.lzh"));
}

}  // namespace presetup::test
