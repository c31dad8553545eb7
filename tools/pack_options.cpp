/*
 * Reads the packing options over a command's defaults and checks the finished settings.
 * ParsePackOptions tests each value by itself, while CheckPackSettings also holds the rules
 * between settings, such as a lock needing a key, and WritePackedArchive calls it before writing
 * the header.
 */
#include "tools/pack_options.h"

#include <cerrno>
#include <cstdlib>

namespace presetup::cli {

namespace {

EUsageError BadJobs(const std::string& text) {
    return EUsageError("jobs must be a number from 1 to " + std::to_string(kMaxJobs) + ", not \"" + text + "\"");
}

// The one rule for a number of jobs; text is the number as it was given, for the message.
void CheckJobs(long jobs, const std::string& text) {
    // The number arrives as a long and is compared before ParseJobs narrows it to int.
    if (jobs < 1 || jobs > kMaxJobs) throw BadJobs(text);
}

int ParseJobs(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // A number too large for long sets errno; a trailing character, as in "4x", stops end short of
    // the terminator.
    if (text.empty() || *end != '\0' || errno != 0) throw BadJobs(text);
    CheckJobs(v, text);
    return static_cast<int>(v);
}

}  // namespace

TParsed ParsePackCommandLine(const TArgs& args, const std::set<std::string>& ownValued) {
    std::set<std::string> valued = ownValued;
    valued.insert({"-m", "-k", "-l", "-j"});
    return ParseOptions(args, valued, {"--best"});
}

TPackSettings ParsePackOptions(const TParsed& parsed, TPackSettings defaults) {
    TPackSettings settings = std::move(defaults);
    if (auto method = parsed.Value("-m")) settings.Method = ParseMethod(*method, TMethodUse::Entry);
    // Comes after -m, because --best is checked against the method finally chosen. The flag
    // replaces any default for Best.
    settings.Best = ParseBest(parsed, settings.Method);
    if (auto key = parsed.Value("-k")) settings.Key = ParseLongint(*key, "key");
    if (auto lock = parsed.Value("-l")) settings.Lock = ParseLongint(*lock, "lock");
    if (auto jobs = parsed.Value("-j")) settings.Jobs = ParseJobs(*jobs);
    return settings;
}

void CheckPackSettings(const TPackSettings& s) {
    if (!TakesMethod(TMethodUse::Entry, s.Method))
        throw EUsageError("method must be " + MethodChoices(TMethodUse::Entry));
    CheckBest(s.Best, s.Method);
    // A key of 0 counts as no key, so "-k 0" with a lock is refused too.
    if (s.Lock > 0 && s.Key == 0) throw EUsageError("a lock needs a key (-k)");
    if (s.Lock == 2 && s.Method == kMethodNON)
        throw EUsageError("lock 2 scrambles through a codec: use -m " + MethodChoices(TMethodUse::Stream));
    if (s.Jobs) CheckJobs(*s.Jobs, std::to_string(*s.Jobs));
}

}  // namespace presetup::cli
