// The one file-system interface every file operation of a run goes through.
//
// Production code uses RealFs, rooted at the Kaldur directory. Tests wrap it
// (see tests/fault_fs.h) to count operations and make any single one fail,
// the way storage engines test their I/O error paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class File {
public:
    virtual ~File() = default;
    // Reads up to n bytes. Returns the count read (0 at the end of the file),
    // or -1 on a read error: an error is never taken for the end.
    virtual long read(void* buf, std::size_t n) = 0;
    // Writes all n bytes, or returns false.
    virtual bool write(const void* buf, std::size_t n) = 0;
    virtual bool seek(std::uint64_t pos) = 0;
    virtual bool flush() = 0;
    // Closes the file; false when buffered data could not be written out.
    virtual bool close() = 0;
};

enum class OpenMode {
    Read,         // existing file, binary
    Write,        // create or truncate, binary
    WritePrivate, // as Write; a newly created file is readable by its owner only
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::unique_ptr<File> open(const std::string& name, OpenMode mode) = 0;
    virtual bool rename(const std::string& from, const std::string& to) = 0;
    virtual bool remove(const std::string& name) = 0;
    // Size in bytes of an existing file, or -1.
    virtual long long size(const std::string& name) = 0;
    // True when a file or directory of this name exists.
    virtual bool exists(const std::string& name) = 0;
    // The name as it stands in the Kaldur directory, matched ignoring letter
    // case (SETUP.FIX may be stored as setup.fix); the name itself when no
    // such file exists.
    virtual std::string resolve(const std::string& name) = 0;
    // Gives `to` the permission bits of `from` (both existing); best effort.
    virtual void copyPermissions(const std::string& from, const std::string& to) = 0;
};

// True where the host names files the DOS way itself, with drive letters
// and "\" between names, ignoring letter case (Windows): a stored DOS path
// is then a host path as it stands.
#if defined(_WIN32)
inline constexpr bool kHostDosPaths = true;
#else
inline constexpr bool kHostDosPaths = false;
#endif

// The host file system. Relative names are taken relative to `root`.
class RealFs : public FileSystem {
public:
    explicit RealFs(std::string root = ".");
    std::unique_ptr<File> open(const std::string& name, OpenMode mode) override;
    bool rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& name) override;
    long long size(const std::string& name) override;
    bool exists(const std::string& name) override;
    std::string resolve(const std::string& name) override;
    void copyPermissions(const std::string& from, const std::string& to) override;

    const std::string& root() const { return root_; }
    std::string path(const std::string& name) const;

private:
    std::string root_;
};
