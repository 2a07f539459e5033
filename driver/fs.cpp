// The host file system behind the FileSystem interface (Windows: fs_win.cpp).
#if !defined(_WIN32)
#include "driver/fs.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#if defined(TOVANIK_THREADS)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace fs = std::filesystem;

namespace {

class StdFile : public File {
public:
    explicit StdFile(std::FILE* f) : f_(f) {}
    ~StdFile() override {
        if (f_) std::fclose(f_);
    }
    long read(void* buf, std::size_t n) override {
        std::size_t got = std::fread(buf, 1, n, f_);
        if (got < n && std::ferror(f_)) return -1;
        return static_cast<long>(got);
    }
    bool write(const void* buf, std::size_t n) override {
        return std::fwrite(buf, 1, n, f_) == n;
    }
    bool seek(std::uint64_t pos) override {
        std::clearerr(f_);
#if defined(_WIN32)
        return _fseeki64(f_, static_cast<long long>(pos), SEEK_SET) == 0;
#else
        return fseeko(f_, static_cast<off_t>(pos), SEEK_SET) == 0;
#endif
    }
    bool flush() override { return std::fflush(f_) == 0; }
    bool close() override {
        std::FILE* f = f_;
        f_ = nullptr;
        return std::fclose(f) == 0;
    }

private:
    std::FILE* f_;
};

#if defined(TOVANIK_THREADS)

// A file being written whose system calls run on a thread of their own:
// write() queues a copy of the bytes and returns, so that the caller formats
// its next chunk while the kernel copies this one into its cache. That is
// how the text and the record files keep pace with a plain copy of the same
// bytes. The queue holds at most kQueue bytes, besides the chunk being
// written; a larger single write waits for an empty queue and goes in whole.
// A write that failed in the background makes every later call fail, and
// flush() and close() report it, as a buffered stdio stream reports a failed
// write at fflush() and fclose(). Where no thread can be started, writes are
// made directly.
class WriteBehindFile : public StdFile {
public:
    explicit WriteBehindFile(std::FILE* f) : StdFile(f) {}
    ~WriteBehindFile() override { stopWorker(); }

    long read(void* buf, std::size_t n) override { return drain() ? StdFile::read(buf, n) : -1; }
    bool write(const void* buf, std::size_t n) override {
        if (direct_) return StdFile::write(buf, n);
        std::unique_lock<std::mutex> lock(m_);
        if (!worker_.joinable() && !startWorker()) {
            lock.unlock();
            return StdFile::write(buf, n);
        }
        room_.wait(lock, [&] { return failed_ || queue_.empty() || queue_.size() + n <= kQueue; });
        if (failed_) return false;
        const char* p = static_cast<const char*>(buf);
        queue_.insert(queue_.end(), p, p + n);
        work_.notify_one();
        return true;
    }
    bool seek(std::uint64_t pos) override { return drain() && StdFile::seek(pos); }
    bool flush() override { return drain() && StdFile::flush(); }
    bool close() override {
        bool ok = drain();
        stopWorker();
        return StdFile::close() && ok;
    }

private:
    // As large as the largest chunk a writer of the program hands over.
    static constexpr std::size_t kQueue = 1 << 18;

    // Called with m_ held.
    bool startWorker() {
        queue_.reserve(kQueue);
        try {
            worker_ = std::thread([this] { run(); });
            return true;
        } catch (const std::system_error&) {
            direct_ = true;
            return false;
        }
    }
    void stopWorker() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        work_.notify_one();
        if (worker_.joinable()) worker_.join();
    }
    // Waits until everything queued is written; false when a write failed.
    bool drain() {
        std::unique_lock<std::mutex> lock(m_);
        room_.wait(lock, [&] { return failed_ || (queue_.empty() && !busy_); });
        return !failed_;
    }
    void run() {
        std::vector<char> chunk;
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;
            chunk.swap(queue_);
            busy_ = true;
            lock.unlock();
            const bool ok = StdFile::write(chunk.data(), chunk.size());
            chunk.clear();
            lock.lock();
            busy_ = false;
            if (!ok) {
                failed_ = true;
                queue_.clear();
            }
            room_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable work_;  // something queued, or stop_
    std::condition_variable room_;  // the queue was taken, or a write failed
    std::vector<char> queue_;
    std::thread worker_;
    bool busy_ = false;
    bool stop_ = false;
    bool failed_ = false;
    bool direct_ = false;
};

#endif

}  // namespace

RealFs::RealFs(std::string root) : root_(std::move(root)) {}

std::string RealFs::path(const std::string& name) const {
    fs::path p(name);
    if (p.is_absolute() || root_.empty() || root_ == ".") return name;
    return (fs::path(root_) / p).string();
}

std::unique_ptr<File> RealFs::open(const std::string& name, OpenMode mode) {
    std::string p = path(name);
    bool created = false;
    if (mode == OpenMode::WritePrivate) {
        std::error_code ec;
        created = !fs::exists(p, ec);
    }
    std::FILE* f = std::fopen(p.c_str(), mode == OpenMode::Read ? "rb" : "wb");
    if (!f) return nullptr;
    // Every reader and writer of a run moves whole chunks through its own
    // buffer: a stdio buffer in between would only copy each byte once more
    // and split a large write in two.
    std::setvbuf(f, nullptr, _IONBF, 0);
    if (created) {
        // The text carries passwords: a new one is for its owner's eyes only.
        std::error_code ec;
        fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    }
#if defined(TOVANIK_THREADS)
    if (mode != OpenMode::Read) return std::make_unique<WriteBehindFile>(f);
#endif
    return std::make_unique<StdFile>(f);
}

bool RealFs::rename(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(path(from), path(to), ec);
    return !ec;
}

bool RealFs::remove(const std::string& name) {
    std::error_code ec;
    return fs::remove(path(name), ec) && !ec;
}

long long RealFs::size(const std::string& name) {
    std::error_code ec;
    auto n = fs::file_size(path(name), ec);
    return ec ? -1 : static_cast<long long>(n);
}

bool RealFs::exists(const std::string& name) {
    std::error_code ec;
    return fs::exists(path(name), ec);
}

std::string RealFs::resolve(const std::string& name) {
    std::error_code ec;
    if (fs::exists(path(name), ec)) return name;
    fs::path p(name);
    fs::path dir = p.parent_path();
    std::string want = p.filename().string();
    auto same = [](const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    };
    fs::directory_iterator it(path(dir.empty() ? std::string(".") : dir.string()), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string have = it->path().filename().string();
        if (same(have, want)) return dir.empty() ? have : (dir / have).string();
    }
    return name;
}

void RealFs::copyPermissions(const std::string& from, const std::string& to) {
    std::error_code ec;
    auto st = fs::status(path(from), ec);
    if (ec) return;
    fs::permissions(path(to), st.permissions(), fs::perm_options::replace, ec);
}

#endif
