// The one file-system interface every file operation of a run goes through.
//
// Production code uses RealFs, rooted at the Kaldur directory. Tests wrap it
// (tests/support/fault_fs.h) to count operations and make any single one
// fail, or make the run stop dead after one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class FileKind { Missing, Regular, Directory, Symlink, Other };

// --- What an object is, judged by the object and not by its name ---------
// The system's own identity of a file: device and inode number (Windows:
// volume serial number and file index). Two names of one file, links or
// hard links, give the same identity.
struct FileId {
    std::uint64_t device = 0, index = 0;
    bool operator==(const FileId&) const = default;
};
struct FileInfo {
    FileKind kind = FileKind::Missing;  // Other: a FIFO, a device, a socket
    FileId id;
    std::uint32_t owner = 0;       // the owner's user id (0 where the host has none)
    bool ownedByProcess = true;    // owned by the user the process runs as
    bool stickyShared = false;     // a directory anyone may write in, with the sticky bit
};

class File {
public:
    virtual ~File() = default;
    // What the open file is, from its handle (kind Missing where not known).
    virtual FileInfo info() { return {}; }
    // Reads up to n bytes. Returns the count read (0 at the end of the file),
    // or -1 on a read error: an error is never taken for the end.
    virtual long read(void* buf, std::size_t n) = 0;
    // Writes all n bytes, or returns false.
    virtual bool write(const void* buf, std::size_t n) = 0;
    virtual bool seek(std::uint64_t pos) = 0;
    virtual bool flush() = 0;
    // Flushes and forces everything written onto the disk, so that it
    // survives a crash or a power loss.
    virtual bool sync() = 0;
    // Closes the file; false when buffered data could not be written out.
    virtual bool close() = 0;
};

enum class OpenMode {
    Read,    // existing file, binary (a directory does not open)
    Write,   // create or truncate, binary; a file it creates is its owner's only
    Create,  // a new file only, failing when the name exists; its owner's only
             // from its first byte (every temporary file is made so). The
             // name may appear only when the file is closed: RealFs on Linux
             // writes it unnamed and links it then, so that a file never
             // closed leaves no name behind.
    Stream,  // an existing object that is no regular file (a FIFO, a
             // device), written as it is: nothing is made, cut or replaced.
             // A FIFO that no process reads fails at once, never waits.
};

// A lock held until it is destroyed, or until the process ends however it ends.
class Lock {
public:
    virtual ~Lock() = default;
};

struct LockAttempt {
    std::unique_ptr<Lock> lock;  // set when taken
    bool busy = false;           // not taken: another run holds it
    std::string holder;          // who holds it ("process 1234"), when known
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::unique_ptr<File> open(const std::string& name, OpenMode mode) = 0;
    // Gives the file `from` the name `to` in one step, replacing a file of
    // that name: at every instant `to` names the old file or the new one.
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
    // resolve() of each name, in their order. The host's side lists each
    // directory once for all the names not found as written, where resolve()
    // would list it again for each.
    virtual std::vector<std::string> resolveAll(const std::vector<std::string>& names);
    // Makes `to` (which must not exist) a second name of the file `from`: a
    // hard link, or where the file system has none a copy of it, written
    // whole and synced, with its mode.
    virtual bool link(const std::string& from, const std::string& to) = 0;
    // Forces what was written to the closed file `name` onto the disk. The
    // commit calls it only for the files it puts in place: a new file found
    // equal to the old one is removed without ever costing a flush.
    virtual bool syncFile(const std::string& name) = 0;
    // Forces the entries of the directory that holds the file `name`
    // (files created, renamed, removed) onto the disk.
    virtual bool syncDir(const std::string& name) = 0;
    // Gives `to` the permission bits, owner and group of `from` (both
    // existing). Owner and group change only where the process may give
    // files away (as root); elsewhere `to` stays the process's own.
    virtual bool copyOwnership(const std::string& from, const std::string& to) = 0;
    // What the name is, a symbolic link not followed.
    virtual FileKind kind(const std::string& name) = 0;
    // Where a symbolic link finally leads, every link on the way followed (a
    // relative link read from the link's directory); the name itself when it
    // is no link.
    virtual std::string linkTarget(const std::string& name) = 0;
    // Takes the exclusive lock of the file `name`, made when missing, without
    // waiting. A directory this process cannot write in and that holds no
    // such file gives a lock that holds nothing: no run can change it then.
    virtual LockAttempt lock(const std::string& name) = 0;
    // The system's reason for the last failed operation ("No space left on
    // device"), empty when none is known.
    virtual std::string lastError() = 0;
    // The text named "-": standard output for Write, standard input for Read.
    // Standard input is read whole into an unnamed temporary file first, so
    // that it can be read again from the start like a named text.
    virtual std::unique_ptr<File> openStandard(OpenMode mode);
    // An unnamed file for reading and writing, outside the Kaldur directory,
    // gone when closed; nullptr when none can be made.
    virtual std::unique_ptr<File> openTemporary();

    // --- What a name reaches ---
    // What the name is; with followLinks what it finally leads to (Missing
    // for a link that leads nowhere). Links the system makes itself
    // (/dev/stdout) lead to the object, whatever their text says.
    virtual FileInfo info(const std::string& name, bool followLinks) = 0;
    // Every name on the way from `name` to what it leads to, `name` first
    // and linkTarget(name) last: each but the last is a symbolic link.
    virtual std::vector<std::string> linkChain(const std::string& name) = 0;
    // What standard input (Read) or standard output (Write) reaches; kind
    // Missing when the stream was closed when the program started.
    virtual FileInfo standardInfo(OpenMode mode);

    // --- Other programs' locks, and room on the disk ---
    // Takes, without waiting, every kind of lock another program may hold on
    // the existing file `name` (POSIX record locks and flock), held until
    // the Lock is destroyed; on Windows an open that shares nothing, which
    // tells an open file but is not kept, as Windows replaces no open file.
    // `busy` when another program holds one (its holder named where the
    // system tells it); neither set when the file cannot be opened
    // (lastError()).
    virtual LockAttempt holdFile(const std::string& name) = 0;
    // The bytes a file of this user may still take in the directory that
    // holds `name`, or -1 when the system does not say.
    virtual long long freeSpace(const std::string& name) = 0;
};

// Run first in main: standard input, output and error that are closed are
// opened on the null device, so that no file the program opens later takes
// their place (a text written to standard output would land in it).
// standardInfo() then tells them as closed.
void OpenClosedStandardStreams();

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
#if !defined(_WIN32)
    std::vector<std::string> resolveAll(const std::vector<std::string>& names) override;
#endif
    bool link(const std::string& from, const std::string& to) override;
    bool syncFile(const std::string& name) override;
    bool syncDir(const std::string& name) override;
    bool copyOwnership(const std::string& from, const std::string& to) override;
    FileKind kind(const std::string& name) override;
    std::string linkTarget(const std::string& name) override;
    LockAttempt lock(const std::string& name) override;
    std::string lastError() override { return error_; }
    FileInfo info(const std::string& name, bool followLinks) override;
    std::vector<std::string> linkChain(const std::string& name) override;
    LockAttempt holdFile(const std::string& name) override;
    long long freeSpace(const std::string& name) override;
    // Standard output tells its failures in lastError() too.
    std::unique_ptr<File> openStandard(OpenMode mode) override;

    const std::string& root() const { return root_; }
    std::string path(const std::string& name) const;

private:
    bool failed(int err);  // records the reason; returns false
    bool copyFile(const std::string& from, const std::string& to);

    std::string root_;
    std::string error_;
};

// A private directory of the host (readable by its owner only) for scratch
// files, removed with the files of the given names when destroyed, and when
// the program is stopped by a signal it can catch.
class ScratchDir {
public:
    explicit ScratchDir(const std::vector<std::string>& names);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    // Empty when no directory could be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
