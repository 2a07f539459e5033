/*
 * Puts one gate, fail(), in front of the operations it counts; what passes goes on to an inner
 * file system, and a failure there is noted through innerFailed(). An opened file is wrapped in
 * turn and refers back to the same FaultFs, so operations on files and on names share one counter,
 * one space budget and one error state. The FaultFs must therefore outlive the files it opened.
 * lastError() answers from two flags, injected_ and full_, which the latest failure sets.
 */
#include "tests/support/fault_fs.h"

#include <algorithm>

namespace {

// A file whose operations count against the file system's budget.
class FaultFile : public File {
public:
    FaultFile(FaultFs& fs, std::unique_ptr<File> inner, std::string name)
        : fs_(fs), inner_(std::move(inner)), name_(std::move(name)),
          local_(!name_.empty() && name_[0] != '/' && name_[0] != '\\') {}
    long read(void* buf, std::size_t n) override {
        if (fs_.fail("read " + name_)) return -1;
        long got = inner_->read(buf, n);
        // Only a negative count is a failure; 0 leaves the error state alone.
        if (got < 0) fs_.innerFailed();
        return got;
    }
    bool write(const void* buf, std::size_t n) override {
        if (fs_.fail("write " + name_)) return false;
        // Asked after fail(), so an injected failure uses up no space.
        if (local_ && !fs_.takeSpace(n)) return false;
        return fs_.checked(inner_->write(buf, n));
    }
    bool seek(std::uint64_t pos) override {
        if (fs_.fail("seek " + name_)) return false;
        return fs_.checked(inner_->seek(pos));
    }
    bool flush() override {
        if (fs_.fail("flush " + name_)) return false;
        return fs_.checked(inner_->flush());
    }
    bool sync() override {
        if (fs_.fail("sync " + name_)) return false;
        return fs_.checked(inner_->flush());
    }
    FileInfo info() override { return inner_->info(); }
    bool close() override {
        if (fs_.fail("close " + name_)) {
            // The inner file is closed even when the failure is injected, so that no open file
            // stays behind.
            inner_->close();
            return false;
        }
        return fs_.checked(inner_->close());
    }

private:
    FaultFs& fs_;
    std::unique_ptr<File> inner_;
    std::string name_;
    bool local_;  // in the Kaldur directory
};

}  // namespace

bool FaultFs::takeSpace(std::size_t n) {
    if (space_ < 0) return true;
    // A write fits whole or not at all: with 500 bytes left, 600 fail and the 500 remain for a
    // smaller write.
    if (static_cast<long long>(n) > space_) {
        full_ = true;
        return false;
    }
    space_ -= static_cast<long long>(n);
    return true;
}

long long FaultFs::freeSpace(const std::string& name) {
    const long long inner = inner_.freeSpace(name);
    if (space_ < 0) return inner;
    // With a limit of 300, an inner answer of -1 gives 300 and one of 200 gives 200.
    return inner < 0 ? space_ : std::min(inner, space_);
}

LockAttempt FaultFs::holdFile(const std::string& name) {
    if (fail("holdFile " + name)) return {};
    LockAttempt a = inner_.holdFile(name);
    if (!a.lock) innerFailed();
    return a;
}

bool FaultFs::fail(const std::string& what) {
    ++count_;
    ops.push_back(what);
    // failThenCrash(3, 7) fails operation 3, lets 4 to 6 through and fails everything from 7 on;
    // crashAt(3) fails everything from 3 on.
    const bool dead = (crash_ && failAt_ != 0 && count_ >= failAt_) || (crashFrom_ != 0 && count_ >= crashFrom_);
    if (dead || (failAt_ != 0 && count_ == failAt_)) {
        // The first failure keeps its name; those that follow in a crashed run do not replace it.
        if (failedOp_.empty()) failedOp_ = what;
        injected_ = true;
        full_ = false;
        return true;
    }
    return false;
}

std::unique_ptr<File> FaultFs::open(const std::string& name, OpenMode mode) {
    if (fail("open " + name)) return nullptr;
    auto f = inner_.open(name, mode);
    if (!f) return innerFailed(), nullptr;
    if (onOpen) onOpen(name, mode);
    return std::make_unique<FaultFile>(*this, std::move(f), name);
}

bool FaultFs::rename(const std::string& from, const std::string& to) {
    return !fail("rename " + from) && checked(inner_.rename(from, to));
}

bool FaultFs::remove(const std::string& name) { return !fail("remove " + name) && checked(inner_.remove(name)); }

bool FaultFs::link(const std::string& from, const std::string& to) {
    return !fail("link " + from) && checked(inner_.link(from, to));
}

bool FaultFs::syncFile(const std::string& name) {
    return !fail("syncFile " + name) && checked(inner_.kind(name) == FileKind::Regular);
}

bool FaultFs::syncDir(const std::string& name) { return !fail("syncDir " + name); }

bool FaultFs::copyOwnership(const std::string& from, const std::string& to) {
    // Recorded by its target, while rename and link are recorded by their source.
    return !fail("copyOwnership " + to) && checked(inner_.copyOwnership(from, to));
}

LockAttempt FaultFs::lock(const std::string& name) {
    if (fail("lock " + name)) return {};
    LockAttempt a = inner_.lock(name);
    if (!a.lock) innerFailed();
    return a;
}
