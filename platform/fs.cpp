// The host file system behind the FileSystem interface: first what every
// host shares, then the POSIX host (Windows: fs_win.cpp).
#include "platform/fs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Standard output as the text: written through, flushed at close, never
// closed itself (the banner or a message may still follow on it).
// A failure is told in `error`, where given, with the system's reason.
class StdoutFile : public File {
public:
    explicit StdoutFile(std::string* error = nullptr) : error_(error) {}
    long read(void*, std::size_t) override { return -1; }
    bool write(const void* buf, std::size_t n) override { return std::fwrite(buf, 1, n, stdout) == n || failed(); }
    bool seek(std::uint64_t) override { return false; }
    bool flush() override { return std::fflush(stdout) == 0 || failed(); }
    bool sync() override { return flush(); }  // a pipe or terminal: nothing to force onto a disk
    bool close() override { return (std::fflush(stdout) == 0 || failed()) && !std::ferror(stdout); }

private:
    bool failed() {
        if (error_) *error_ = std::strerror(errno);
        return false;
    }
    std::string* error_;
};

}  // namespace

std::vector<std::string> FileSystem::resolveAll(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& n : names) out.push_back(resolve(n));
    return out;
}

std::unique_ptr<File> FileSystem::openStandard(OpenMode mode) {
#if defined(_WIN32)
    // The text's CR LF line ends pass unchanged.
    _setmode(_fileno(mode == OpenMode::Read ? stdin : stdout), _O_BINARY);
#endif
    if (mode != OpenMode::Read) return std::make_unique<StdoutFile>();
    auto file = openTemporary();
    if (!file) return nullptr;
    std::vector<char> buf(1 << 16);
    for (;;) {
        std::size_t n = std::fread(buf.data(), 1, buf.size(), stdin);
        if (n > 0 && !file->write(buf.data(), n)) return nullptr;
        if (n < buf.size()) break;
    }
    if (std::ferror(stdin) || !file->flush() || !file->seek(0)) return nullptr;
    return file;
}

std::unique_ptr<File> RealFs::openStandard(OpenMode mode) {
    if (mode == OpenMode::Read) return FileSystem::openStandard(mode);
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return std::make_unique<StdoutFile>(&error_);
}

// A copy of a file, as the second name of a file system without hard
// links: written whole and synced, with the mode and owner of the original;
// removed again when any of that fails.
bool RealFs::copyFile(const std::string& from, const std::string& to) {
    auto in = open(from, OpenMode::Read);
    if (!in) return false;
    auto out = open(to, OpenMode::Create);
    if (!out) return false;
    std::vector<char> buf(1 << 16);
    bool ok = true;
    for (;;) {
        long n = in->read(buf.data(), buf.size());
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!out->write(buf.data(), static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    ok = ok && out->sync();
    ok = out->close() && ok;
    ok = ok && copyOwnership(from, to);
    if (!ok) {
        std::string why = error_;
        remove(to);
        error_ = why;
    }
    return ok;
}

#if !defined(_WIN32)

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

#if defined(TOVANIK_THREADS)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace fs = std::filesystem;

namespace {

// The standard streams OpenClosedStandardStreams found closed.
bool gClosedAtStart[3] = {false, false, false};

FileInfo InfoOf(const struct stat& st) {
    FileInfo i;
    i.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
             : S_ISDIR(st.st_mode) ? FileKind::Directory
             : S_ISLNK(st.st_mode) ? FileKind::Symlink
                                   : FileKind::Other;
    i.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    i.owner = static_cast<std::uint32_t>(st.st_uid);
    i.ownedByProcess = st.st_uid == ::geteuid();
    i.stickyShared = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    return i;
}

#if defined(__linux__) && defined(O_TMPFILE)
// Whether new files can be made without a name and linked later: the link
// goes through /proc/self/fd, which a process may lack (a chroot).
bool UnnamedFilesWork() {
    static const bool work = ::access("/proc/self/fd", X_OK) == 0;
    return work;
}

// A new file closed without a flush is flushed later, when the commit puts
// it in place: its writing to the disk starts here, so that the flush then
// finds the bytes on the disk and only waits for the rest. Only a file of up
// to a megabyte: a larger one may still be found equal to the old file and
// removed unwritten, and its flush waits for its bytes more than for the
// disk's turnaround.
void StartWriteBack(int fd) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size <= (1 << 20)) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool LinkUnnamed(int fd, const std::string& name) {
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}
#else
void StartWriteBack(int) {}
bool LinkUnnamed(int, const std::string&) {
    errno = ENOTSUP;
    return false;
}
#endif

// Every failure of a file records the system's reason in its file system's
// error text, which the messages about the failure then carry.
//
// A file given `linkAs` was made without a name (see OpenUnnamed): close()
// links it under that name, once everything written is in it. One that
// failed a write, or is destroyed unclosed, goes without ever having had a
// name.
class StdFile : public File {
public:
    StdFile(std::FILE* f, std::string& error, std::string linkAs = {})
        : f_(f), error_(error), linkAs_(std::move(linkAs)) {}
    ~StdFile() override {
        if (f_) std::fclose(f_);
    }
    long read(void* buf, std::size_t n) override {
        std::size_t got = std::fread(buf, 1, n, f_);
        if (got < n && std::ferror(f_)) return fail(errno), -1;
        return static_cast<long>(got);
    }
    bool write(const void* buf, std::size_t n) override {
        return std::fwrite(buf, 1, n, f_) == n || broke(errno);
    }
    bool seek(std::uint64_t pos) override {
        std::clearerr(f_);
        return fseeko(f_, static_cast<off_t>(pos), SEEK_SET) == 0 || fail(errno);
    }
    bool flush() override { return std::fflush(f_) == 0 || broke(errno); }
    bool sync() override {
        synced_ = true;
        // EINVAL: a FIFO or device, which has no disk to force anything onto.
        return flush() && (::fsync(fileno(f_)) == 0 || errno == EINVAL || broke(errno));
    }
    FileInfo info() override;
    bool close() override {
        std::FILE* f = f_;
        f_ = nullptr;
        bool ok = true;
        if (!linkAs_.empty()) {
            ok = !broken_ && ((std::fflush(f) == 0 && LinkUnnamed(fileno(f), linkAs_)) || fail(errno));
            if (ok && !synced_) StartWriteBack(fileno(f));
        }
        return (std::fclose(f) == 0 || fail(errno)) && ok;
    }

protected:
    std::FILE* file() const { return f_; }
    bool fail(int err) {
        error_ = std::strerror(err);
        lastErr_ = err;
        return false;
    }
    // The system's error code of the last failure, for a caller that
    // reports it later.
    int lastErrno() const { return lastErr_; }
    // A write that did not reach the file: it never gets its name.
    bool broke(int err) {
        broken_ = true;
        return fail(err);
    }

private:
    std::FILE* f_;
    std::string& error_;
    std::string linkAs_;
    bool broken_ = false;
    bool synced_ = false;
    int lastErr_ = 0;
};

FileInfo StdFile::info() {
    struct stat st;
    if (!f_ || ::fstat(fileno(f_), &st) != 0) return {};
    return InfoOf(st);
}

#if defined(TOVANIK_THREADS)

// A file being written whose system calls run on a thread of their own:
// write() queues a copy of the bytes and returns, so that the caller formats
// its next chunk while the kernel copies this one into its cache. That is
// how the text and the record files keep pace with a plain copy of the same
// bytes. The queue holds at most kQueue bytes, besides the chunk being
// written; a larger single write goes in a queue's worth at a time.
// A write that failed in the background makes every later call fail, and
// flush() and close() report it, as a buffered stdio stream reports a failed
// write at fflush() and fclose(). The thread starts only once the queue
// would overflow: a file that fits it whole, as most Kaldur files do, is
// written in one system call at flush() or close(), without a thread. Where
// no thread can be started, writes are made directly.
class WriteBehindFile : public StdFile {
public:
    WriteBehindFile(std::FILE* f, std::string& error, std::string linkAs)
        : StdFile(f, error, std::move(linkAs)) {}
    ~WriteBehindFile() override {
        drain();
        stopWorker();
    }

    long read(void* buf, std::size_t n) override { return drain() ? StdFile::read(buf, n) : -1; }
    bool write(const void* buf, std::size_t n) override {
        if (direct_) return StdFile::write(buf, n);
        // A large write is queued a queue's worth at a time, so that the
        // copy never holds more than kQueue bytes of it.
        const char* p = static_cast<const char*>(buf);
        for (; n > kQueue; p += kQueue, n -= kQueue)
            if (!queue(p, kQueue)) return false;
        return queue(p, n);
    }
    bool seek(std::uint64_t pos) override { return drain() && StdFile::seek(pos); }
    // Queues n bytes, at most kQueue, once there is room for them.
    bool queue(const char* p, std::size_t n) {
        std::unique_lock<std::mutex> lock(m_);
        if (!worker_.joinable()) {
            if (failed_) return false;
            if (queue_.size() + n <= kQueue) {
                queue_.insert(queue_.end(), p, p + n);
                return true;
            }
            if (!startWorker()) {
                lock.unlock();
                return drain() && StdFile::write(p, n);
            }
        }
        room_.wait(lock, [&] { return failed_ || queue_.empty() || queue_.size() + n <= kQueue; });
        if (failed_) return fail(errno_);
        queue_.insert(queue_.end(), p, p + n);
        work_.notify_one();
        return true;
    }
    bool flush() override { return drain() && StdFile::flush(); }
    bool sync() override { return drain() && StdFile::sync(); }
    bool close() override {
        bool ok = drain();
        stopWorker();
        if (!ok) broke(errno_);
        return StdFile::close() && ok;
    }

private:
    // As large as the largest chunk a writer of the program hands over.
    static constexpr std::size_t kQueue = 1 << 18;

    // Called with m_ held; the worker takes what is queued.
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
        if (!worker_.joinable()) {
            // The reason is kept: close() tells it again after its own steps.
            if (!failed_ && !queue_.empty() && !StdFile::write(queue_.data(), queue_.size())) {
                failed_ = true;
                errno_ = lastErrno();
            }
            queue_.clear();
            return !failed_;
        }
        room_.wait(lock, [&] { return failed_ || (queue_.empty() && !busy_); });
        return !failed_ || fail(errno_);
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
            const bool ok = std::fwrite(chunk.data(), 1, chunk.size(), file()) == chunk.size();
            const int err = errno;
            chunk.clear();
            lock.lock();
            busy_ = false;
            if (!ok) {
                failed_ = true;
                errno_ = err;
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
    int errno_ = 0;  // why the write failed
    bool direct_ = false;
};

#endif

// The open descriptor fd as a File whose failures are told in `error`.
std::unique_ptr<File> Wrap(int fd, OpenMode mode, std::string& error, std::string linkAs) {
    std::FILE* f = ::fdopen(fd, mode == OpenMode::Read ? "rb" : "wb");
    if (!f) {
        error = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // Every reader and writer of a run moves whole chunks through its own
    // buffer: a stdio buffer in between would only copy each byte once more
    // and split a large write in two.
    std::setvbuf(f, nullptr, _IONBF, 0);
#if defined(TOVANIK_THREADS)
    if (mode != OpenMode::Read) return std::make_unique<WriteBehindFile>(f, error, std::move(linkAs));
#endif
    return std::make_unique<StdFile>(f, error, std::move(linkAs));
}

// A new file is made without a name where the host allows it (Linux), in
// the directory that is to hold it, and linked under its name when closed
// (StdFile): flushing it then writes the file alone, not also the
// directory's new entry, which on some file systems (ext4 without a
// journal) costs two more waits for the disk; and a run that stops while
// writing it leaves nothing behind. A taken name still fails here, at once,
// with errno EEXIST. -1 with errno other than EEXIST where no such file can
// be made: the caller makes a named one.
int OpenUnnamed(const std::string& p) {
#if defined(__linux__) && defined(O_TMPFILE)
    if (!UnnamedFilesWork()) return errno = ENOTSUP, -1;
    struct stat st;
    if (::lstat(p.c_str(), &st) == 0) return errno = EEXIST, -1;
    fs::path dir = fs::path(p).parent_path();
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0 && errno == EEXIST) errno = ENOTSUP;
    return fd;
#else
    (void)p;
    return errno = ENOTSUP, -1;
#endif
}

}  // namespace

std::unique_ptr<File> FileSystem::openTemporary() {
    std::FILE* tmp = std::tmpfile();
    if (!tmp) return nullptr;
    // An unnamed file outside the Kaldur directory: its failures are
    // reported by the caller without the system's reason.
    static std::string unreported;
    return std::make_unique<StdFile>(tmp, unreported);
}

RealFs::RealFs(std::string root) : root_(std::move(root)) {}

std::string RealFs::path(const std::string& name) const {
    // Every operation asks: the common answers come before any path object.
    if (root_.empty() || root_ == "." || (!name.empty() && name[0] == '/')) return name;
    return (fs::path(root_) / fs::path(name)).string();
}

bool RealFs::failed(int err) {
    error_ = std::strerror(err);
    return false;
}

std::unique_ptr<File> RealFs::open(const std::string& name, OpenMode mode) {
    std::string p = path(name);
    if (mode == OpenMode::Create) {
        const int fd = OpenUnnamed(p);
        if (fd >= 0) return Wrap(fd, mode, error_, p);
        if (errno == EEXIST) return failed(EEXIST), nullptr;
    }
    int flags = O_CLOEXEC;
    switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::Write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::Create: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    // Opened without waiting, so that a FIFO nobody reads fails at once
    // (ENXIO) instead of blocking the run; written to blocking then.
    case OpenMode::Stream: flags |= O_WRONLY | O_NONBLOCK | O_NOCTTY; break;
    }
    // The mode is given to open itself: a file that may hold passwords is
    // never readable by others, not even for the moment before a chmod.
    int fd = ::open(p.c_str(), flags, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        struct stat st;
        if (mode == OpenMode::Stream && errno == ENXIO && ::stat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
            error_ = "no process has the FIFO open for reading";
            return nullptr;
        }
        return failed(errno), nullptr;
    }
    if (mode == OpenMode::Stream && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        return failed(err), nullptr;
    }
    struct stat st;
    if (mode == OpenMode::Read && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return failed(EISDIR), nullptr;
    }
    return Wrap(fd, mode, error_, {});
}

bool RealFs::rename(const std::string& from, const std::string& to) {
    return ::rename(path(from).c_str(), path(to).c_str()) == 0 || failed(errno);
}

bool RealFs::remove(const std::string& name) {
    std::string p = path(name);
    struct stat st;
    if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return failed(EISDIR);
    return ::unlink(p.c_str()) == 0 || failed(errno);
}

long long RealFs::size(const std::string& name) {
    struct stat st;
    if (::stat(path(name).c_str(), &st) != 0) return failed(errno), -1;
    if (S_ISDIR(st.st_mode)) return failed(EISDIR), -1;
    return static_cast<long long>(st.st_size);
}

bool RealFs::exists(const std::string& name) {
    std::error_code ec;
    return fs::exists(path(name), ec);
}

std::string RealFs::resolve(const std::string& name) {
    struct stat st;
    if (::lstat(path(name).c_str(), &st) == 0) return name;
    fs::path p(name);
    fs::path dir = p.parent_path();
    const std::string want = p.filename().string();
    if (want.empty()) return name;
    // One pass over the directory's entries as the system lists them, with
    // no object made per entry: the commit looks up every missing backup so.
    DIR* d = ::opendir(path(dir.empty() ? std::string(".") : dir.string()).c_str());
    if (!d) return name;
    std::string found;
    while (const dirent* e = ::readdir(d)) {
        if (std::strlen(e->d_name) != want.size()) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < want.size(); ++i)
            same = std::toupper(static_cast<unsigned char>(e->d_name[i])) ==
                   std::toupper(static_cast<unsigned char>(want[i]));
        if (same) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    if (found.empty()) return name;
    return dir.empty() ? found : (dir / found).string();
}

std::vector<std::string> RealFs::resolveAll(const std::vector<std::string>& names) {
    std::vector<std::string> out(names);
    // The names not found as written, by their directory.
    std::map<std::string, std::vector<std::size_t>> missing;
    struct stat st;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (::lstat(path(names[i]).c_str(), &st) != 0 && !fs::path(names[i]).filename().empty())
            missing[fs::path(names[i]).parent_path().string()].push_back(i);
    for (const auto& [dir, which] : missing) {
        DIR* d = ::opendir(path(dir.empty() ? std::string(".") : dir).c_str());
        if (!d) continue;
        // Each name takes the first entry that matches it, as resolve() does.
        std::vector<bool> found(which.size(), false);
        while (const dirent* e = ::readdir(d)) {
            const std::size_t len = std::strlen(e->d_name);
            for (std::size_t k = 0; k < which.size(); ++k) {
                if (found[k]) continue;
                const std::string want = fs::path(names[which[k]]).filename().string();
                if (want.size() != len) continue;
                bool same = true;
                for (std::size_t i = 0; same && i < len; ++i)
                    same = std::toupper(static_cast<unsigned char>(e->d_name[i])) ==
                           std::toupper(static_cast<unsigned char>(want[i]));
                if (!same) continue;
                found[k] = true;
                out[which[k]] = dir.empty() ? std::string(e->d_name) : (fs::path(dir) / e->d_name).string();
            }
        }
        ::closedir(d);
    }
    return out;
}

bool RealFs::link(const std::string& from, const std::string& to) {
    if (::link(path(from).c_str(), path(to).c_str()) == 0) return true;
    // File systems without hard links (FAT, some network shares) get a copy;
    // across file systems, too.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK || errno == ENOSYS)
        return copyFile(from, to);
    return failed(errno);
}

bool RealFs::syncFile(const std::string& name) {
    // fsync flushes the file whatever descriptor it is given: one opened
    // for reading changes nothing in the file.
    int fd = ::open(path(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    bool ok = ::fsync(fd) == 0;
    int err = errno;
    ::close(fd);
    return ok || failed(err);
}

bool RealFs::syncDir(const std::string& name) {
    fs::path dir = fs::path(path(name)).parent_path();
    if (dir.empty()) dir = ".";
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    // Some file systems cannot sync a directory; their entries are then as
    // safe as that file system makes them.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EBADF || errno == ENOTSUP;
    int err = errno;
    ::close(fd);
    return ok || failed(err);
}

bool RealFs::copyOwnership(const std::string& from, const std::string& to) {
    struct stat src, dst;
    if (::stat(path(from).c_str(), &src) != 0 || ::stat(path(to).c_str(), &dst) != 0) return failed(errno);
    if ((src.st_uid != dst.st_uid || src.st_gid != dst.st_gid) &&
        ::chown(path(to).c_str(), src.st_uid, src.st_gid) != 0) {
        // Only root gives files away; any other user keeps the new file as
        // its own, as every editor does.
        if (errno != EPERM || ::geteuid() == 0) return failed(errno);
    }
    return ::chmod(path(to).c_str(), src.st_mode & 07777) == 0 || failed(errno);
}

FileKind RealFs::kind(const std::string& name) {
    struct stat st;
    if (::lstat(path(name).c_str(), &st) != 0) return FileKind::Missing;
    if (S_ISREG(st.st_mode)) return FileKind::Regular;
    if (S_ISDIR(st.st_mode)) return FileKind::Directory;
    if (S_ISLNK(st.st_mode)) return FileKind::Symlink;
    return FileKind::Other;
}

std::string RealFs::linkTarget(const std::string& name) { return linkChain(name).back(); }

std::vector<std::string> RealFs::linkChain(const std::string& name) {
    std::vector<std::string> chain{name};
    for (int hops = 0; hops < 40 && kind(chain.back()) == FileKind::Symlink; ++hops) {
        std::vector<char> buf(4096);
        ssize_t n = ::readlink(path(chain.back()).c_str(), buf.data(), buf.size() - 1);
        if (n < 0) break;
        fs::path to(std::string(buf.data(), static_cast<std::size_t>(n)));
        const std::string& at = chain.back();
        chain.push_back(to.is_absolute() ? to.string()
                                         : (fs::path(at).parent_path() / to).lexically_normal().string());
    }
    return chain;
}

FileInfo RealFs::info(const std::string& name, bool followLinks) {
    struct stat st;
    const std::string p = path(name);
    if ((followLinks ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) != 0) return failed(errno), FileInfo{};
    return InfoOf(st);
}

FileInfo FileSystem::standardInfo(OpenMode mode) {
    const int fd = mode == OpenMode::Read ? 0 : 1;
    struct stat st;
    if (gClosedAtStart[fd] || ::fstat(fd, &st) != 0) return {};
    return InfoOf(st);
}

void OpenClosedStandardStreams() {
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        gClosedAtStart[fd] = true;
        // The lowest free descriptor: the closed one itself.
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

namespace {

class FileLock : public Lock {
public:
    FileLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~FileLock() override {
        // Removed while still held: a run waiting on the old file finds it
        // gone and starts over on a new one.
        if (fd_ < 0) return;
        ::unlink(path_.c_str());
        ::close(fd_);
    }

private:
    int fd_;
    std::string path_;
};

}  // namespace

namespace {

// The process that holds the lock of the open lock file fd, as a number;
// empty when not known. Linux lists every lock with the process that took
// it in /proc/locks, so the lock file stays empty there: a file that held
// data costs the file system far more to remove (on ext4 about a
// millisecond, often more) than the rest of a small run. Elsewhere the
// holder writes its process number into the file.
std::string LockHolder(int fd, bool anyKind = false) {
#if defined(__linux__)
    struct stat st;
    if (::fstat(fd, &st) != 0) return {};
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks) return {};
    std::string holder;
    char line[256];
    while (holder.empty() && std::fgets(line, sizeof line, locks)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF"; a waiter's
        // line has "->" after the number.
        char kind[16], pid[16], at[64];
        if (std::sscanf(line, "%*d: %15s %*s %*s %15s %63s", kind, pid, at) == 3 &&
            (anyKind || std::strcmp(kind, "FLOCK") == 0) && std::strcmp(at, file) == 0 &&
            std::strcmp(pid, "-1") != 0)  // an open file description's lock names no process
            holder = pid;
    }
    std::fclose(locks);
    return holder;
#else
    if (anyKind) return {};  // another program's file says nothing of who holds it
    char pid[32] = {};
    ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
    std::string s = n > 0 ? std::string(pid, static_cast<std::size_t>(n)) : std::string();
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
#endif
}

}  // namespace

LockAttempt RealFs::lock(const std::string& name) {
    const std::string p = path(name);
    LockAttempt r;
    for (int tries = 0; tries < 100; ++tries) {
        int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
        bool readOnly = false;
        if (fd < 0) {
            int err = errno;
            if (err != EACCES && err != EROFS && err != EPERM) { failed(err); return r; }
            fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                if (errno != ENOENT) { failed(err); return r; }
                r.lock = std::make_unique<FileLock>(-1, p);  // nobody can write here
                return r;
            }
            readOnly = true;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int err = errno;
            if (err == EWOULDBLOCK) {
                r.busy = true;
                const std::string s = LockHolder(fd);
                if (!s.empty()) r.holder = "process " + s;
                failed(err);
            } else {
                failed(err);
            }
            ::close(fd);
            return r;
        }
        // The file may have been removed by the run that held it, between
        // our open and our lock: then the lock holds nothing; try again.
        struct stat held, now;
        if (::fstat(fd, &held) != 0 || ::stat(p.c_str(), &now) != 0 || held.st_ino != now.st_ino ||
            held.st_dev != now.st_dev) {
            ::close(fd);
            continue;
        }
        if (!readOnly) {
#if !defined(__linux__)
            std::string pid = std::to_string(::getpid()) + "\n";
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
                // Who holds the lock is only for the message of another run.
            }
#endif
            r.lock = std::make_unique<FileLock>(fd, p);
        } else {
            r.lock = std::make_unique<FileLock>(fd, std::string());
        }
        return r;
    }
    failed(EAGAIN);
    return r;
}

namespace {

// Another program's file, held open with every kind of lock it may take.
class HeldFile : public Lock {
public:
    explicit HeldFile(int fd) : fd_(fd) {}
    ~HeldFile() override { ::close(fd_); }

private:
    int fd_;
};

}  // namespace

LockAttempt RealFs::holdFile(const std::string& name) {
    LockAttempt r;
    const std::string p = path(name);
    bool writable = true;
    int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        writable = false;
        fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    }
    if (fd < 0) {
        failed(errno);
        return r;
    }
    // A record lock over the whole file, of the open file description where
    // the system has such locks: a process-wide lock would be let go when
    // the run closes any other descriptor of the file. One open only for
    // reading can take a shared lock only, which a writer's lock still bars.
    struct flock fl {};
    fl.l_type = writable ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
#if defined(F_OFD_SETLK)
    const int recordLock = F_OFD_SETLK;
#else
    const int recordLock = F_SETLK;
#endif
    int err = 0;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) err = errno;
    else if (::fcntl(fd, recordLock, &fl) != 0) err = errno;
    if (err == 0) {
        r.lock = std::make_unique<HeldFile>(fd);
        return r;
    }
    if (err == EWOULDBLOCK || err == EAGAIN || err == EACCES) {
        r.busy = true;
        ::flock(fd, LOCK_UN);  // our own lock, taken first, is no holder to name
        const std::string s = LockHolder(fd, true);
        if (!s.empty()) r.holder = "process " + s;
    }
    failed(err);
    ::close(fd);
    return r;
}

long long RealFs::freeSpace(const std::string& name) {
    fs::path dir = fs::path(path(name)).parent_path();
    struct statvfs st;
    if (::statvfs(dir.empty() ? "." : dir.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.f_bavail) * static_cast<long long>(st.f_frsize);
}

// --- The scratch directory -------------------------------------------------

namespace {

// What the signal handler removes: fixed storage, as a handler may not
// allocate.
constexpr std::size_t kMaxScratch = 64, kMaxPath = 4096;
char gScratchDir[kMaxPath];
char gScratchFiles[kMaxScratch][kMaxPath];
std::size_t gScratchCount = 0;
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction gOldActions[4];

void RemoveScratch() {
    for (std::size_t i = 0; i < gScratchCount; ++i) ::unlink(gScratchFiles[i]);
    if (gScratchDir[0]) ::rmdir(gScratchDir);
    gScratchDir[0] = 0;
    gScratchCount = 0;
}

extern "C" void OnSignal(int sig) {
    RemoveScratch();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

ScratchDir::ScratchDir(const std::vector<std::string>& names) {
    std::error_code ec;
    std::string tmpl = (fs::temp_directory_path(ec) / "tovanik-check-XXXXXX").string();
    if (ec || tmpl.size() + 64 >= kMaxPath || names.size() > kMaxScratch) return;
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return;  // made with mode 0700
    path_ = buf.data();
    if (gScratchDir[0]) return;  // one scratch directory a run; a nested one is removed as an object only
    std::snprintf(gScratchDir, sizeof gScratchDir, "%s", path_.c_str());
    for (const std::string& n : names) {
        if (path_.size() + 1 + n.size() >= kMaxPath) continue;
        std::snprintf(gScratchFiles[gScratchCount++], kMaxPath, "%s/%s", path_.c_str(), n.c_str());
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 4; ++i) ::sigaction(kSignals[i], &sa, &gOldActions[i]);
}

ScratchDir::~ScratchDir() {
    if (path_.empty()) return;
    if (path_ == gScratchDir) {
        for (int i = 0; i < 4; ++i) ::sigaction(kSignals[i], &gOldActions[i], nullptr);
        RemoveScratch();
    }
    std::error_code ec;
    fs::remove_all(path_, ec);
}

#endif
