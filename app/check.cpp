// The listing of changes: the old and the new Kaldur files are exported
// through the same section writers, and the two texts compared record by
// record and key line by key line. The texts of the databases go to
// unnamed temporary files and are read back a record at a time, so that
// memory holds the names of the records, not the texts.
#include "app/check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/cp437.h"
#include "platform/fs.h"
#include "text/line_reader.h"
#include "context/run.h"
#include "text/support.h"
#include "text/text_out.h"
#include "sections/registry.h"
#include "sections/sections.h"

namespace {

// A password is shown as changed, never printed.
bool IsPassword(std::string_view key) { return IsPasswordKey(key); }

struct KeyLine {
    std::string_view key, value;
};

// The key lines of a block of text; comments, empty lines and titles left out.
std::vector<KeyLine> KeyLines(std::string_view text) {
    std::vector<KeyLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(start, nl - start);
        start = nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == ';' || line[0] == '[') continue;
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            lines.push_back({{}, line});  // a value alone, as in "Exclude files"
        else
            lines.push_back({line.substr(0, eq), line.substr(eq + 1)});
    }
    return lines;
}

// The changes between two blocks of key lines, each as "KEY: ..." (see
// check.h; a line of a value alone gives "+ VALUE", "- VALUE"), in the order the keys first appear, new block first. Lines of
// a key that both blocks hold are left out whatever their position; of the
// rest, old and new are paired in their order as changes, and what remains
// is added or removed.
std::vector<std::string> DiffKeys(std::string_view oldText, std::string_view newText) {
    struct Values {
        std::vector<std::string_view> was, now;
    };
    std::vector<std::string_view> order;
    std::unordered_map<std::string_view, Values> byKey;
    auto collect = [&](std::string_view text, bool isNew) {
        for (const KeyLine& l : KeyLines(text)) {
            auto [it, fresh] = byKey.try_emplace(l.key);
            if (fresh) order.push_back(l.key);
            (isNew ? it->second.now : it->second.was).push_back(l.value);
        }
    };
    collect(newText, true);
    collect(oldText, false);

    std::vector<std::string> changes;
    for (std::string_view key : order) {
        Values& v = byKey[key];
        std::unordered_map<std::string_view, long> common;
        for (std::string_view w : v.was) ++common[w];
        std::vector<std::string_view> now, was;
        for (std::string_view n : v.now) {
            auto it = common.find(n);
            if (it != common.end() && it->second > 0)
                --it->second;
            else
                now.push_back(n);
        }
        for (std::string_view w : v.was) {
            auto it = common.find(w);
            if (it != common.end() && it->second > 0) {
                --it->second;
                was.push_back(w);  // left over: not matched by a new line
            }
        }
        if (now.empty() && was.empty()) continue;
        const std::string head = key.empty() ? std::string() : std::string(key) + ": ";
        if (IsPassword(key)) {
            changes.push_back(head + "changed");
            continue;
        }
        std::size_t i = 0;
        for (; i < now.size() && i < was.size(); ++i)
            changes.push_back(head + std::string(was[i]) + " -> " + std::string(now[i]));
        for (std::size_t j = i; j < was.size(); ++j) changes.push_back(head + "- " + std::string(was[j]));
        for (std::size_t j = i; j < now.size(); ++j) changes.push_back(head + "+ " + std::string(now[j]));
    }
    return changes;
}

// Writes a line of the listing to standard output, in the character set of
// the messages: UTF-8 when the text or the locale is, whether the listing
// goes to a terminal or a pipe.
void Print(Run& run, std::string_view line) {
    if (!run.messagesInUtf8()) {
        run.out << line << '\n';
        return;
    }
    std::string u;
    for (unsigned char c : line) AppendUtf8FromCp437(u, c);
    run.out << u << '\n';
}

// A run that writes sections as the given main configuration has them, with
// its messages discarded: what the writers would report of the old files
// is no part of the import's outcome.
struct QuietRun {
    std::ostream none{nullptr};
    Run run;
    QuietRun(Run& real, const KALDURcfg& cfg) : run(real.fs, none, none) {
        run.stAF_CFG = cfg;
        run.loadedCfg = cfg;
        run.mode = real.mode;
        run.stFA_HEAD = real.stFA_HEAD;
        run.iTotalFileAreas = real.iTotalFileAreas;
        run.FileNameString = real.FileNameString;
        run.opt = real.opt;
        run.kaldurDir = real.kaldurDir;
    }
};

// A File that writes through to another and leaves it open at close.
class Borrowed : public File {
public:
    explicit Borrowed(File& f) : f_(f) {}
    long read(void* b, std::size_t n) override { return f_.read(b, n); }
    bool write(const void* b, std::size_t n) override { return f_.write(b, n); }
    bool seek(std::uint64_t pos) override { return f_.seek(pos); }
    bool flush() override { return f_.flush(); }
    bool sync() override { return f_.sync(); }
    bool close() override { return f_.flush(); }

private:
    File& f_;
};

// Calls the writers with the text going to `file`; false when it could not be written.
bool WriteSections(Run& run, File& file, std::span<const SectionWriter> writers) {
    TextOut out(std::make_unique<Borrowed>(file), false);
    run.fpOutput = &out;
    for (SectionWriter w : writers) {
        run.section.clear();
        w(run);
    }
    run.fpOutput = nullptr;
    return out.close();
}

// --- SETUP.FIX ---------------------------------------------------------------

// The main-configuration sections as the writers put them in the text, in
// their order: title and body.
std::vector<std::pair<std::string, std::string>> ConfigSections(Run& real, const KALDURcfg& cfg) {
    QuietRun q(real, cfg);
    // The node manager's defaults without its systems: no files for NODEFILE.
    q.run.dbFiles["NODEFILE"] = {"", ""};
    std::string text;
    const std::span<const SectionWriter> main = ExportGroups()[0].writers;
    std::vector<SectionWriter> writers(main.begin(), main.end());
    writers.push_back(RPOut);
    writers.push_back(NodesOut);
    StringSink sink(text);
    WriteSections(q.run, sink, writers);

    std::vector<std::pair<std::string, std::string>> sections;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        std::string_view line(text.data() + start, nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line[0] == '[')
            sections.emplace_back(std::string(line.substr(1, line.size() > 1 ? line.size() - 2 : 0)), "");
        else if (!sections.empty())
            sections.back().second.append(text, start, nl + 1 - start);
        start = nl + 1;
    }
    return sections;
}

void ListSetup(Run& run, bool writeSetup, bool same) {
    if (!run.SetupChanged || (writeSetup && same)) {
        Print(run, "SETUP.FIX: unchanged");
        return;
    }
    if (!writeSetup) {
        Print(run, "SETUP.FIX: rejected, would be left unchanged");
        return;
    }
    auto now = ConfigSections(run, run.stAF_CFG);
    auto was = ConfigSections(run, run.loadedCfg);
    std::map<std::string, std::string> oldBody(was.begin(), was.end());
    std::vector<std::string> titles, details;
    auto compare = [&](const std::string& title, std::string_view before, std::string_view after) {
        auto changes = DiffKeys(before, after);
        if (changes.empty()) return;
        titles.push_back(title);
        for (const std::string& c : changes) details.push_back("  ~ [" + title + "] " + c);
    };
    for (auto& [title, body] : now) {
        auto it = oldBody.find(title);
        compare(title, it == oldBody.end() ? std::string_view() : std::string_view(it->second), body);
        if (it != oldBody.end()) oldBody.erase(it);
    }
    for (auto& [title, body] : was)
        if (oldBody.count(title)) compare(title, body, {});
    std::vector<std::string> sorted = titles;
    std::sort(sorted.begin(), sorted.end());
    std::string list;
    for (const std::string& t : sorted) list += (list.empty() ? "" : ", ") + t;
    if (list.empty()) {
        // The record is the same, but the file is not one whole record.
        Print(run, "SETUP.FIX: would be rewritten; it is " + std::to_string(run.fs.size(run.kaldurFile("SETUP.FIX"))) +
                       " bytes long, not " + std::to_string(sizeof run.stAF_CFG));
        return;
    }
    Print(run, "SETUP.FIX: would be rewritten; sections changed: " + list);
    for (const std::string& d : details) Print(run, d);
}

// --- Databases ---------------------------------------------------------------

// One record of an exported text: its name and where its lines lie.
struct RecordRef {
    std::string name;
    std::uint64_t at = 0, end = 0;
};

// Reads a file line by line from its start, each line with its offset.
class LineScan {
public:
    explicit LineScan(File& f) : f_(f), buf_(1 << 16) {}
    bool next(std::string_view& line, std::uint64_t& at) {
        for (;;) {
            const char* p = static_cast<const char*>(std::memchr(buf_.data() + pos_, '\n', len_ - pos_));
            if (p || (eof_ && pos_ < len_)) {
                std::size_t end = p ? static_cast<std::size_t>(p - buf_.data()) : len_;
                at = base_ + pos_;
                line = std::string_view(buf_.data() + pos_, end - pos_);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                pos_ = p ? end + 1 : len_;
                return true;
            }
            if (eof_) return false;
            std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
            base_ += pos_;
            len_ -= pos_;
            pos_ = 0;
            if (len_ == buf_.size()) buf_.resize(buf_.size() * 2);  // a line longer than the buffer
            long n = f_.read(buf_.data() + len_, buf_.size() - len_);
            if (n <= 0) eof_ = true;
            else len_ += static_cast<std::size_t>(n);
        }
    }
    std::uint64_t offset() const { return base_ + pos_; }

private:
    File& f_;
    std::vector<char> buf_;
    std::size_t pos_ = 0, len_ = 0;
    std::uint64_t base_ = 0;
    bool eof_ = false;
};

// The records of a database's text, in the order written.
std::vector<RecordRef> ScanRecords(File& f, const DatabaseEntry& d) {
    std::vector<RecordRef> recs;
    if (!f.seek(0)) return recs;
    char title[64];
    const std::string_view wanted = TitleLine(d.title, TitleForm::Plain, title);
    LineScan scan(f);
    std::string_view line;
    std::uint64_t at = 0;
    bool inSection = false, open = false, needName = false;
    auto closeRecord = [&](std::uint64_t end) {
        if (open) recs.back().end = end;
        open = false;
    };
    while (scan.next(line, at)) {
        if (!line.empty() && line[0] == '[') {
            closeRecord(at);
            inSection = line == wanted;
            continue;
        }
        if (!inSection || line.empty() || line[0] == ';') continue;
        std::size_t eq = line.find('=');
        std::string_view key = line.substr(0, eq), value = eq == std::string_view::npos ? "" : line.substr(eq + 1);
        bool starts = false;
        for (const char* k : d.startKey)
            if (k && key == k) starts = true;
        if (starts) {
            closeRecord(at);
            recs.push_back({std::string(value), at, at});
            open = true;
            // A record that starts with a password is named by its next key line.
            needName = IsPassword(key);
            if (needName) recs.back().name.clear();
        } else if (open && needName) {
            recs.back().name = std::string(value);
            needName = false;
        }
    }
    closeRecord(scan.offset());
    return recs;
}

std::string ReadSpan(File& f, const RecordRef& r) {
    std::string s(static_cast<std::size_t>(r.end - r.at), '\0');
    if (s.empty() || !f.seek(r.at)) return {};
    std::size_t got = 0;
    while (got < s.size()) {
        long n = f.read(s.data() + got, s.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    s.resize(got);
    return s;
}

// The text of database `d` from the given files (the Kaldur files when
// `files` is null), written under the given main configuration.
std::unique_ptr<File> DatabaseText(Run& run, const DatabaseEntry& d, const KALDURcfg& cfg,
                                   const std::pair<std::string, std::string>* files) {
    auto f = run.fs.openTemporary();
    if (!f) return nullptr;
    QuietRun q(run, cfg);
    if (files) q.run.dbFiles[d.base] = *files;
    const SectionWriter w[] = {d.out};
    if (!WriteSections(q.run, *f, w)) return nullptr;
    return f;
}

void ListRecords(Run& run, const DatabaseEntry& d, const PendingDb& p, bool writeSetup) {
    const std::pair<std::string, std::string> fresh{p.newFix, p.newIdx};
    auto oldText = DatabaseText(run, d, run.loadedCfg, nullptr);
    auto newText = DatabaseText(run, d, writeSetup ? run.stAF_CFG : run.loadedCfg, &fresh);
    if (!oldText || !newText) {
        Print(run, "  (no temporary file for the listing of records)");
        return;
    }
    std::vector<RecordRef> was = ScanRecords(*oldText, d), now = ScanRecords(*newText, d);
    // Old records by name, each name's records in their order.
    std::unordered_map<std::string, std::vector<std::size_t>> byName;
    for (std::size_t i = was.size(); i-- > 0;) byName[was[i].name].push_back(i);
    std::vector<bool> matched(was.size(), false);
    long said = 0;
    for (const RecordRef& r : now) {
        auto it = byName.find(r.name);
        if (it == byName.end() || it->second.empty()) {
            Print(run, "  + " + r.name);
            ++said;
            continue;
        }
        std::size_t i = it->second.back();
        it->second.pop_back();
        matched[i] = true;
        for (const std::string& c : DiffKeys(ReadSpan(*oldText, was[i]), ReadSpan(*newText, r))) {
            Print(run, "  ~ " + r.name + ": " + c);
            ++said;
        }
    }
    for (std::size_t i = 0; i < was.size(); ++i)
        if (!matched[i]) {
            Print(run, "  - " + was[i].name);
            ++said;
        }
    // The texts are alike, and the files are not: what differs is what the
    // text does not show.
    if (said == 0 && d.hidden)
        d.hidden(run, run.loadedCfg, run.kaldurFile(std::string(d.base) + ".FIX"),
                 run.kaldurFile(std::string(d.base) + ".IDX"), writeSetup ? run.stAF_CFG : run.loadedCfg, p.newFix,
                 p.newIdx, Print);
}

}  // namespace

void ListChanges(Run& run, bool writeSetup, bool setupSame, std::span<const char* const> order,
                 const std::function<bool(const PendingDb&)>& stale,
                 const std::function<bool(const PendingDb&)>& same) {
    ListSetup(run, writeSetup, setupSame);
    for (const char* base : order) {
        const PendingDb* p = nullptr;
        for (const PendingDb& q : run.pending)
            if (q.base == base) p = &q;
        if (!p) continue;
        if (stale(*p)) {
            Print(run, std::string(base) + ": rejected, would be left unchanged");
            continue;
        }
        std::string before = p->recordsBefore < 0 ? "none" : std::to_string(p->recordsBefore);
        const bool unchanged = same(*p);
        Print(run, std::string(base) + (unchanged ? ": unchanged" : ": would be rewritten") + "; records before: " +
                       before + ", after: " + std::to_string(p->recordsAfter));
        if (unchanged) continue;
        if (const DatabaseEntry* d = FindDatabase(p->base)) ListRecords(run, *d, *p, writeSetup);
    }
    for (const std::string& r : run.rejected) Print(run, r + ": rejected, would be left unchanged");
}
