// A file system that counts every operation (open, read, write, seek, flush,
// close, rename, remove) and can make the N-th one fail, for the I/O error
// tests: run once to count, then once for each N with the N-th failing.
#pragma once

#include <memory>
#include <string>

#include "driver/fs.h"

class FaultFs : public FileSystem {
public:
    explicit FaultFs(FileSystem& inner) : inner_(inner) {}

    void failAt(long n) { failAt_ = n; count_ = 0; failedOp_.clear(); }
    long count() const { return count_; }
    // What the failing operation was ("rename FAREAS.TMP"), empty when none failed.
    const std::string& failedOp() const { return failedOp_; }

    // True when the operation is to fail; counts it.
    bool fail(const std::string& what);

    std::unique_ptr<File> open(const std::string& name, OpenMode mode) override;
    bool rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& name) override;
    long long size(const std::string& name) override { return inner_.size(name); }
    bool exists(const std::string& name) override { return inner_.exists(name); }
    std::string resolve(const std::string& name) override { return inner_.resolve(name); }
    void copyPermissions(const std::string& from, const std::string& to) override {
        inner_.copyPermissions(from, to);
    }

private:
    FileSystem& inner_;
    long failAt_ = 0;  // 0: nothing fails
    long count_ = 0;
    std::string failedOp_;
};
