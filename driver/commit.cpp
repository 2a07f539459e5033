#include "driver/commit.h"

#include <cstring>
#include <map>
#include <vector>

#include "driver/check.h"
#include "driver/run.h"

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

// SETUP.TMP is written and flushed whole before SETUP.FIX is touched. The
// databases that were read against what this import changed in it (the
// addresses, "Number of systems") are put in place together with it, all or
// none, so that the directory never holds one without the other.
enum class SetupResult { Committed, NotCreated, Failed };
SetupResult CommitSetup(Run& run, const std::vector<const PendingDb*>& dependents) {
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
    std::string what = target;
    for (const PendingDb* p : dependents) {
        std::string fix = run.kaldurFile(p->base + ".FIX"), idx = run.kaldurFile(p->base + ".IDX");
        rs.push_back({p->newFix, fix, BackupName(fix)});
        rs.push_back({p->newIdx, idx, BackupName(idx)});
        what += " and " + p->base;
    }
    return ReplaceAll(run, rs, what) ? SetupResult::Committed : SetupResult::Failed;
}

bool CommitDatabase(Run& run, const PendingDb& p) {
    std::string fix = run.kaldurFile(p.base + ".FIX"), idx = run.kaldurFile(p.base + ".IDX");
    std::vector<Replacement> rs{{p.newFix, fix, BackupName(fix)}, {p.newIdx, idx, BackupName(idx)}};
    return ReplaceAll(run, rs, p.base);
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
    auto dependsOnChange = [&](const PendingDb& p) {
        return (p.usesAka && akaChanged) || (p.usesNumSystems && systemsChanged);
    };
    // Why a database's new files are refused: they were read against what
    // this import changed in SETUP.FIX, which is not rewritten.
    auto staleReason = [&](const PendingDb& p, bool setupIsNew) -> const char* {
        if (!setupIsNew && p.usesAka && akaChanged) return "the network addresses";
        if (!setupIsNew && p.usesNumSystems && systemsChanged) return "\"Number of systems\"";
        return nullptr;
    };
    if (dry || run.opt.verbose)
        ListChanges(run, writeSetup, kCommitOrder, [&](const PendingDb& p) { return staleReason(p, writeSetup); });
    bool setupCommitted = false;
    if (dry) {
        setupCommitted = writeSetup;
    } else if (writeSetup) {
        std::vector<const PendingDb*> dependents;
        for (const char* base : kCommitOrder)
            if (const PendingDb* p = pendingOf(base); p && dependsOnChange(*p)) dependents.push_back(p);
        SetupResult r = CommitSetup(run, dependents);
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
        if (const char* stale = staleReason(*p, setupIsNew)) {
            RemoveIfThere(run, p->newFix);
            RemoveIfThere(run, p->newIdx);
            run.failure(std::string(base) + " was read against " + stale +
                        " of this import, which SETUP.FIX does not get; " + base + " left unchanged");
            continue;
        }
        if (dry) {
            RemoveIfThere(run, p->newFix);
            RemoveIfThere(run, p->newIdx);
        } else if (!(writeSetup && dependsOnChange(*p))) {
            CommitDatabase(run, *p);  // else done with SETUP.FIX
        }
    }
    run.pending.clear();
    return run.status == kExitOk ? 0 : kExitRejected;
}
