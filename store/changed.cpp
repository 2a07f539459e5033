#include "store/changed.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>
#ifdef TOVANIK_THREADS
#include <thread>
#endif

#include "platform/fs.h"
#include "store/crc32.h"

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;
// The blocks handed to the threads: small enough that the few in flight
// take little memory, large enough that handing one over costs little.
constexpr std::size_t kParallelBlock = std::size_t{1} << 17;

// Fills buf from the file as far as it goes: the count read, or -1.
long ReadBlock(File& f, unsigned char* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const long r = f.read(buf + got, n - got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long>(got);
}

#ifdef TOVANIK_THREADS
// Sums the blocks of a large file on several threads while this one reads
// them: every read stays on the calling thread, in order, and the blocks'
// sums are combined in order at the end. A few blocks per thread are in
// flight, so memory stays bounded whatever the file's size.
bool SumInParallel(File& f, unsigned threads, Crc32Sum& sum) {
    struct Slot {
        std::vector<unsigned char> bytes = std::vector<unsigned char>(kParallelBlock);
        std::size_t len = 0;
        bool busy = false;
    };
    std::vector<Slot> slots(threads + 2);
    std::vector<std::pair<std::uint32_t, std::size_t>> sums;  // per block, in file order
    std::deque<std::pair<std::size_t, std::size_t>> jobs;     // block, slot
    std::mutex m;
    std::condition_variable work, done;
    bool stop = false;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            std::unique_lock<std::mutex> lock(m);
            for (;;) {
                work.wait(lock, [&] { return stop || !jobs.empty(); });
                if (jobs.empty()) return;
                const auto [block, slot] = jobs.front();
                jobs.pop_front();
                lock.unlock();
                const std::uint32_t crc = Crc32(0, slots[slot].bytes.data(), slots[slot].len);
                lock.lock();
                sums[block].first = crc;
                slots[slot].busy = false;
                done.notify_all();
            }
        });
    bool ok = true;
    for (std::size_t block = 0;; ++block) {
        const std::size_t slot = block % slots.size();
        {
            std::unique_lock<std::mutex> lock(m);
            done.wait(lock, [&] { return !slots[slot].busy; });
        }
        const long n = ReadBlock(f, slots[slot].bytes.data(), kParallelBlock);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        std::lock_guard<std::mutex> lock(m);
        slots[slot].len = static_cast<std::size_t>(n);
        slots[slot].busy = true;
        sums.emplace_back(0, slots[slot].len);
        jobs.emplace_back(block, slot);
        work.notify_one();
        if (static_cast<std::size_t>(n) < kParallelBlock) break;
    }
    {
        std::lock_guard<std::mutex> lock(m);
        stop = true;
        work.notify_all();
    }
    for (std::thread& t : pool) t.join();
    for (const auto& [crc, len] : sums) sum.addSum(crc, len);
    return ok;
}
#endif

}  // namespace

std::optional<ExportedFile> Fingerprint(FileSystem& fs, const std::string& path, const std::string& name,
                                        bool* unreadable) {
    if (unreadable) *unreadable = false;
    if (fs.kind(path) != FileKind::Regular) return std::nullopt;
    auto f = fs.open(path, OpenMode::Read);
    Crc32Sum sum;
    bool ok = f != nullptr;
    if (ok) {
#ifdef TOVANIK_THREADS
        // A large file is summed on several threads: one sums a block in
        // about the time memory takes to hand over four.
        static const unsigned cores = std::thread::hardware_concurrency();
        const unsigned threads = std::min(cores, 8u);
#endif
        const long long size = fs.size(path);
#ifdef TOVANIK_THREADS
        if (threads >= 2 && size >= static_cast<long long>(8 * kBlock)) {
            ok = SumInParallel(*f, threads, sum);
        } else
#endif
        {
            // A block no larger than the file, one byte more to see its end
            // in one read, and not cleared first: most Kaldur files are small,
            // and a block of a megabyte costs a small export more than its
            // reading does.
            const std::size_t room =
                size >= 0 && static_cast<std::size_t>(size) < kBlock ? static_cast<std::size_t>(size) + 1 : kBlock;
            const std::unique_ptr<unsigned char[]> buf(new unsigned char[room]);
            for (long n; ok && (n = ReadBlock(*f, buf.get(), room)) != 0;) {
                ok = n > 0;
                if (ok) sum.add(buf.get(), static_cast<std::size_t>(n));
            }
        }
        f->close();
    }
    if (!ok) {
        if (unreadable) *unreadable = true;
        return std::nullopt;
    }
    return ExportedFile{name, sum.size(), sum.crc()};
}

namespace {

std::string Described(const ExportedFile& f) {
    char s[64];
    std::snprintf(s, sizeof s, "%llu bytes, CRC-32 %08X", static_cast<unsigned long long>(f.size),
                  static_cast<unsigned>(f.crc));
    return s;
}

// "NAME (17884 bytes, CRC-32 ... then, 17900 bytes now)".
std::string Change(const std::string& name, const std::optional<ExportedFile>& then, const std::string& now) {
    return name + " (" + (then ? Described(*then) + " then" : std::string("no \"Exported\" line")) + ", " + now + ")";
}

}  // namespace

MeanwhileAction DecideChangedMeanwhile(Run& run, const std::string& unit, const std::vector<std::string>& files) {
    if (run.exported.empty()) return MeanwhileAction::Replace;
    std::string changed;  // "FAREAS.FIX (... then, ... now)", for each file that changed
    for (const std::string& name : files) {
        std::optional<ExportedFile> then;
        for (const ExportedFile& f : run.exported)
            if (f.name == name) then = f;
        // The size tells most changes without reading the file.
        const std::string path = run.kaldurFile(name);
        const long long size = run.fs.kind(path) == FileKind::Regular ? run.fs.size(path) : -1;
        if (!then && size < 0) continue;
        if (size < 0 || !then || static_cast<unsigned long long>(size) != then->size) {
            changed += (changed.empty() ? "" : ", ") +
                       Change(name, then, size < 0 ? "not there now" : std::to_string(size) + " bytes now");
            continue;
        }
        bool unreadable = false;
        const std::optional<ExportedFile> now = Fingerprint(run.fs, path, name, &unreadable);
        if (unreadable) {
            // What cannot be compared is taken as changed: the safe side.
            changed += (changed.empty() ? "" : ", ") + name + " (cannot be read" + run.reason() + ")";
            continue;
        }
        if (now == then) continue;
        changed += (changed.empty() ? "" : ", ") +
                   Change(name, then, now ? Described(*now) + " now" : std::string("not there now"));
    }
    if (changed.empty()) return MeanwhileAction::Replace;
    if (run.opt.force) {
        run.err << "tovanik: " << changed << " changed since the export of " << run.FileNameString << "; FORCE: "
                << (run.opt.check ? "the text would replace " : "the text replaces ") << unit
                << " as it is, over those changes\n";
        return MeanwhileAction::Override;
    }
    run.failure(changed + " changed since the export of " + run.FileNameString + "; " + unit +
                (run.opt.check ? " would be left unchanged" : " left unchanged") +
                " (export again and redo the edits there, or give FORCE to import the text over the changes)");
    return MeanwhileAction::Refuse;
}
