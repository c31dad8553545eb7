#include "tools/pack_job.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "archive/arkive.h"
#include "archive/errors.h"
#include "archive/writer.h"
#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "tools/options.h"
#include "tools/progress.h"
#include "tools/temp_files.h"

namespace presetup::cli {

namespace {

namespace fs = std::filesystem;

constexpr int64_t kLongintMax = std::numeric_limits<int32_t>::max();

// The job's own messages.
void Warn(const std::string& command, const std::string& text) {
    std::fprintf(stderr, "arkive %s: %s\n", command.c_str(), text.c_str());
}

Exception PackError(const std::string& hostPath, const std::string& reason) {
    return Exception("Cannot pack " + hostPath + " (" + reason + ")");
}

// A name for messages: control characters as octal escapes, so that a line stays one line.
std::string Printable(const std::string& name) {
    std::string out;
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// The stored form of an entry name, or the reason it cannot be stored. A leading root (and on
// Windows a drive) and "." components are dropped; rootDropped tells about the first.
std::string StoredName(const std::string& utf8, bool& rootDropped, std::string& refusal) {
    std::string rest = utf8;
#ifdef _WIN32
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        rest.erase(0, 2);
        rootDropped = true;
    }
#endif
    if (!rest.empty() && IsSeparator(rest[0])) rootDropped = true;
    std::string joined;
    size_t at = 0;
    while (at <= rest.size()) {
        size_t end = at;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        const std::string part = rest.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            refusal = "its name has a \"..\" component";
            return {};
        }
        if (part.back() == '.' || part.back() == ' ') {
            refusal = "a name that ends in a dot or a space, which Windows cannot hold";
            return {};
        }
        for (const unsigned char c : part) {
            if (c < 0x20 || c == 0x7F)
                refusal = "its name has a control character";
            else if (c == ':')
                refusal = "its name has a colon";
            else if (c == '\\')
                refusal = "its name has a backslash, which would come back as a folder";
            if (!refusal.empty()) return {};
        }
        if (!joined.empty()) joined += '\\';
        joined += part;
    }
    if (joined.empty()) {
        refusal = "its name is empty";
        return {};
    }
    const auto converted = dos::Utf8ToCp1252(joined);
    if (!converted) {
        refusal = "its name cannot be written in Windows-1252";
        return {};
    }
    if (converted->size() > 255) {
        refusal = "its name is longer than 255 bytes";
        return {};
    }
    if (IsUnsafeEntryName(*converted)) {
        refusal = "its name is not safe to extract";
        return {};
    }
    return *converted;
}

// The DOS path of a host file, for its DOS attributes; empty when none names that very file
// (a folder Windows-1252 cannot spell, a name ending in a dot, a spelling that the lookup
// without case takes for another file).
std::string DosPathOf(const std::string& host) {
    std::string dosPath;
    try {
        dosPath = HostToDos(host);
    } catch (const Exception&) {
        return {};
    }
#ifndef _WIN32
    std::error_code ec;
    const std::optional<std::string> back = dos::ToHostPath(dosPath);
    if (!back || !fs::equivalent(HostPath(*back), HostPath(host), ec)) return {};
#endif
    return dosPath;
}

// The entry of a file no DOS path names: its modification time, read-only when its owner
// cannot write it.
TEntrySource HostEntrySource(const std::string& host, const std::string& name, int32_t lock) {
    TEntrySource entry;
    entry.Name = name;
    entry.Lock = lock;
    std::error_code ec;
    const auto written = fs::last_write_time(HostPath(host), ec);
    if (!ec) {
        const auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
        entry.DateTime = UnixToDosDateTime(std::chrono::duration_cast<std::chrono::seconds>(since).count());
    }
    const fs::perms perms = fs::status(HostPath(host), ec).permissions();
    if (!ec && (perms & fs::perms::owner_write) == fs::perms::none) entry.Attributes |= faReadOnly;
    return entry;
}

// Names as Windows compares them: letters in either case are one, in Windows-1252 as in ASCII.
std::string FoldedName(const std::string& cp1252) {
    std::string folded = cp1252;
    for (char& ch : folded) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            ch = static_cast<char>(c - 0x20);
        else if (c == 0x9A || c == 0x9C || c == 0x9E)  // š œ ž
            ch = static_cast<char>(c - 0x10);
        else if (c == 0xFF)  // ÿ
            ch = static_cast<char>(0x9F);
    }
    return folded;
}

// Reads through to a file, adding every byte taken (less any taken again after a seek back)
// to a counter that the progress bar reads.
class TCountingSource : public TStream {
public:
    TCountingSource(TStream& inner, std::atomic<int64_t>& counter) : inner_(inner), counter_(counter) {
        pos_ = inner.Position();
    }
    int32_t Read(void* buffer, int32_t count) override {
        const int32_t n = inner_.Read(buffer, count);
        if (n > 0) {
            pos_ += n;
            counter_ += n;
        }
        return n;
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t offset, SeekOrigin origin) override {
        const int64_t at = inner_.Seek(offset, origin);
        if (at >= 0) {
            counter_ += at - pos_;
            pos_ = at;
        }
        return at;
    }

private:
    TStream& inner_;
    std::atomic<int64_t>& counter_;
    int64_t pos_;
};

// One entry, compressed and waiting to be written.
struct TPacked {
    bool ready = false;
    std::exception_ptr error;
    TEntrySource source;
    TCompressedEntry data;
    std::unique_ptr<TSpillStream> bytes;
};

// Compresses one entry. A raised cancel flag cuts its reading short; the result is then thrown away.
void PackOne(const TPackEntry& entry, const TPackSettings& settings, std::atomic<int64_t>& done,
             const std::atomic<bool>& cancel, TPacked& packed) {
    std::unique_ptr<TFileStream> file;
    try {
        file = std::make_unique<TFileStream>(THostPath{HostPath(entry.hostPath).native()},
                                             fmOpenRead | fmShareDenyWrite);
    } catch (const Exception& e) {
        throw PackError(entry.hostPath, e.what());
    }
    auto changed = [&](int64_t now) {
        return PackError(entry.hostPath, "the file changed while it was packed: " + std::to_string(entry.size) +
                                             " bytes when checked, " + std::to_string(now) + " when read");
    };
    if (file->Size() != entry.size) throw changed(file->Size());
    packed.source = entry.dosPath.empty() ? HostEntrySource(entry.hostPath, entry.name, settings.lock)
                                          : MakeEntrySource(entry.dosPath, entry.name, settings.lock);
    packed.bytes = std::make_unique<TSpillStream>(settings.entryMemory);
    TArkive engine;
    engine.Key = settings.key;
    engine.CompressBest = settings.best;
    engine.OnShowProgress = [&cancel](int32_t& percentage) {
        if (cancel) percentage = -1;
    };
    TCountingSource counted(*file, done);
    try {
        packed.data = CompressEntryData(engine, counted, entry.size, settings.method, settings.lock, *packed.bytes);
    } catch (const Exception& e) {
        throw PackError(entry.hostPath, e.what());
    }
    // What was read must be the whole file, and nothing may follow it.
    const int64_t read = file->Position();
    uint8_t more = 0;
    if (read != entry.size || file->Read(&more, 1) > 0) throw changed(std::max(read, file->Size()));
}

// Entries that may be compressed ahead of the one being written, per worker: a long entry then
// holds up the writer, not the workers.
constexpr size_t kAheadPerWorker = 4;

// Workers take the entries in order, at most `window` ahead of the one being written.
class TPipeline {
public:
    TPipeline(const TPackPlan& plan, const TPackSettings& settings, size_t workers)
        : plan_(plan), settings_(settings), slots_(plan.entries.size()), window_(workers * kAheadPerWorker) {
        for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
    }
    ~TPipeline() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cancel_ = true;  // a failure or the end: entries still in work are not needed
        changed_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    TPipeline(const TPipeline&) = delete;
    TPipeline& operator=(const TPipeline&) = delete;

    // Entry i once it is compressed; tick runs about ten times a second meanwhile.
    template <class Tick>
    TPacked Take(size_t i, Tick tick) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!slots_[i].ready) {
            changed_.wait_for(lock, std::chrono::milliseconds(100));
            lock.unlock();
            tick();
            lock.lock();
        }
        return std::move(slots_[i]);
    }
    // Entry i is written: one more may start.
    void Written() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++written_;
        }
        changed_.notify_all();
    }
    int64_t BytesRead() const { return done_; }

private:
    void Work() {
        for (;;) {
            size_t i = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || next_ >= slots_.size() || next_ < written_ + window_; });
                if (stop_ || next_ >= slots_.size()) return;
                i = next_++;
            }
            TPacked packed;
            try {
                PackOne(plan_.entries[i], settings_, done_, cancel_, packed);
            } catch (...) {
                packed.error = std::current_exception();
            }
            packed.ready = true;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                slots_[i] = std::move(packed);
            }
            changed_.notify_all();
        }
    }

    const TPackPlan& plan_;
    const TPackSettings& settings_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TPacked> slots_;
    size_t window_;
    size_t next_ = 0;
    size_t written_ = 0;
    bool stop_ = false;
    std::atomic<int64_t> done_{0};
    std::atomic<bool> cancel_{false};
    std::vector<std::thread> threads_;  // last: started once everything they use exists
};

size_t WorkerCount(const TPackSettings& settings, size_t entries) {
    size_t jobs = settings.jobs > 0 ? static_cast<size_t>(settings.jobs) : std::thread::hardware_concurrency();
    return std::clamp<size_t>(jobs, 1, std::max<size_t>(entries, 1));
}

void CheckSettings(const TPackSettings& s) {
    if (s.method != kMethodNON && s.method != kMethodRLE && s.method != kMethodLZH && s.method != kMethodLH5)
        throw EUsageError("method must be NON|RLE|LZH|LH5");
    CheckBest(s.best, s.method);
    if (s.lock > 0 && s.key == 0) throw EUsageError("a lock needs a key (-k)");
    if (s.lock == 2 && s.method == kMethodNON)
        throw EUsageError("lock 2 scrambles through a codec: use -m RLE|LZH|LH5");
    if (s.jobs < 0) throw EUsageError("the number of jobs must not be negative");
}

}  // namespace

std::vector<TPackSource> CollectSources(const Args& operands, FolderNames naming, const std::string& command) {
    std::vector<TPackSource> sources;
    for (const std::string& given : operands) {
        std::error_code ec;
        const fs::path folder = HostPath(given);
        if (!fs::is_directory(folder, ec)) {
            const std::string name = naming == FolderNames::AsGiven ? given : PathText(folder.filename());
            sources.push_back({given, name});
            continue;
        }
        std::vector<TPackSource> below;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
            const std::string path = PathText(it->path());
            if (!it->is_regular_file(ec)) {
                Warn(command, "skipping " + Printable(path) + ": not a regular file");
                continue;
            }
            const std::string name = naming == FolderNames::AsGiven
                                         ? path
                                         : PathText(it->path().lexically_relative(folder).generic_u8string());
            below.push_back({path, name});
        }
        if (ec) throw MakeFOpenError(given, "cannot read the folder: " + ec.message());
        std::sort(below.begin(), below.end(),
                  [](const TPackSource& a, const TPackSource& b) { return a.hostPath < b.hostPath; });
        sources.insert(sources.end(), below.begin(), below.end());
    }
    return sources;
}

TPackPlan PlanPack(const std::vector<TPackSource>& sources, const TPackSettings& settings,
                   const std::string& outputPath) {
    CheckSettings(settings);
    TPackPlan plan;
    bool rootDropped = false;
    int64_t total = 0;
    std::map<std::string, std::string> names;  // folded entry name -> the host path it came from
    for (const TPackSource& source : sources) {
        const std::string& host = source.hostPath;
        const fs::path hostPath = HostPath(host);
        std::error_code ec;
        const fs::file_status status = fs::status(hostPath, ec);
        if (!fs::exists(status)) throw MakeFOpenError(host, "No such file or directory");
        if (!fs::is_regular_file(status)) throw MakeFOpenError(host, "not a regular file");
        if (!outputPath.empty() && fs::equivalent(hostPath, HostPath(outputPath), ec)) {
            Warn(settings.command, Printable(host) + ": Can't add archive to itself");
            continue;
        }
        if (!std::ifstream(hostPath, std::ios::binary)) throw MakeFOpenError(host, std::strerror(errno));
        const uintmax_t size = fs::file_size(hostPath, ec);
        if (ec) throw MakeFOpenError(host, ec.message());
        if (size > static_cast<uintmax_t>(kLongintMax))
            throw MakeFOpenError(host, "larger than 2 GB, the most an entry holds");
        std::string dosPath = DosPathOf(host);
        std::string refusal;
        std::string name = StoredName(source.name, rootDropped, refusal);
        if (!refusal.empty()) throw PackError(Printable(host), refusal);
        // Two files under one name: an extraction would keep only the last.
        const auto [taken, fresh] = names.emplace(FoldedName(name), host);
        if (!fresh)
            throw PackError(Printable(host), "its name " + Printable(DosNameToUtf8(name)) + " is that of " +
                                                 Printable(taken->second) + " too, as Windows compares names");
        total = AddToArchiveTotal(total, static_cast<int64_t>(size));
        plan.entries.push_back({host, std::move(dosPath), std::move(name), static_cast<int32_t>(size)});
    }
    if (rootDropped) Warn(settings.command, "removing the leading '/' from entry names");
    if (plan.entries.empty()) throw Exception("nothing to pack");
    // The reader stops once the sizes reach the header's total: empty entries go first.
    std::stable_partition(plan.entries.begin(), plan.entries.end(), [](const TPackEntry& e) { return e.size == 0; });
    plan.total = static_cast<int32_t>(total);
    if (total == 0)
        Warn(settings.command, "every file is empty: the archive holds nothing that a reader lists or extracts");
    return plan;
}

void WritePackedArchive(const TPackPlan& plan, const TPackSettings& settings, TStream& out) {
    CheckSettings(settings);
    TArkive engine;
    engine.Key = settings.key;
    WriteArchiveHeader(engine, out, MethodIds[static_cast<size_t>(settings.method)], plan.total);

    TTerminalProgress progress;
    const bool showProgress = settings.progress && progress.Enabled();
    TPipeline pipeline(plan, settings, WorkerCount(settings, plan.entries.size()));
    // The bar shows the bytes all workers have read, redrawn ten times a second at most.
    auto lastDrawn = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    auto draw = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (!showProgress || now - lastDrawn < std::chrono::milliseconds(100)) return;
        progress.Show(pipeline.BytesRead(), plan.total);
        lastDrawn = now;
    };
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        const TPackEntry& entry = plan.entries[i];
        progress.SetLabel(DosNameToUtf8(entry.name));
        draw();
        TPacked packed = pipeline.Take(i, draw);
        if (packed.error) std::rethrow_exception(packed.error);
        WriteEntryHeader(out, packed.source, entry.size, packed.data);
        packed.bytes->SetPosition(0);
        out.CopyFrom(*packed.bytes, packed.data.CompressedSize);
        pipeline.Written();
    }
}

size_t PackToFile(const std::vector<TPackSource>& sources, const TPackSettings& settings,
                  const std::string& outputPath) {
    const TPackPlan plan = PlanPack(sources, settings, outputPath);
    TReplacingOutput output(outputPath);
    WritePackedArchive(plan, settings, output.Stream());
    output.Commit();
    return plan.entries.size();
}

}  // namespace presetup::cli
