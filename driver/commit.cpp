#include "driver/commit.h"

#include <cstring>
#include <map>
#include <vector>

#include "driver/dispatch.h"
#include "driver/run.h"
#include "driver/text_out.h"
#include "sections/sections.h"

namespace {

// The order in which the databases are put in place.
const char* const kCommitOrder[] = {"ALLFILES", "NEWFILES", "FAREAS", "AREAS", "GRPFILE",
                                    "HATCH", "MGICFILE", "REPORTS", "NODEFILE"};

void RemoveIfThere(Run& run, const std::string& name) {
    if (run.fs.exists(name) && !run.fs.remove(name))
        run.failure("cannot remove " + name + "; delete it before the next import");
}

// One file to put in place: `fresh` becomes `target`, the old target its backup.
struct Replacement {
    std::string fresh, target, backup;
    bool hadTarget = false;
    bool backedUp = false;  // target renamed to backup
    bool placed = false;    // fresh renamed to target
};

// Undoes the steps done so far, newest first: what was placed goes back to
// its new name (and is then removed), what was backed up comes back.
void Undo(Run& run, std::vector<Replacement>& rs) {
    for (auto it = rs.rbegin(); it != rs.rend(); ++it) {
        if (it->placed && !run.fs.rename(it->target, it->fresh))
            run.failure("cannot move the new " + it->target + " aside; it stays in place");
        if (it->backedUp && !run.fs.rename(it->backup, it->target))
            run.failure("cannot restore " + it->target + " from " + it->backup + "; copy it back by hand");
    }
}

// Replaces every target of the group, or none of them. False on failure
// (reported; the new files are deleted).
bool ReplaceAll(Run& run, std::vector<Replacement>& rs, const std::string& what) {
    auto fail = [&](const std::string& why) {
        Undo(run, rs);
        for (auto& r : rs) RemoveIfThere(run, r.fresh);
        run.failure(why + "; " + what + " left unchanged");
        return false;
    };
    for (auto& r : rs) {
        r.hadTarget = run.fs.exists(r.target);
        if (r.hadTarget) run.fs.copyPermissions(r.target, r.fresh);
        if (run.fs.exists(r.backup) && !run.fs.remove(r.backup)) return fail("cannot remove the old " + r.backup);
    }
    for (auto& r : rs) {
        if (!r.hadTarget) continue;
        if (!run.fs.rename(r.target, r.backup)) return fail("cannot rename " + r.target + " to " + r.backup);
        r.backedUp = true;
    }
    for (auto& r : rs) {
        if (!run.fs.rename(r.fresh, r.target)) return fail("cannot rename " + r.fresh + " to " + r.target);
        r.placed = true;
    }
    return true;
}

// SETUP.TMP is written and flushed whole before SETUP.FIX is touched.
enum class SetupResult { Committed, NotCreated, Failed };
SetupResult CommitSetup(Run& run) {
    std::string tmp = run.kaldurFile("SETUP.TMP");
    auto f = run.fs.open(tmp, OpenMode::Write);
    if (!f) {
        run.failure("cannot create " + tmp + "; nothing replaced");
        return SetupResult::NotCreated;
    }
    bool ok = f->write(&run.stAF_CFG, sizeof run.stAF_CFG);
    ok = f->flush() && ok;
    ok = f->close() && ok;
    f.reset();
    if (!ok) {
        RemoveIfThere(run, tmp);
        run.failure("cannot write " + tmp + "; nothing replaced");
        return SetupResult::NotCreated;
    }
    std::string target = run.kaldurFile("SETUP.FIX");
    std::vector<Replacement> rs{{tmp, target, BackupName(target)}};
    return ReplaceAll(run, rs, target) ? SetupResult::Committed : SetupResult::Failed;
}

bool CommitDatabase(Run& run, const PendingDb& p) {
    std::string fix = run.kaldurFile(p.base + ".FIX"), idx = run.kaldurFile(p.base + ".IDX");
    std::vector<Replacement> rs{{p.newFix, fix, BackupName(fix)}, {p.newIdx, idx, BackupName(idx)}};
    return ReplaceAll(run, rs, p.base);
}

// --- The dry run -----------------------------------------------------------

// The main-configuration sections as the writers put them in the text,
// title by title, for the record held in run.stAF_CFG.
std::map<std::string, std::string> ConfigSections(Run& run) {
    std::string text;
    {
        TextOut out(std::make_unique<StringSink>(text), false);
        TextOut* saved = run.fpOutput;
        run.fpOutput = &out;
        const ExportGroup& main = export_strings[0];
        for (int i = 0; i < main.count; ++i) main.writers[i](run);
        RPOut(run);
        run.fpOutput = saved;
        out.close();
    }
    std::map<std::string, std::string> sections;
    std::string* cur = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') cur = &sections[line.substr(1, line.size() > 1 ? line.size() - 2 : 0)];
        else if (cur) *cur += line + "\n";
        start = nl + 1;
    }
    return sections;
}

// The titles of the sections whose values differ between the loaded and the new record.
std::string ChangedSections(Run& run) {
    auto now = ConfigSections(run);
    std::swap(run.stAF_CFG, run.loadedCfg);
    auto was = ConfigSections(run);
    std::swap(run.stAF_CFG, run.loadedCfg);
    std::string list;
    for (auto& [title, body] : now) {
        auto it = was.find(title);
        if (it != was.end() && it->second == body) continue;
        list += (list.empty() ? "" : ", ") + title;
    }
    if (std::memcmp(&run.stAF_CFG.NodesDef, &run.loadedCfg.NodesDef, sizeof run.stAF_CFG.NodesDef) != 0)
        list += (list.empty() ? "" : ", ") + std::string("Node manager defaults");
    return list;
}

bool SameBytes(Run& run, const std::string& a, const std::string& b) {
    long long na = run.fs.size(a), nb = run.fs.size(b);
    if (na < 0 || nb < 0 || na != nb) return false;
    auto fa = run.fs.open(a, OpenMode::Read), fb = run.fs.open(b, OpenMode::Read);
    if (!fa || !fb) return false;
    std::vector<char> x(1 << 16), y(1 << 16);
    for (;;) {
        long ra = fa->read(x.data(), x.size()), rb = fb->read(y.data(), y.size());
        if (ra < 0 || rb < 0 || ra != rb) return false;
        if (ra == 0) return true;
        if (std::memcmp(x.data(), y.data(), static_cast<std::size_t>(ra)) != 0) return false;
    }
}

}  // namespace

std::string BackupName(const std::string& name) {
    std::string b = name;
    std::size_t slash = b.find_last_of("/\\");
    std::size_t dot = b.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos && dot + 1 < b.size()) {
        char& c = b[dot + 1];
        c = (c >= 'a' && c <= 'z') ? 'b' : 'B';  // keep the name's letter case
    }
    return b;
}

void DiscardPending(Run& run, std::size_t from) {
    for (std::size_t i = from; i < run.pending.size(); ++i) {
        RemoveIfThere(run, run.pending[i].newFix);
        RemoveIfThere(run, run.pending[i].newIdx);
    }
    if (from < run.pending.size()) run.pending.erase(run.pending.begin() + static_cast<long>(from), run.pending.end());
}

int CleanUp(Run& run) {
    if (!(run.mode & kModeImport)) return 0;  // export changes no Kaldur file
    const KALDURcfg& now = run.stAF_CFG;
    const KALDURcfg& was = run.loadedCfg;
    const bool akaChanged = std::memcmp(now.Aka, was.Aka, sizeof now.Aka) != 0;
    const bool systemsChanged = now.FEnumSystems != was.FEnumSystems;
    auto pendingOf = [&](const char* base) -> const PendingDb* {
        for (const PendingDb& p : run.pending)
            if (p.base == base) return &p;
        return nullptr;
    };

    bool writeSetup = run.SetupChanged && !run.BadSetup;
    if (writeSetup && systemsChanged && !pendingOf("FAREAS")) {
        // FAREAS.FIX records are sized by "Number of systems": changing it
        // under records that stay would make Kaldur misread all of them.
        long long size = run.fs.size(run.kaldurFile("FAREAS.FIX"));
        if (size > 0) {
            writeSetup = false;
            run.failure("\"Number of systems\" changed from " + std::to_string(was.FEnumSystems) + " to " +
                        std::to_string(now.FEnumSystems) +
                        " but the file echoes are not rewritten in this run; SETUP.FIX left unchanged");
        }
    }
    const bool dry = run.opt.check;
    if (dry) {
        if (!run.SetupChanged) {
            run.out << "SETUP.FIX: unchanged\n";
        } else if (!writeSetup) {
            run.out << "SETUP.FIX: rejected, would be left unchanged\n";
        } else if (std::memcmp(&now, &was, sizeof now) == 0) {
            run.out << "SETUP.FIX: unchanged\n";
        } else {
            run.out << "SETUP.FIX: would be rewritten; sections changed: " << ChangedSections(run) << "\n";
        }
    }
    bool setupCommitted = false;
    if (dry) {
        setupCommitted = writeSetup;
    } else if (writeSetup) {
        SetupResult r = CommitSetup(run);
        if (r == SetupResult::NotCreated) {
            DiscardPending(run, 0);  // nothing is replaced
            return kExitRejected;
        }
        setupCommitted = r == SetupResult::Committed;
    }
    // What the main configuration of the directory will say after the commit.
    const bool setupIsNew = setupCommitted;

    for (const char* base : kCommitOrder) {
        const PendingDb* p = pendingOf(base);
        if (!p) continue;
        const char* stale = nullptr;
        if (!setupIsNew && p->usesAka && akaChanged) stale = "the network addresses";
        if (!setupIsNew && p->usesNumSystems && systemsChanged) stale = "\"Number of systems\"";
        if (stale) {
            RemoveIfThere(run, p->newFix);
            RemoveIfThere(run, p->newIdx);
            run.failure(std::string(base) + " was read against " + stale +
                        " of this import, which SETUP.FIX does not get; " + base + " left unchanged");
            if (dry) run.out << base << ": rejected, would be left unchanged\n";
            continue;
        }
        if (!dry) {
            CommitDatabase(run, *p);
            continue;
        }
        std::string before = p->recordsBefore < 0 ? "none" : std::to_string(p->recordsBefore);
        bool same = SameBytes(run, p->newFix, run.kaldurFile(p->base + ".FIX")) &&
                    SameBytes(run, p->newIdx, run.kaldurFile(p->base + ".IDX"));
        run.out << base << (same ? ": unchanged" : ": would be rewritten") << "; records before: " << before
                << ", after: " << p->recordsAfter << "\n";
        RemoveIfThere(run, p->newFix);
        RemoveIfThere(run, p->newIdx);
    }
    if (dry)
        for (const std::string& r : run.rejected) run.out << r << ": rejected, would be left unchanged\n";
    run.pending.clear();
    return run.status == kExitOk ? 0 : kExitRejected;
}
