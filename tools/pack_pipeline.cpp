#include "tools/pack_pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "archive/arkive.h"
#include "archive/writer.h"
#include "platform/exceptions.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"
#include "tools/options.h"
#include "tools/pack_names.h"
#include "tools/progress.h"
#include "tools/temp_files.h"

namespace presetup::cli {

namespace {

namespace fs = std::filesystem;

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
    bool Ready = false;
    std::exception_ptr Error;
    TEntrySource Source;
    TCompressedEntry Data;
    std::unique_ptr<TSpillStream> Bytes;
};

// Compresses one entry. A raised cancel flag cuts its reading short; the result is then thrown away.
void PackOne(const TPackEntry& entry, const TPackSettings& settings, std::atomic<int64_t>& done,
             const std::atomic<bool>& cancel, TPacked& packed) {
    std::unique_ptr<TFileStream> file;
    try {
        file =
            std::make_unique<TFileStream>(THostPath{HostPath(entry.HostPath).native()}, fmOpenRead | fmShareDenyWrite);
    } catch (const Exception& e) {
        throw PackError(entry.HostPath, e.what());
    }
    auto changed = [&](int64_t now) {
        return PackError(entry.HostPath, "the file changed while it was packed: " + std::to_string(entry.Size) +
                                             " bytes when checked, " + std::to_string(now) + " when read");
    };
    if (file->Size() != entry.Size) throw changed(file->Size());
    packed.Source = entry.DosPath.empty() ? HostEntrySource(entry.HostPath, entry.Name, settings.Lock)
                                          : MakeEntrySource(entry.DosPath, entry.Name, settings.Lock);
    packed.Bytes = std::make_unique<TSpillStream>(settings.EntryMemory);
    TArkive engine;
    engine.Key = settings.Key;
    engine.CompressBest = settings.Best;
    engine.OnShowProgress = [&cancel](int32_t& percentage) {
        if (cancel) percentage = -1;
    };
    TCountingSource counted(*file, done);
    try {
        packed.Data = CompressEntryData(engine, counted, entry.Size, settings.Method, settings.Lock, *packed.Bytes);
    } catch (const Exception& e) {
        throw PackError(entry.HostPath, e.what());
    }
    // What was read must be the whole file, and nothing may follow it.
    const int64_t read = file->Position();
    uint8_t more = 0;
    if (read != entry.Size || file->Read(&more, 1) > 0) throw changed(std::max(read, file->Size()));
}

// Entries that may be compressed ahead of the one being written, per worker: a long entry then
// holds up the writer, not the workers.
constexpr size_t kAheadPerWorker = 4;

// Workers take the entries in order, at most `window` ahead of the one being written.
class TPipeline {
public:
    TPipeline(const TPackPlan& plan, const TPackSettings& settings, size_t workers)
        : plan_(plan), settings_(settings), slots_(plan.Entries.size()), window_(workers * kAheadPerWorker) {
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
        while (!slots_[i].Ready) {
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
                PackOne(plan_.Entries[i], settings_, done_, cancel_, packed);
            } catch (...) {
                packed.Error = std::current_exception();
            }
            packed.Ready = true;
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
    const size_t jobs = settings.Jobs ? static_cast<size_t>(*settings.Jobs) : std::thread::hardware_concurrency();
    return std::clamp<size_t>(jobs, 1, std::max<size_t>(entries, 1));
}

}  // namespace

void WritePackedArchive(const TPackPlan& plan, const TPackSettings& settings, TStream& out) {
    CheckPackSettings(settings);
    TArkive engine;
    engine.Key = settings.Key;
    WriteArchiveHeader(engine, out, CodecFor(settings.Method).Id, plan.Total);

    TTerminalProgress progress;
    const bool showProgress = settings.Progress && progress.Enabled();
    TPipeline pipeline(plan, settings, WorkerCount(settings, plan.Entries.size()));
    // The bar shows the bytes all workers have read, redrawn ten times a second at most.
    auto lastDrawn = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    auto draw = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (!showProgress || now - lastDrawn < std::chrono::milliseconds(100)) return;
        progress.Show(pipeline.BytesRead(), plan.Total);
        lastDrawn = now;
    };
    for (size_t i = 0; i < plan.Entries.size(); ++i) {
        const TPackEntry& entry = plan.Entries[i];
        progress.SetLabel(DosNameToUtf8(entry.Name));
        draw();
        TPacked packed = pipeline.Take(i, draw);
        if (packed.Error) std::rethrow_exception(packed.Error);
        WriteEntryHeader(out, packed.Source, entry.Size, packed.Data);
        packed.Bytes->SetPosition(0);
        out.CopyFrom(*packed.Bytes, packed.Data.CompressedSize);
        pipeline.Written();
    }
}

}  // namespace presetup::cli
