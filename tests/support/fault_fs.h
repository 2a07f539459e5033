// A file system that counts every operation that touches a file (open, read,
// write, seek, flush, sync, close, rename, remove, link, syncFile, syncDir,
// copyOwnership, lock) and can make the N-th one fail, for the I/O error
// tests: run once to count, then once for each N with the N-th failing.
// As a crash, the run can also stop dead at the N-th operation: it and
// every later one fail without reaching the disk, as if the process had
// been killed there; what a new run then finds is what a crash leaves.
// Syncs count as operations but leave the bytes in the page cache, which
// outlives such a crash anyway: the tests stay fast, and RealFs's own sync
// is tested on its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs.h"

class FaultFs : public FileSystem {
public:
    explicit FaultFs(FileSystem& inner) : inner_(inner) {}

    void failAt(long n) {
        failAt_ = n;
        crash_ = false;
        count_ = 0;
        failedOp_.clear();
        ops.clear();
        crashFrom_ = 0;
    }
    void crashAt(long n) { failAt(n); crash_ = true; }
    // Both: the n-th operation fails, and the run stops dead at the m-th (m > n).
    void failThenCrash(long n, long m) {
        failAt(n);
        crashFrom_ = m;
    }
    long count() const { return count_; }
    // What the failing operation was ("rename FAREAS.TMP"), empty when none failed.
    const std::string& failedOp() const { return failedOp_; }
    // Every operation so far, as failedOp() names them.
    std::vector<std::string> ops;
    // Called with the name of each file opened, after it is opened.
    std::function<void(const std::string&, OpenMode)> onOpen;

    // True when the operation is to fail; counts it.
    bool fail(const std::string& what);
    // The inner file system failed an operation: its reason is the last one.
    void innerFailed() { injected_ = full_ = false; }
    bool checked(bool ok) {
        if (!ok) innerFailed();
        return ok;
    }

    std::unique_ptr<File> open(const std::string& name, OpenMode mode) override;
    bool rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& name) override;
    long long size(const std::string& name) override { return inner_.size(name); }
    bool exists(const std::string& name) override { return inner_.exists(name); }
    std::string resolve(const std::string& name) override { return inner_.resolve(name); }
    bool link(const std::string& from, const std::string& to) override;
    bool syncFile(const std::string& name) override;
    bool syncDir(const std::string& name) override;
    bool copyOwnership(const std::string& from, const std::string& to) override;
    FileKind kind(const std::string& name) override { return inner_.kind(name); }
    std::string linkTarget(const std::string& name) override { return inner_.linkTarget(name); }
    LockAttempt lock(const std::string& name) override;
    std::string lastError() override {
        if (full_) return "No space left on device";
        return injected_ ? "injected failure" : inner_.lastError();
    }
    LockAttempt holdFile(const std::string& name) override;
    long long freeSpace(const std::string& name) override;

    // The Kaldur directory as a disk with only this many bytes free: the
    // writes to files in it (relative names) that go past them fail, as on
    // a full disk, and freeSpace() says what is left. -1: no limit.
    void limitSpace(long long bytes) { space_ = bytes; }
    // Called by a file of the Kaldur directory before it writes n bytes;
    // false when they do not fit.
    bool takeSpace(std::size_t n);
    // Asking what a name or a standard stream is touches no file: not counted.
    FileInfo info(const std::string& name, bool followLinks) override { return inner_.info(name, followLinks); }
    std::vector<std::string> linkChain(const std::string& name) override { return inner_.linkChain(name); }
    FileInfo standardInfo(OpenMode mode) override { return inner_.standardInfo(mode); }

private:
    FileSystem& inner_;
    long failAt_ = 0;  // 0: nothing fails
    bool crash_ = false;
    long crashFrom_ = 0;  // 0: no crash after the failure
    bool injected_ = false;  // the last failure was made here
    long count_ = 0;
    std::string failedOp_;
    long long space_ = -1;
    bool full_ = false;  // the last failure was a write past the space
};
