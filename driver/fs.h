// The one file-system interface every file operation of a run goes through.
//
// Production code uses RealFs, rooted at the Kaldur directory. Tests wrap it
// (tests/support/fault_fs.h) to count operations and make any single one fail.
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
    // The text named "-": standard output for Write, standard input for Read.
    // Standard input is read whole into an unnamed temporary file first, so
    // that it can be read again from the start like a named text.
    virtual std::unique_ptr<File> openStandard(OpenMode mode);
    // An unnamed file for reading and writing, outside the Kaldur directory,
    // gone when closed; nullptr when none can be made.
    virtual std::unique_ptr<File> openTemporary();
};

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
