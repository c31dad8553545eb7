/*
 * Turns the words after a command's name into options, flags and operands, then into checked
 * numbers and methods. ParseOptions sorts words by spelling alone; the value parsers take the
 * strings it stored and throw EUsageError when one breaks its rule. TakesMethod decides which
 * methods a command accepts, both for the check and for the list in the error message, so the two
 * agree. The path functions at the end work apart from the options and convert names between
 * UTF-8, Windows-1252 and DOS form.
 */
#include "tools/options.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "archive/arkive.h"
#include "codecs/codec_table.h"
#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/host_system.h"

namespace presetup::cli {

std::optional<std::string> TParsed::Value(const std::string& option) const {
    const auto it = Values.find(option);
    if (it == Values.end()) return std::nullopt;
    return it->second;
}

TParsed ParseOptions(const TArgs& args, const std::set<std::string>& valued, const std::set<std::string>& flags) {
    TParsed p;
    bool optionsDone = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" counts as an operand because encode and decode read it as standard input. An
        // empty word is tested before a[0] is looked at.
        if (optionsDone || a == "-" || a.empty() || a[0] != '-') {
            p.Operands.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsDone = true;
        } else if (valued.count(a)) {
            if (i + 1 >= args.size()) throw EUsageError("option " + a + " needs a value");
            // The next word is taken whatever it looks like, so "-k -5" stores "-5". When an
            // option is repeated, its last value stays.
            p.Values[a] = args[++i];
        } else if (flags.count(a)) {
            p.Flags.insert(a);
        } else {
            throw EUsageError("unknown option " + a);
        }
    }
    return p;
}

int32_t ParseLongint(const std::string& text, const std::string& what) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    // An empty text leaves end on the terminator and would pass as 0, hence its own test. The
    // range joins signed and unsigned: 0xFFFFFFFF is read as 4294967295 and returned as -1, the
    // same as "-1".
    if (text.empty() || *end != '\0' || errno != 0 || v < INT32_MIN || v > UINT32_MAX)
        throw EUsageError(what + " must be a 32-bit number, not \"" + text + "\"");
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

bool TakesMethod(TMethodUse use, int method) {
    const TCodecEntry& m = CodecFor(method);
    if (use == TMethodUse::Entry) return m.Number == kMethodNON || m.Compress;
    return m.Compress && m.Expand;
}

namespace {

// The ids of the methods picked, in number order.
template <class Pick>
std::string JoinIds(Pick pick, const std::string& separator) {
    std::string ids;
    for (const TCodecEntry& m : Methods()) {
        if (!pick(m)) continue;
        if (!ids.empty()) ids += separator;
        ids += m.Id;
    }
    return ids;
}

}  // namespace

std::string MethodChoices(TMethodUse use, const std::string& separator) {
    return JoinIds([use](const TCodecEntry& m) { return TakesMethod(use, m.Number); }, separator);
}

std::string BestChoices() {
    return JoinIds([](const TCodecEntry& m) { return m.CompressBest != nullptr; }, "|");
}

int ParseMethod(const std::string& text, TMethodUse use) {
    const TCodecEntry* m = MethodById(dos::UpperCaseAZ(text));
    if (m && TakesMethod(use, m->Number)) return m->Number;
    throw EUsageError("method must be " + MethodChoices(use) + ", not \"" + text + "\"");
}

void CheckBest(bool best, int method) {
    // Without best any method passes, so callers need not test the flag first.
    if (best && !CodecFor(method).CompressBest) throw EUsageError("--best needs -m " + BestChoices());
}

bool ParseBest(const TParsed& parsed, int method) {
    const bool best = parsed.Flags.count("--best") > 0;
    CheckBest(best, method);
    return best;
}

std::filesystem::path HostPath(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

std::string HostToDos(const std::string& hostPath) {
    std::string absolute = hostPath;
    if (!kWindowsHost) {
        // The whole path is spoken on a drive, so the working folder's names count too; a
        // backslash inside a host name would read as a separator.
        if (absolute.empty() || absolute[0] != '/') {
            std::error_code ec;
            absolute = std::filesystem::current_path(ec).string() + "/" + hostPath;
        }
        if (absolute.find('\\') != std::string::npos)
            throw Exception("cannot name " + hostPath + " as a DOS path: it holds a backslash");
    }
    // The absolute form serves these checks alone; the conversion below gets the path as it was
    // given.
    if (!dos::Utf8ToCp1252(absolute))
        throw Exception("cannot name " + hostPath + " as a DOS path: Windows-1252 cannot hold its name");
    return dos::FromHostPath(hostPath);
}

std::string DosNameToUtf8(const std::string& name) { return dos::Cp1252ToUtf8(name); }

}  // namespace presetup::cli
