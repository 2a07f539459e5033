// A file system held in memory, behind the same interface as RealFs, for
// the fuzz targets and for tests that need many runs on a fresh directory:
// a directory is built once and copied per run, with no file touching the
// disk and no writer thread.
//
// It keeps what the program relies on from the host: a name is a path below
// the root ("IN/FILE.TIC"; "." and repeated "/" do not matter; where the
// host names files the DOS way, "\" is a "/" too), names match
// exactly and resolve() matches the last name ignoring letter case, a file
// is created only in a directory that exists, open files share their bytes
// with the name as a POSIX inode does (a reader keeps the old bytes after a
// rename over its name), rename replaces its target, every file it creates is owner-only, a
// hard link shares the node, and there are no symbolic links.
//
// A copy is cheap: it shares the bytes of every file with the directory it
// was copied from, and a file's bytes are copied only when the copy first
// changes them. resolve() finds a name ignoring case through an index of
// the names by their case-folded form, not by scanning every name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/fs.h"

class MemFs : public FileSystem {
public:
    MemFs() = default;
    // The copy's files are its own: a change on either side is not seen by
    // the other (the bytes are shared until one of them writes).
    MemFs(const MemFs& other) { *this = other; }
    MemFs& operator=(const MemFs& other);

    std::unique_ptr<File> open(const std::string& name, OpenMode mode) override;
    bool rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& name) override;
    long long size(const std::string& name) override;
    bool exists(const std::string& name) override;
    std::string resolve(const std::string& name) override;
    bool link(const std::string& from, const std::string& to) override;
    bool syncFile(const std::string& name) override { return kind(name) == FileKind::Regular; }
    bool syncDir(const std::string&) override { return true; }
    bool copyOwnership(const std::string& from, const std::string& to) override;
    FileKind kind(const std::string& name) override;
    std::string linkTarget(const std::string& name) override { return name; }
    // One run at a time holds a lock of a name, as a held file lock does.
    LockAttempt lock(const std::string& name) override;
    std::string lastError() override { return {}; }
    // Identities are the node's for a file (shared by its hard links) and
    // the name's for a directory; every object is the process's own.
    FileInfo info(const std::string& name, bool followLinks) override;
    std::vector<std::string> linkChain(const std::string& name) override { return {name}; }
    // One run at a time holds a file, as another program's lock does; a
    // file given to holdElsewhere() is held by "another program" for good.
    LockAttempt holdFile(const std::string& name) override;
    long long freeSpace(const std::string&) override { return -1; }
    void holdElsewhere(const std::string& name, std::string holder = {});

    // Set-up and inspection for tests, outside any run.
    void mkdir(const std::string& name);  // with its parents
    void write(const std::string& name, const void* p, std::size_t n);  // parents made as needed
    void write(const std::string& name, const std::string& bytes) { write(name, bytes.data(), bytes.size()); }
    std::string read(const std::string& name) const;  // empty when missing
    // The bytes of a file without a copy, valid until the file changes;
    // empty when missing.
    std::string_view view(const std::string& name) const;
    bool isFile(const std::string& name) const;
    // Permission bits of a file (0600 when created private, else 0644), or -1.
    int mode(const std::string& name) const;
    // The names of every file, sorted.
    std::vector<std::string> names() const;
    std::size_t fileCount() const { return files_.size(); }
    // Every file with its bytes, sorted by name.
    std::vector<std::pair<std::string, std::string>> snapshot() const;
    // Copies in every directory and regular file below a host directory.
    void load(const std::filesystem::path& hostDir);

    // A file: what its names and open files share. The bytes themselves
    // may be shared with copies of the directory; a change to a node whose
    // bytes are shared first gives it bytes of its own (own()).
    struct Node {
        std::shared_ptr<std::vector<char>> bytes = std::make_shared<std::vector<char>>();
        int mode = 0644;
        std::vector<char>& own() {
            if (bytes.use_count() != 1) bytes = std::make_shared<std::vector<char>>(*bytes);
            return *bytes;
        }
    };

private:
    // The name in its one stored form: "a/b", "" for the root. False for a
    // name that leaves the root ("..") or has no name at all.
    static bool key(const std::string& name, std::string& out);
    bool dirExists(const std::string& key) const { return key.empty() || dirs_.count(key) != 0; }
    bool parentExists(const std::string& key) const;

    // Every change of files_ and dirs_ goes through these, which keep
    // byFolded_ up to date.
    void addFile(const std::string& key, std::shared_ptr<Node> node);
    using Files = std::unordered_map<std::string, std::shared_ptr<Node>>;
    void dropFile(Files::iterator it);
    void addDir(const std::string& key);
    // The key with its last name in upper case: what resolve() looks up.
    static std::string folded(std::string_view key);

    // Hashed: a lookup compares one name, not a path of them through a
    // tree. What lists the files sorts them.
    Files files_;
    std::unordered_set<std::string> dirs_;
    // The keys of files (0) and directories (1) by folded key, one entry
    // each: resolve() answers with the least of a folded key's entries.
    using Folded = std::unordered_multimap<std::string, std::pair<int, std::string>>;
    Folded byFolded_;
    Folded::iterator foldedEntry(int kind, const std::string& key);
    std::shared_ptr<std::set<std::string>> locks_ = std::make_shared<std::set<std::string>>();
    std::shared_ptr<std::set<std::string>> held_ = std::make_shared<std::set<std::string>>();
    std::unordered_map<std::string, std::string> heldElsewhere_;  // key, who holds it
};
