/*
 * Holds a directory tree in hash maps. Names are first brought to one stored form by key(); files_
 * then leads from that key to a Node, and byFolded_ lists the same keys by folded name for
 * resolve(). An open file holds the Node and not the name, so it keeps working after a rename or
 * remove. Sharing has two levels: names and open files share a Node, while copies of a MemFs have
 * separate Nodes that share a byte vector. Code that changes bytes must therefore check whether
 * the vector is shared, or the change would show in another copy.
 */
#include "tests/support/mem_fs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string_view>

namespace {

// An open file: a position in a node's bytes, which it shares with the name
// it was opened by (and with every other open file of that node).
class MemFile : public File {
public:
    MemFile(std::shared_ptr<MemFs::Node> node, bool writable) : node_(std::move(node)), writable_(writable) {}
    long read(void* buf, std::size_t n) override {
        if (!node_ || writable_) return -1;  // a write-only file, as fopen "wb" gives
        const std::vector<char>& b = *node_->bytes;
        if (pos_ >= b.size()) return 0;
        // Reads what is left: at position 8 of 10 bytes, a request for 4 gives 2.
        std::size_t got = std::min<std::size_t>(n, b.size() - static_cast<std::size_t>(pos_));
        std::memcpy(buf, b.data() + pos_, got);
        pos_ += got;
        return static_cast<long>(got);
    }
    bool write(const void* buf, std::size_t n) override {
        if (!node_ || !writable_) return false;
        // own() may put a new vector into the node, but the node stays the same, so its other
        // names and open files see the write while a copied directory keeps the old bytes. It is
        // asked on each write, since a copy made between two writes shares the vector again.
        std::vector<char>& b = node_->own();
        const char* c = static_cast<const char*>(buf);
        if (pos_ == b.size()) {
            b.insert(b.end(), c, c + n);  // the usual case: appended, with no zeros written first
        } else {
            // With 3 bytes in the file, position 5 and n = 2, the vector grows to 7 and bytes 3
            // and 4 are zero.
            if (b.size() < pos_ + n) b.resize(static_cast<std::size_t>(pos_ + n));  // a gap after a seek reads as zeros
            if (n != 0) std::memcpy(b.data() + pos_, buf, n);
        }
        pos_ += n;
        return true;
    }
    bool seek(std::uint64_t pos) override {
        if (!node_) return false;
        // A position past the end is accepted: a read there gives 0 bytes, and a write fills the
        // gap.
        pos_ = pos;
        return true;
    }
    bool flush() override { return node_ != nullptr; }
    bool sync() override { return flush(); }
    FileInfo info() override {
        if (!node_) return {};
        FileInfo i;
        i.kind = FileKind::Regular;
        i.id = {1, reinterpret_cast<std::uintptr_t>(node_.get())};
        return i;
    }
    bool close() override {
        bool open = node_ != nullptr;
        // Without its node the file refuses further calls, and a second close() returns false.
        node_.reset();
        return open;
    }

private:
    std::shared_ptr<MemFs::Node> node_;
    bool writable_;
    std::uint64_t pos_ = 0;
};

// A lock of the in-memory directory, given up when dropped.
class MemLock : public Lock {
public:
    MemLock(std::shared_ptr<std::set<std::string>> held, std::string key) : held_(std::move(held)), key_(std::move(key)) {}
    // The lock shares ownership of the set, so it can still be dropped after the MemFs is gone.
    ~MemLock() override { held_->erase(key_); }

private:
    std::shared_ptr<std::set<std::string>> held_;
    std::string key_;
};

// The parent's key of a key ("" for a name in the root) and its last name.
std::string_view ParentOf(std::string_view key) {
    // "a/b" gives "a", "/a" gives "/" and "a" gives "".
    auto slash = key.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? key.substr(0, 1) : key.substr(0, slash);
}
std::string_view LastOf(std::string_view key) {
    auto slash = key.rfind('/');
    return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

// A name already in its stored form: no "." or ".." part, no empty part,
// no "/" at either end.
bool IsPlain(const std::string& name) {
    // Lets key() take a usual name unchanged. It must refuse whatever the longer path in key()
    // would alter, or one file could be stored under two keys: "IN//X" is refused for its empty
    // part and becomes "IN/X" there.
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = name.find('/', start);
        std::string_view part(name.data() + start, (end == std::string::npos ? name.size() : end) - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

}  // namespace

MemFs& MemFs::operator=(const MemFs& other) {
    // Without this, files_.clear() below would empty the source too.
    if (this == &other) return *this;
    // Each node is copied once, so that hard links of the original are hard
    // links of the copy; the bytes stay shared until either side writes.
    std::unordered_map<const Node*, std::shared_ptr<Node>> copied;
    files_.clear();
    for (const auto& [name, node] : other.files_) {
        auto& mine = copied[node.get()];
        // Copies the mode and the pointer to the bytes. The use count of the vector rises with it,
        // which is what makes the next writer on either side take a vector of its own.
        if (!mine) mine = std::make_shared<Node>(*node);
        files_.emplace(name, mine);
    }
    dirs_ = other.dirs_;
    // The index holds keys and no pointers into files_, so a plain copy fits the new map. Locks
    // and held files are not taken over from the other side.
    byFolded_ = other.byFolded_;
    return *this;
}

std::string MemFs::folded(std::string_view key) {
    // Only the last name is folded: "in/file.tic" becomes "in/FILE.TIC", so the directory part
    // still has to match exactly.
    const std::size_t last = key.rfind('/') == std::string_view::npos ? 0 : key.rfind('/') + 1;
    std::string f(key);
    // ASCII letters, as toupper() folds them in the "C" locale the program
    // runs in, without a call per byte.
    for (std::size_t i = last; i < f.size(); ++i)
        if (f[i] >= 'a' && f[i] <= 'z') f[i] = static_cast<char>(f[i] - 'a' + 'A');
    return f;
}

void MemFs::addFile(const std::string& k, std::shared_ptr<Node> node) {
    auto [it, added] = files_.insert_or_assign(k, std::move(node));
    // A replaced file already has its index entry. A second one would be left behind by
    // dropFile(), which erases just one.
    if (added) byFolded_.emplace(folded(k), std::pair(0, k));
}

MemFs::Folded::iterator MemFs::foldedEntry(int kind, const std::string& k) {
    auto [from, to] = byFolded_.equal_range(folded(k));
    // Different keys can fold alike, such as "a.txt" and "A.TXT", so the kind and the exact key
    // decide.
    for (auto it = from; it != to; ++it)
        if (it->second.first == kind && it->second.second == k) return it;
    return byFolded_.end();
}

void MemFs::dropFile(Files::iterator it) {
    // The index goes first, because the key in it->first is gone once files_ drops the element.
    // The entry must exist: end() cannot be erased.
    byFolded_.erase(foldedEntry(0, it->first));
    files_.erase(it);
}

void MemFs::addDir(const std::string& k) {
    if (dirs_.insert(k).second) byFolded_.emplace(folded(k), std::pair(1, k));
}

bool MemFs::key(const std::string& name, std::string& out) {
    // Where the host names files the DOS way, "\" parts a name as "/" does.
    if (kHostDosPaths && name.find('\\') != std::string::npos) {
        std::string slashed = name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        return key(slashed, out);
    }
    if (IsPlain(name)) {
        out = name;
        return true;
    }
    out.clear();
    bool absolute = !name.empty() && name[0] == '/';
    std::size_t at = 0;
    std::size_t depth = 0;
    // Builds the key part by part: "a/./b/../c" goes through "a", "a/b" and back to "a", and ends
    // as "a/c". depth counts the parts in out, so that ".." cannot climb above the root.
    while (at <= name.size()) {
        std::size_t end = name.find('/', at);
        if (end == std::string::npos) end = name.size();
        std::string_view part(name.data() + at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (depth == 0) {
                if (absolute) continue;  // "/.." is "/"
                return false;
            }
            --depth;
            // Drops the last part with its slash: "a/b" becomes "a", and both "a" and "/a" become
            // empty.
            out.resize(out.rfind('/') == std::string::npos ? 0 : out.rfind('/'));
            continue;
        }
        if (!out.empty() || absolute) out += '/';
        out += part;
        ++depth;
    }
    if (absolute && out.empty()) out = "/";
    // "." and "a/.." also end with an empty key, which is the root; only an empty name is refused
    // here.
    return !out.empty() || !name.empty();
}

bool MemFs::parentExists(const std::string& k) const {
    const std::string_view parent = ParentOf(k);
    return parent.empty() || dirs_.count(std::string(parent)) != 0;
}

std::unique_ptr<File> MemFs::open(const std::string& name, OpenMode mode) {
    std::string k;
    if (!key(name, k)) return nullptr;
    // key() drops a "/" at the end, so it has to be noted from the name as given: "IN/X/" must not
    // open the file "IN/X".
    bool wantsDir = !name.empty() && name.back() == '/';
    if (dirExists(k) || mode == OpenMode::Stream) return nullptr;  // a directory opens as no file
    if (mode == OpenMode::Read) {
        auto it = files_.find(k);
        if (it == files_.end() || wantsDir) return nullptr;
        return std::make_unique<MemFile>(it->second, false);
    }
    if (wantsDir || !parentExists(k)) return nullptr;
    // Create insists on a new name; the other writing modes go on to cut an existing file.
    if (mode == OpenMode::Create && files_.count(k)) return nullptr;
    if (auto it = files_.find(k); it != files_.end()) {
        // Truncated in place: open files of it see the cut.
        Node& node = *it->second;
        // A vector used by this node alone can be emptied in place. A shared one still belongs to
        // a copy of the directory, so the node gets a fresh one instead.
        if (node.bytes.use_count() == 1)
            node.bytes->clear();
        else
            node.bytes = std::make_shared<std::vector<char>>();
        return std::make_unique<MemFile>(it->second, true);
    }
    auto node = std::make_shared<Node>();
    // Applies to new files only: one that is cut above keeps its mode.
    node->mode = 0600;
    addFile(k, node);
    return std::make_unique<MemFile>(std::move(node), true);
}

bool MemFs::rename(const std::string& from, const std::string& to) {
    std::string f, t;
    if (!key(from, f) || !key(to, t)) return false;
    auto it = files_.find(f);
    if (it == files_.end() || dirs_.count(t) || !parentExists(t)) return false;
    // Comes after the checks, so a missing file still fails, and before the move: moving a file
    // onto itself and then dropping the old name would lose it.
    if (f == t) return true;
    if (auto target = files_.find(t); target != files_.end()) {
        // The target's name keeps its index entry and takes over the node. The node it had lives
        // on while an open file or another hard link holds it.
        target->second = std::move(it->second);
        dropFile(it);
        return true;
    }
    // A new name: both entries of the file move over to it, made anew by
    // neither.
    auto entry = byFolded_.extract(foldedEntry(0, f));
    // A key can be changed only while its entry is outside the map, hence extract() before and
    // insert() after.
    entry.key() = folded(t);
    entry.mapped().second = t;
    byFolded_.insert(std::move(entry));
    auto file = files_.extract(it);
    file.key() = t;
    files_.insert(std::move(file));
    return true;
}

bool MemFs::remove(const std::string& name) {
    std::string k;
    if (!key(name, k)) return false;
    auto it = files_.find(k);
    if (it == files_.end()) return false;  // a directory is never removed
    dropFile(it);
    return true;
}

long long MemFs::size(const std::string& name) {
    std::string k;
    if (!key(name, k)) return -1;
    auto it = files_.find(k);
    if (it == files_.end() || (!name.empty() && name.back() == '/')) return -1;
    return static_cast<long long>(it->second->bytes->size());
}

bool MemFs::exists(const std::string& name) {
    std::string k;
    if (!key(name, k)) return false;
    if (dirExists(k)) return true;
    return files_.count(k) != 0 && !(name.back() == '/');
}

std::string MemFs::resolve(const std::string& name) {
    std::string k;
    // A name ending in "/" has an empty last name, which matches nothing.
    if (!key(name, k) || k.empty() || name.back() == '/') return name;
    // Only the last name is matched ignoring case, among the entries of its
    // directory; the directory part is kept as written. Of several
    // matches, the first file in name order wins, else the first directory.
    // The index holds every name: one without a match in it does not
    // exist in its own case either.
    auto [from, to] = byFolded_.equal_range(folded(k));
    // A name that exists as written wins over matches in other case, and one without a match comes
    // back unchanged.
    if (from == to || dirExists(k) || files_.count(k)) return name;
    const std::pair<int, std::string>* least = &from->second;
    for (auto it = std::next(from); it != to; ++it)
        if (it->second < *least) least = &it->second;
    const std::string_view found = LastOf(least->second);
    const std::size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) return std::string(found);
    return name.substr(0, slash + 1).append(found);
}

bool MemFs::link(const std::string& from, const std::string& to) {
    std::string f, t;
    if (!key(from, f) || !key(to, t)) return false;
    auto it = files_.find(f);
    if (it == files_.end() || files_.count(t) || dirs_.count(t) || !parentExists(t)) return false;
    // Both names now hold one Node, so a write through either shows in both. The use count of the
    // bytes does not rise: it counts nodes, not names.
    addFile(t, it->second);
    return true;
}

bool MemFs::copyOwnership(const std::string& from, const std::string& to) {
    std::string f, t;
    if (!key(from, f) || !key(to, t)) return false;
    auto a = files_.find(f), b = files_.find(t);
    if (a == files_.end() || b == files_.end()) return false;
    b->second->mode = a->second->mode;
    return true;
}

FileKind MemFs::kind(const std::string& name) {
    std::string k;
    if (!key(name, k)) return FileKind::Missing;
    if (dirExists(k)) return FileKind::Directory;
    return files_.count(k) ? FileKind::Regular : FileKind::Missing;
}

FileInfo MemFs::info(const std::string& name, bool) {
    FileInfo i;
    std::string k;
    if (!key(name, k)) return i;
    if (dirExists(k)) {
        i.kind = FileKind::Directory;
        // The first number keeps the ids of directories apart from those of files, so a hash that
        // happens to equal a node's address causes no mix-up.
        i.id = {2, std::hash<std::string>()(k)};
    } else if (auto it = files_.find(k); it != files_.end() && name.back() != '/') {
        i.kind = FileKind::Regular;
        i.id = {1, reinterpret_cast<std::uintptr_t>(it->second.get())};
    }
    return i;
}

LockAttempt MemFs::lock(const std::string& name) {
    std::string k;
    LockAttempt a;
    if (!key(name, k)) return a;
    // The insert tests and takes the lock in one step. The name need not belong to a file, unlike
    // in holdFile().
    if (!locks_->insert(k).second) {
        a.busy = true;
        return a;
    }
    a.lock = std::make_unique<MemLock>(locks_, k);
    return a;
}

LockAttempt MemFs::holdFile(const std::string& name) {
    std::string k;
    LockAttempt a;
    if (!key(name, k) || !files_.count(k)) return a;
    // Held files are kept in a set of their own, so lock() and holdFile() on one name do not
    // exclude each other. The holder is filled in only for a file given to holdElsewhere().
    if (auto it = heldElsewhere_.find(k); it != heldElsewhere_.end() || held_->count(k)) {
        a.busy = true;
        if (it != heldElsewhere_.end()) a.holder = it->second;
        return a;
    }
    held_->insert(k);
    a.lock = std::make_unique<MemLock>(held_, k);
    return a;
}

void MemFs::holdElsewhere(const std::string& name, std::string holder) {
    std::string k;
    // The file may be created later; until it exists, holdFile() returns without setting busy.
    if (key(name, k)) heldElsewhere_[k] = std::move(holder);
}

void MemFs::mkdir(const std::string& name) {
    std::string k;
    if (!key(name, k)) return;
    // "a/b/c" adds "a/b/c", "a/b" and "a"; those already there are left alone.
    while (!k.empty() && k != "/") {
        addDir(k);
        k = std::string(ParentOf(k));
    }
}

void MemFs::write(const std::string& name, const void* p, std::size_t n) {
    std::string k;
    if (!key(name, k) || k.empty()) return;
    // For a name in the root the parent is empty, which key() refuses, so mkdir() does nothing.
    mkdir(std::string(ParentOf(k)));
    const char* c = static_cast<const char*>(p);
    if (auto it = files_.find(k); it != files_.end() && it->second->bytes.use_count() == 1) {
        it->second->bytes->assign(c, c + n);
    } else if (it != files_.end()) {
        // The whole content is replaced, so own() would copy old bytes for nothing. The node
        // itself stays, and open files and hard links see the new bytes.
        it->second->bytes = std::make_shared<std::vector<char>>(c, c + n);
    } else {
        auto node = std::make_shared<Node>();
        node->bytes->assign(c, c + n);
        addFile(k, std::move(node));
    }
}

std::string MemFs::read(const std::string& name) const {
    std::string k;
    if (!key(name, k)) return {};
    auto it = files_.find(k);
    return it == files_.end() ? std::string() : std::string(it->second->bytes->begin(), it->second->bytes->end());
}

std::string_view MemFs::view(const std::string& name) const {
    std::string k;
    if (!key(name, k)) return {};
    auto it = files_.find(k);
    return it == files_.end() ? std::string_view() : std::string_view(it->second->bytes->data(), it->second->bytes->size());
}

bool MemFs::isFile(const std::string& name) const {
    std::string k;
    return key(name, k) && files_.count(k) != 0;
}

int MemFs::mode(const std::string& name) const {
    std::string k;
    if (!key(name, k)) return -1;
    auto it = files_.find(k);
    return it == files_.end() ? -1 : it->second->mode;
}

std::vector<std::string> MemFs::names() const {
    std::vector<std::string> all;
    for (const auto& [name, node] : files_) all.push_back(name);
    // The map has no fixed order; sorting makes the list the same for the same set of files.
    std::sort(all.begin(), all.end());
    return all;
}

std::vector<std::pair<std::string, std::string>> MemFs::snapshot() const {
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& [name, node] : files_) all.emplace_back(name, std::string(node->bytes->begin(), node->bytes->end()));
    std::sort(all.begin(), all.end());
    return all;
}

void MemFs::load(const std::filesystem::path& hostDir) {
    namespace fs = std::filesystem;
    for (const auto& e : fs::recursive_directory_iterator(hostDir)) {
        // Relative to the host directory and with "/" between the parts, as the keys here need it.
        const std::string name = fs::relative(e.path(), hostDir).generic_string();
        if (e.is_directory()) {
            mkdir(name);
        } else if (e.is_regular_file()) {
            std::ifstream f(e.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << f.rdbuf();
            // The host's permission bits are not taken over: a new file gets the 0644 of a fresh
            // Node.
            write(name, bytes.str());
        }
    }
}
