/*
 * Keeps byte strings in numbered slot files and finds them again through a text list, which alone
 * decides what is stored: a slot file the list does not name counts as free. A lookup parses the
 * list, compares the file descriptions and checks the slot's CRC-32 before handing the bytes out.
 * Storing starts from the same list, writes new slots, prunes, replaces the list and only then
 * removes the slots it dropped, so that a run stopped midway leaves a list whose slots are still
 * on disk.
 */
#include "store/base_store.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>

#include "platform/fs.h"
#include "store/crc32.h"

namespace {

constexpr const char* kNewBaseName = "TOVBASE.TMP";
constexpr const char* kNewListName = "TOVBASE.NEW";
// No base comes near it (a database of 65,535 records with long keys
// takes a few MB): a larger file is no base of ours.
constexpr long long kMaxBaseBytes = 64LL << 20;

std::optional<std::string> ReadWhole(FileSystem& fs, const std::string& name) {
    return ReadWholeFile(fs, name, kMaxBaseBytes);
}

// Splits at the first '=' and the last ':'. "FAREAS.FIX=17884:0A1B2C3D" gives the name before
// index 10, the decimal size up to index 16 and the hex CRC after it. Both numbers must use up
// their whole part, so stray characters refuse the word; f may then be partly filled.
bool ParseFile(std::string_view s, ExportedFile& f) {
    const std::size_t eq = s.find('='), colon = s.rfind(':');
    if (eq == std::string_view::npos || colon == std::string_view::npos || colon < eq || eq == 0) return false;
    f.name.assign(s.substr(0, eq));
    const char* p = s.data() + eq + 1;
    auto [q, ec] = std::from_chars(p, s.data() + colon, f.size);
    if (ec != std::errc() || q != s.data() + colon) return false;
    auto [r, ec2] = std::from_chars(s.data() + colon + 1, s.data() + s.size(), f.crc, 16);
    return ec2 == std::errc() && r == s.data() + s.size();
}

// Runs of spaces yield no empty words. The views point into the caller's text, which must outlive
// them.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> w;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) w.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return w;
}

// Must stay in step with what list() parses: slot 26, time 1000 and CRC BEEF (hex) start the line
// as "01A 1000 0000BEEF".
std::string ListLine(const BaseStore::Entry& e) {
    char head[64];
    std::snprintf(head, sizeof head, "%03X %lld %08X", e.slot, static_cast<long long>(e.time),
                  static_cast<unsigned>(e.crc));
    std::string line = head;
    for (const ExportedFile& f : e.files) {
        char tail[48];
        std::snprintf(tail, sizeof tail, "=%llu:%08X", static_cast<unsigned long long>(f.size),
                      static_cast<unsigned>(f.crc));
        line += " " + f.name + tail;
    }
    return line + "\n";
}

// Order and count matter too: the same files listed in another order are a different base.
bool SameFiles(std::span<const ExportedFile> a, std::span<const ExportedFile> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

std::optional<std::string> ReadWholeFile(FileSystem& fs, const std::string& name, long long maxBytes) {
    if (fs.kind(name) != FileKind::Regular) return std::nullopt;
    const long long size = fs.size(name);
    if (size < 0 || size > maxBytes) return std::nullopt;
    auto f = fs.open(name, OpenMode::Read);
    if (!f) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t have = 0;
    for (long n = 1; n > 0 && have < bytes.size();) {
        n = f->read(bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            f->close();
            return std::nullopt;
        }
        have += static_cast<std::size_t>(n);
    }
    // One byte is asked for past the size taken earlier, so a file that grew meanwhile is refused,
    // as is one that came up short. An empty file passes with an empty string.
    char more;
    const bool atEnd = have == bytes.size() && f->read(&more, 1) == 0;
    if (!f->close() || !atEnd) return std::nullopt;
    return bytes;
}

bool IsBaseStoreName(const std::string& name) {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    std::string last = name.substr(name.find_last_of("/\\") + 1);
    for (char& c : last) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return last.rfind(kBasePrefix, 0) == 0;
}

std::string BaseStore::slotName(unsigned slot) const {
    char name[16];
    // Three digits suffice because slots stay below 4096: the last one is FFF.
    std::snprintf(name, sizeof name, "%s%03X", kBasePrefix, slot);
    return path(name);
}

std::vector<BaseStore::Entry> BaseStore::list() {
    bool readable = true;
    return list(readable);
}

std::vector<BaseStore::Entry> BaseStore::list(bool& readable) {
    std::vector<Entry> out;
    const std::string name = path(kBaseListName);
    const std::optional<std::string> text = ReadWhole(fs_, name);
    // A missing list counts as readable and empty, so a first store can go ahead; one that is
    // there but unreadable must stop store().
    readable = text || fs_.kind(name) == FileKind::Missing;
    if (!text) return out;
    std::set<unsigned> slots;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t nl = std::min(rest.find('\n'), rest.size());
        const std::vector<std::string_view> w = Words(rest.substr(0, nl));
        rest.remove_prefix(std::min(nl + 1, rest.size()));
        // A line of another form is no base: the merge then finds none.
        Entry e;
        // Three fixed words and at least one file.
        if (w.size() < 4) continue;
        auto [a, ec1] = std::from_chars(w[0].data(), w[0].data() + w[0].size(), e.slot, 16);
        auto [b, ec2] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), e.time);
        auto [c, ec3] = std::from_chars(w[2].data(), w[2].data() + w[2].size(), e.crc, 16);
        if (ec1 != std::errc() || ec2 != std::errc() || ec3 != std::errc() || e.slot >= kSlots ||
            a != w[0].data() + w[0].size() || b != w[1].data() + w[1].size() || c != w[2].data() + w[2].size())
            continue;
        bool ok = true;
        for (std::size_t i = 3; i < w.size() && ok; ++i) ok = ParseFile(w[i], e.files.emplace_back());
        // The first line naming a slot wins; a later one with the same slot is skipped, so no two
        // entries share a slot file.
        if (ok && slots.insert(e.slot).second) out.push_back(std::move(e));
    }
    return out;
}

std::optional<std::string> BaseStore::find(std::span<const ExportedFile> files) {
    for (const Entry& e : list()) {
        if (!SameFiles(e.files, files)) continue;
        std::optional<std::string> bytes = ReadWhole(fs_, slotName(e.slot));
        // The first entry with these files settles the search: damaged bytes end it with nullopt,
        // and no later entry is tried.
        if (!bytes || Crc32(0, bytes->data(), bytes->size()) != e.crc) return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

bool BaseStore::writeWhole(const std::string& tmp, const std::string& target, const std::vector<std::string>& pieces) {
    // A new file left by an interrupted export is never taken for one.
    if (fs_.kind(tmp) != FileKind::Missing && !fs_.remove(tmp)) {
        error_ = fs_.lastError();
        return false;
    }
    auto f = fs_.open(tmp, OpenMode::Create);
    if (!f) {
        error_ = fs_.lastError();
        return false;
    }
    bool ok = true;
    for (const std::string& p : pieces) ok = ok && f->write(p.data(), p.size());
    // Synced before the rename, so the target's name does not come to stand for bytes that have
    // not reached the disk.
    ok = ok && f->sync();
    // close() stands first so that it runs even after a failed write.
    ok = f->close() && ok;
    ok = ok && fs_.rename(tmp, target);
    if (!ok) {
        // The reason is taken before the cleanup, whose own calls could replace it.
        error_ = fs_.lastError();
        if (fs_.kind(tmp) != FileKind::Missing) fs_.remove(tmp);
    }
    return ok;
}

bool BaseStore::store(const std::vector<BaseToStore>& bases, std::int64_t now) {
    // A list that is there but cannot be read is never replaced by one
    // that forgets the bases it names.
    bool readable = true;
    std::vector<Entry> entries = list(readable);
    if (!readable) {
        error_ = "cannot read " + std::string(kBaseListName) +
                 (fs_.lastError().empty() ? std::string() : ": " + fs_.lastError());
        return false;
    }
    std::set<unsigned> used;
    // Slots of entries replaced below stay in this set, so the base the list on disk still names
    // is not overwritten before the new list is in place.
    for (const Entry& e : entries) used.insert(e.slot);
    unsigned nextFree = 0;
    std::vector<Entry> fresh;
    for (const BaseToStore& b : bases) {
        std::uint32_t crc = 0;
        // The CRC is carried from piece to piece and so equals that of the joined bytes, which
        // find() computes over the whole slot file.
        for (const std::string& p : b.bytes.pieces) crc = Crc32(crc, p.data(), p.size());
        auto kept = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
            return e.crc == crc && SameFiles(e.files, b.files);
        });
        if (kept != entries.end()) {
            // Stored already: only its time is new.
            Entry e = *kept;
            e.time = now;
            entries.erase(kept);
            fresh.push_back(std::move(e));
            continue;
        }
        // A base read from the same files but holding other bytes is one
        // this store does not trust any more: the new one replaces it.
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const Entry& e) { return SameFiles(e.files, b.files); }),
                      entries.end());
        while (nextFree < kSlots && used.count(nextFree)) ++nextFree;
        if (nextFree == kSlots) {
            error_ = "every slot of the store is taken";
            return false;
        }
        if (!writeWhole(path(kNewBaseName), slotName(nextFree), b.bytes.pieces)) return false;
        used.insert(nextFree);
        fresh.push_back(Entry{nextFree, now, crc, b.files});
    }
    // Put in front so that, the sort being stable, the bases of this call come before older
    // entries with an equal time.
    entries.insert(entries.begin(), fresh.begin(), fresh.end());
    // The 16 used last of each Kaldur file, and every one used within 30 days.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time > b.time; });
    std::map<std::string, std::size_t> seen;
    std::vector<Entry> keep, drop;
    for (Entry& e : entries) {
        // Entries are counted by the name of their first file. With the newest first, the 17th for
        // one name stays if it is 20 days old and goes if it is 40.
        const std::string of = e.files.empty() ? std::string() : e.files.front().name;
        if (++seen[of] <= kKeepLast || now - e.time < kKeepSeconds)
            keep.push_back(std::move(e));
        else
            drop.push_back(std::move(e));
    }
    // The new bases reach the disk before the list that names them.
    if (!fresh.empty() && !fs_.syncDir(path(kBaseListName))) {
        error_ = fs_.lastError();
        return false;
    }
    std::string text;
    for (const Entry& e : keep) text += ListLine(e);
    if (!writeWhole(path(kNewListName), path(kBaseListName), {text})) return false;
    // The new list's rename has to be on disk before any slot is removed, or a crash could bring
    // back the old list naming bases already gone.
    if (!fs_.syncDir(path(kBaseListName))) {
        error_ = fs_.lastError();
        return false;
    }
    // A base the list no longer names is of no use; one that cannot be
    // removed now takes its slot again when the slot is given anew.
    for (const Entry& e : drop) fs_.remove(slotName(e.slot));
    return true;
}
