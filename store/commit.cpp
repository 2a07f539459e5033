#include "store/commit.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "store/base_store.h"
#include "store/changed.h"
#include "store/journal.h"
#include "context/run.h"

namespace {

void RemoveIfThere(Run& run, const std::string& name) {
    if (run.fs.kind(name) != FileKind::Missing && !run.fs.remove(name))
        run.failure("cannot remove " + name + run.reason() + "; delete it before the next import");
}

// A database's new files are written unflushed, as most imports find most
// of them equal to the old ones and remove them: the new files of a group,
// from its entry `from` on, are flushed here, before anything is replaced.
// False, with every new file of the group removed and the reason told, when
// one cannot be.
bool FlushNew(Run& run, const std::vector<Replacement>& group, std::size_t from, const std::string& what) {
    for (std::size_t i = from; i < group.size(); ++i) {
        if (run.fs.syncFile(group[i].fresh)) continue;
        run.failure("cannot flush " + group[i].fresh + " to the disk" + run.reason() + "; " + what +
                    " left unchanged");
        for (const Replacement& r : group) RemoveIfThere(run, r.fresh);
        return false;
    }
    return true;
}

// SETUP.TMP is written and flushed whole before SETUP.FIX is touched. The
// databases that were read against what this import changed in it (the
// addresses, "Number of systems") are put in place together with it, all or
// none, so that the directory never holds one without the other.
enum class SetupResult { Committed, NotCreated, Failed };
SetupResult CommitSetup(Run& run, const std::vector<const PendingDb*>& dependents) {
    std::string target = run.kaldurPlace("SETUP.FIX");
    std::string tmp = TempName(target);
    RemoveIfThere(run, tmp);
    auto f = run.fs.open(tmp, OpenMode::Create);
    if (!f) {
        run.failure("cannot create " + tmp + run.reason() + "; nothing replaced");
        return SetupResult::NotCreated;
    }
    bool ok = f->write(&run.stAF_CFG, sizeof run.stAF_CFG) && f->sync();
    ok = f->close() && ok;
    f.reset();
    if (!ok) {
        const std::string why = run.reason();
        RemoveIfThere(run, tmp);
        run.failure("cannot write " + tmp + why + "; nothing replaced");
        return SetupResult::NotCreated;
    }
    std::vector<Replacement> rs{{tmp, target, BackupName(target)}};
    std::string what = "SETUP.FIX";
    for (const PendingDb* p : dependents) {
        std::string fix = run.kaldurPlace(p->base + ".FIX"), idx = run.kaldurPlace(p->base + ".IDX");
        rs.push_back({p->newFix, fix, BackupName(fix)});
        rs.push_back({p->newIdx, idx, BackupName(idx)});
        what += " and " + p->base;
    }
    if (!FlushNew(run, rs, 1, what)) return SetupResult::Failed;
    // A group new in every file but not finished (reported) is committed
    // all the same: what was read against it goes with it.
    bool placed = false;
    ReplaceGroup(run, rs, what, &placed);
    return placed ? SetupResult::Committed : SetupResult::Failed;
}

// Fills the buffer from the file as far as it goes: the count read, or -1.
long ReadFull(File& f, char* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        long r = f.read(buf + got, n - got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long>(got);
}

// A private copy of a file, written whole and synced.
bool CopyFile(Run& run, const std::string& from, const std::string& to) {
    auto in = run.fs.open(from, OpenMode::Read);
    auto out = in ? run.fs.open(to, OpenMode::Create) : nullptr;
    if (!out) return false;
    std::vector<char> buf(1 << 16);
    bool ok = true;
    for (long n; ok && (n = in->read(buf.data(), buf.size())) != 0;)
        ok = n > 0 && out->write(buf.data(), static_cast<std::size_t>(n));
    ok = ok && out->sync();
    ok = out->close() && ok;
    in->close();
    return ok && run.fs.copyOwnership(from, to);
}

bool CommitDatabase(Run& run, const PendingDb& p) {
    std::string fix = run.kaldurPlace(p.base + ".FIX"), idx = run.kaldurPlace(p.base + ".IDX");
    std::vector<Replacement> rs{{p.newFix, fix, BackupName(fix)}, {p.newIdx, idx, BackupName(idx)}};
    return FlushNew(run, rs, 0, p.base) && ReplaceGroup(run, rs, p.base);
}

// Whether the import could create files in the Kaldur directory: a private
// file made and removed again.
bool CanWriteHere(Run& run, std::string& why) {
    RemoveIfThere(run, run.ownFile(kJournalTmpName));
    auto f = run.fs.open(run.ownFile(kJournalTmpName), OpenMode::Create);
    bool ok = f && f->close();
    why = ok ? std::string() : run.reason();
    f.reset();
    if (run.fs.kind(run.ownFile(kJournalTmpName)) != FileKind::Missing) run.fs.remove(run.ownFile(kJournalTmpName));
    return ok;
}

// Takes, before the first rename, another program's locks of every kind on
// each existing file the run is to replace (FileSystem::holdFile), kept in
// `held` until the renames are done, so that Kaldur, which locks a file
// while it changes it, never writes into a file that is no longer the one
// of its name. Returns 0, or the exit code when nothing may be replaced
// (reported): kExitBusy when another program holds a file, kExitRejected
// when one cannot be opened to look.
int HoldTargets(Run& run, const std::vector<std::string>& targets, std::vector<std::unique_ptr<Lock>>& held,
                const char* nothing, std::vector<std::string>* heldNames = nullptr) {
    int code = 0;
    for (const std::string& t : targets) {
        if (run.fs.kind(t) != FileKind::Regular) continue;
        LockAttempt a = run.fs.holdFile(t);
        if (a.lock) {
            held.push_back(std::move(a.lock));
            if (heldNames) heldNames->push_back(t);
        } else if (a.busy) {
            code = kExitBusy;
            run.err << "tovanik: " << t << " is in use: another program"
                    << (a.holder.empty() ? "" : " (" + a.holder + ")") << " holds a lock on it\n";
        } else if (code == 0) {
            code = kExitRejected;
            run.failure("cannot open " + t + " to take its locks" + run.reason() + "; " + nothing);
        }
    }
    if (code == kExitBusy) run.err << "tovanik: " << nothing << ". Try again when it has finished\n";
    if (code != 0) {
        held.clear();
        if (heldNames) heldNames->clear();
    }
    return code;
}

}  // namespace

bool SameContent(FileSystem& fs, const std::string& a, const std::string& b) {
    const long long na = fs.size(a), nb = fs.size(b);
    if (na < 0 || na != nb) return false;
    auto fa = fs.open(a, OpenMode::Read);
    auto fb = fa ? fs.open(b, OpenMode::Read) : nullptr;
    if (!fb) return false;
    // A chunk at a time, stopping at the first difference; the sizes known,
    // no read goes past the end, and a small file gets buffers of its size.
    const std::size_t chunk = static_cast<std::size_t>(std::min<long long>(na, 1 << 16));
    std::vector<char> x(chunk), y(chunk);
    bool same = true;
    for (long long left = na; same && left > 0;) {
        const std::size_t want = left < static_cast<long long>(x.size()) ? static_cast<std::size_t>(left) : x.size();
        same = ReadFull(*fa, x.data(), want) == static_cast<long>(want) &&
               ReadFull(*fb, y.data(), want) == static_cast<long>(want) && std::memcmp(x.data(), y.data(), want) == 0;
        left -= static_cast<long long>(want);
    }
    fa->close();
    fb->close();
    return same;
}

bool HoldsBytes(FileSystem& fs, const std::string& name, const void* bytes, std::size_t n) {
    if (fs.size(name) != static_cast<long long>(n)) return false;
    auto f = fs.open(name, OpenMode::Read);
    if (!f) return false;
    std::vector<char> buf(std::min<std::size_t>(n, 1 << 16));
    const char* want = static_cast<const char*>(bytes);
    bool same = true;
    for (std::size_t at = 0; same && at < n;) {
        const std::size_t k = std::min(n - at, buf.size());
        same = ReadFull(*f, buf.data(), k) == static_cast<long>(k) && std::memcmp(buf.data(), want + at, k) == 0;
        at += k;
    }
    f->close();
    return same;
}

std::vector<std::string> CommitTargets(const CommitRules& rules) {
    std::vector<std::string> t{"SETUP.FIX"};
    for (const char* base : rules.order) {
        t.push_back(std::string(base) + ".FIX");
        t.push_back(std::string(base) + ".IDX");
    }
    return t;
}

std::set<std::string> KaldurFileNames(const CommitRules& rules) {
    // Every name the program or Kaldur keeps in the directory.
    std::set<std::string> names{"FILEAREA.FIX", "FILEAREA.DAT", kLockName, kJournalName, kJournalTmpName};
    for (const std::string& t : CommitTargets(rules)) names.insert({t, TempName(t), BackupName(t), KeptName(t)});
    return names;
}

bool IsKaldurFileName(const std::string& name, const CommitRules& rules) {
    const std::set<std::string> names = KaldurFileNames(rules);
    std::string last = name.substr(name.find_last_of("/\\") + 1);
    for (char& c : last) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return names.count(last) != 0 || IsBaseStoreName(last);
}

int EnterDirectory(Run& run, std::unique_ptr<Lock>& lock, const CommitRules& rules) {
    LockAttempt a = run.fs.lock(run.ownFile(kLockName));
    if (a.busy) {
        run.err << "tovanik: another run" << (a.holder.empty() ? "" : " (" + a.holder + ")")
                << " is using this Kaldur directory (it holds " << kLockName
                << "); nothing done. Try again when it has finished\n";
        return kExitBusy;
    }
    if (!a.lock) {
        // Not held by anyone: the lock file itself is at fault (a directory
        // of its name, no inode left), which waiting would not mend.
        run.err << "tovanik: cannot take the lock " << kLockName << run.reason() << "; nothing done\n";
        return kExitRejected;
    }
    lock = std::move(a.lock);
    return Recover(run, rules) ? 0 : kExitCannotOpen;
}

NewText::~NewText() {
    if (made_ && !placed_ && run_.fs.kind(tmp_) != FileKind::Missing) run_.fs.remove(tmp_);
}

std::unique_ptr<File> NewText::create() {
    const std::string& name = run_.FileNameString;
    if (run_.fs.kind(target_) == FileKind::Directory) {
        run_.err << "tovanik: cannot create " << name << ": it is a directory\n";
        return nullptr;
    }
    tmp_ = target_ + ".tovanik-tmp";
    if (run_.fs.kind(tmp_) == FileKind::Regular && run_.fs.remove(tmp_))
        run_.err << "tovanik: removed " << tmp_ << ", left by an interrupted export\n";
    auto f = run_.fs.open(tmp_, OpenMode::Create);
    if (!f) {
        run_.err << "tovanik: cannot create " << tmp_ << ", the new " << name << run_.reason() << "\n";
        return nullptr;
    }
    made_ = true;
    return f;
}

bool NewText::replace() {
    const std::string& name = run_.FileNameString;
    bool ok = run_.fs.kind(target_) != FileKind::Regular || run_.fs.copyOwnership(target_, tmp_);
    ok = ok && run_.fs.rename(tmp_, target_);
    if (!ok) {
        run_.err << "tovanik: cannot put the new " << name << " in place" << run_.reason()
                 << "; the old text is left as it was\n";
        return false;
    }
    // The directory is not flushed: after a power loss the name holds the
    // old text or the new one, either of them whole.
    placed_ = true;
    return true;
}

namespace {

// Removes every regular file of the name in any letter case (FAREAS.TMP
// and fareas.tmp may both be there), saying so.
void RemoveStale(Run& run, const std::string& name) {
    std::string removed;
    for (;;) {
        const std::string found = run.fs.resolve(name);
        if (found == removed || run.fs.kind(found) != FileKind::Regular) return;
        if (!run.fs.remove(found)) {
            run.failure("cannot remove " + found + run.reason() + ", left by an interrupted run; delete it by hand");
            return;
        }
        run.err << "tovanik: removed " << found << ", left by an interrupted run\n";
        removed = found;
    }
}

}  // namespace

bool Recover(Run& run, const CommitRules& rules) {
    if (!RecoverJournal(run)) return false;
    // With no journal, a new file in the place of one is left by a run that
    // was killed before its commit: never to be taken for a new one; so is
    // the second name of an old file made for its backup (the old file
    // keeps its own name). They stand beside the file the target's name
    // leads to; where that is the target's own name, as it nearly always
    // is, their names are known beforehand. They are looked for in any
    // letter case: the run that made them may have met the Kaldur file in
    // another case, or none.
    const std::vector<std::string> targets = CommitTargets(rules);
    std::vector<std::string> tempNames, keptNames;
    for (const std::string& t : targets) {
        tempNames.push_back(TempName(t));
        keptNames.push_back(KeptName(t));
    }
    std::vector<std::string> names;
    for (const std::string& t : targets) names.push_back(run.ownFile(t.c_str()));
    // A regular file of the name as written is its own place; only another
    // kind needs the look-up ignoring case (one listing of the directory
    // for them all) and the link followed.
    std::vector<std::string> others;
    std::vector<bool> plain(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!(plain[i] = run.fs.kind(names[i]) == FileKind::Regular)) others.push_back(names[i]);
    const std::vector<std::string> found = run.fs.resolveAll(others);
    std::vector<std::string> stale;
    stale.reserve(2 * targets.size() + 1);
    stale.push_back(run.ownFile(kJournalTmpName));
    for (std::size_t i = 0, o = 0; i < targets.size(); ++i) {
        const std::string& name = names[i];
        const std::string place = plain[i] ? name : run.fs.linkTarget(found[o++]);
        stale.push_back(place == name ? run.ownFile(tempNames[i].c_str()) : TempName(place));
        stale.push_back(place == name ? run.ownFile(keptNames[i].c_str()) : KeptName(place));
    }
    // Nearly always none is there: the directory is listed once to tell.
    const std::vector<std::string> there = run.fs.resolveAll(stale);
    for (std::size_t i = 0; i < stale.size(); ++i)
        if (run.fs.kind(there[i]) != FileKind::Missing) RemoveStale(run, stale[i]);
    return true;
}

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

namespace {

// What the commit of an import knows of the files it is to replace.
struct CommitPlan {
    CommitPlan(Run& r, const CommitRules& rl) : run(r), rules(rl) {}

    const PendingDb* pendingOf(const char* base) const {
        for (const PendingDb& p : run.pending)
            if (p.base == base) return &p;
        return nullptr;
    }
    bool isSame(const PendingDb& p) const { return same.count(p.base) != 0; }
    // Whether a database's new files were read against what this import
    // changes in SETUP.FIX.
    bool dependsOnChange(const PendingDb& p) const {
        return (p.usesAka && akaChanged) || (p.usesNumSystems && systemsChanged);
    }
    // Why a database's new files are refused: they were read against what
    // this import changed in SETUP.FIX, which is not rewritten.
    const char* staleReason(const PendingDb& p, bool setupIsNew) const {
        if (!setupIsNew && p.usesAka && akaChanged) return "the network addresses";
        if (!setupIsNew && p.usesNumSystems && systemsChanged) return "\"Number of systems\"";
        return nullptr;
    }

    Run& run;
    const CommitRules& rules;
    const KALDURcfg& now = run.stAF_CFG;
    const KALDURcfg& was = run.loadedCfg;
    const bool akaChanged = std::memcmp(now.Aka, was.Aka, sizeof now.Aka) != 0;
    const bool systemsChanged = now.FEnumSystems != was.FEnumSystems;
    const bool dry = run.opt.check;
    std::set<std::string> same;  // databases whose new pair equals the old
    bool writeSetup = false;
    // SETUP.FIX's new bytes equal the old, and it holds one whole record.
    bool setupSame = false;
};

// Notes the databases whose new pair equals the old, and whether
// SETUP.FIX's does. A file whose new bytes equal the old stays where it is
// with its backup: nothing is renamed, and the backup of the last real
// change survives. SETUP.FIX is the same only when it holds one whole
// record.
void NoteSame(CommitPlan& plan) {
    Run& run = plan.run;
    plan.setupSame = std::memcmp(&plan.now, &plan.was, sizeof plan.now) == 0 &&
                     run.fs.size(run.kaldurFile("SETUP.FIX")) == static_cast<long long>(sizeof plan.now);
    for (const PendingDb& p : run.pending)
        if (p.same || (SameContent(run.fs, p.newFix, run.kaldurFile(p.base + ".FIX")) &&
                       SameContent(run.fs, p.newIdx, run.kaldurFile(p.base + ".IDX"))))
            plan.same.insert(p.base);
}

// Holds every file the commit may replace against other programs, before
// they are compared with the text's "Exported" lines: so Kaldur cannot
// change one between its comparison and the commit. `names` gets the file
// of each lock. 0, or the exit code (reported).
int HoldFilesToReplace(const CommitPlan& plan, std::vector<std::unique_ptr<Lock>>& held,
                       std::vector<std::string>& names) {
    Run& run = plan.run;
    std::vector<std::string> targets;
    if (run.SetupChanged && !run.BadSetup && !plan.setupSame) targets.push_back(run.kaldurPlace("SETUP.FIX"));
    for (const char* base : plan.rules.order)
        if (const PendingDb* p = plan.pendingOf(base); p && !plan.isSame(*p))
            for (const char* ext : {".FIX", ".IDX"}) targets.push_back(run.kaldurPlace(std::string(base) + ext));
    return HoldTargets(run, targets, held, plan.dry ? "the import would replace nothing" : "nothing replaced", &names);
}

// Leaves out the files the import is about to replace that changed after
// the text's export: a refused unit is left as it is, as if its section
// had been rejected; SETUP.FIX only where this import changes it. Called
// while the files are held; on Windows the hold keeps no handle open, so
// they can be read there too.
void LeaveOutChangedMeanwhile(CommitPlan& plan) {
    Run& run = plan.run;
    if (run.SetupChanged && !run.BadSetup && !plan.setupSame &&
        DecideChangedMeanwhile(run, "SETUP.FIX", {"SETUP.FIX"}) == MeanwhileAction::Refuse)
        run.BadSetup = true;
    for (std::size_t i = 0; i < run.pending.size();) {
        const PendingDb& p = run.pending[i];
        if (plan.same.count(p.base) || DecideChangedMeanwhile(run, p.base, {p.base + ".FIX", p.base + ".IDX"}) != MeanwhileAction::Refuse) {
            ++i;
            continue;
        }
        run.rejected.push_back(p.base);
        RemoveIfThere(run, p.newFix);
        RemoveIfThere(run, p.newIdx);
        run.pending.erase(run.pending.begin() + static_cast<long>(i));
    }
}

// Whether SETUP.FIX is rewritten, and whether its new bytes equal the old.
void DecideSetup(CommitPlan& plan) {
    Run& run = plan.run;
    const CommitRules& rules = plan.rules;
    plan.writeSetup = run.SetupChanged && !run.BadSetup;
    if (plan.writeSetup && rules.sized && !plan.pendingOf(rules.sized)) {
        // Records sized by the main configuration: changing their size
        // under records that stay would make Kaldur misread all of them.
        const std::string refusal = rules.setupRefusal(plan.now, plan.was);
        if (!refusal.empty() && run.fs.size(run.kaldurFile(std::string(rules.sized) + ".FIX")) > 0) {
            plan.writeSetup = false;
            run.failure(refusal + "; SETUP.FIX left unchanged");
        }
    }
}

// A dry run reports where the real import would fail to create its files.
void CheckRoomForDryRun(const CommitPlan& plan) {
    Run& run = plan.run;
    if (!plan.dry || !((plan.writeSetup && !plan.setupSame) || !run.pending.empty())) return;
    std::string why;
    if (!CanWriteHere(run, why)) {
        run.failure("cannot create files in the Kaldur directory" + why + "; the import would replace nothing");
    } else if (const long long free = run.fs.freeSpace(run.ownFile(kJournalName)); free >= 0) {
        // ... or to write them whole: the real import writes every new
        // file (those of the dry run, here in a scratch directory) beside
        // the old ones, and its journal, each taking whole blocks.
        auto blocks = [](long long bytes) { return bytes <= 0 ? 0 : (bytes + 4095) / 4096 * 4096; };
        long long need = blocks(1);  // the journal
        if (plan.writeSetup && !plan.setupSame) need += blocks(static_cast<long long>(sizeof plan.now));
        for (const PendingDb& p : run.pending)
            if (!p.same) need += blocks(run.fs.size(p.newFix)) + blocks(run.fs.size(p.newIdx));
        if (need > free)
            run.failure("the disk of the Kaldur directory has " + std::to_string(free) +
                        " bytes free, and the import would write about " + std::to_string(need) +
                        "; the import would replace nothing");
    }
}

// Lets go of the held files the commit does not replace (left out, or
// read against a SETUP.FIX that stays), and of all in a dry run, which
// only looks whether they could be held.
void LetGoOfTheRest(const CommitPlan& plan, std::vector<std::unique_ptr<Lock>>& held,
                    const std::vector<std::string>& names) {
    Run& run = plan.run;
    std::set<std::string> targets;
    if (plan.writeSetup && !plan.setupSame) targets.insert(run.kaldurPlace("SETUP.FIX"));
    for (const char* base : plan.rules.order)
        if (const PendingDb* p = plan.pendingOf(base); p && !plan.isSame(*p) && !plan.staleReason(*p, plan.writeSetup))
            for (const char* ext : {".FIX", ".IDX"}) targets.insert(run.kaldurPlace(std::string(base) + ext));
    for (std::size_t i = 0; i < held.size(); ++i)
        if (plan.dry || !targets.count(names[i])) held[i].reset();
}

// Puts each database's new pair in place, or removes it where it is
// stale, the same as the old, or the run is dry; true where a file was
// replaced. `setupIsNew`: what the main configuration of the directory
// will say after the commit.
bool CommitDatabases(const CommitPlan& plan, bool setupIsNew) {
    Run& run = plan.run;
    bool replaced = false;
    for (const char* base : plan.rules.order) {
        const PendingDb* p = plan.pendingOf(base);
        if (!p) continue;
        if (const char* stale = plan.staleReason(*p, setupIsNew)) {
            RemoveIfThere(run, p->newFix);
            RemoveIfThere(run, p->newIdx);
            run.failure(std::string(base) + " was read against " + stale +
                        " of this import, which SETUP.FIX does not get; " + base + " left unchanged");
            continue;
        }
        if (plan.dry || plan.isSame(*p)) {
            RemoveIfThere(run, p->newFix);
            RemoveIfThere(run, p->newIdx);
        } else if (!(plan.writeSetup && plan.dependsOnChange(*p))) {
            CommitDatabase(run, *p);  // else done with SETUP.FIX
            replaced = true;
        }
    }
    return replaced;
}

}  // namespace

int CommitImport(Run& run, const CommitRules& rules, ChangeListing list) {
    if (!(run.mode & kModeImport)) return 0;  // export changes no Kaldur file
    CommitPlan plan(run, rules);
    NoteSame(plan);
    std::vector<std::unique_ptr<Lock>> held;
    std::vector<std::string> heldNames;
    if (int code = HoldFilesToReplace(plan, held, heldNames)) {
        DiscardPending(run, 0);
        return code;
    }
    LeaveOutChangedMeanwhile(plan);
    DecideSetup(plan);
    CheckRoomForDryRun(plan);
    if (list && (plan.dry || run.opt.verbose))
        list(
            run, plan.writeSetup, plan.setupSame, rules.order,
            [&plan](const PendingDb& p) { return plan.staleReason(p, plan.writeSetup); },
            [&plan](const PendingDb& p) { return plan.isSame(p); });
    LetGoOfTheRest(plan, held, heldNames);
    bool setupCommitted = false;
    bool replaced = false;  // some file was put in place
    if (plan.dry || (plan.writeSetup && plan.setupSame)) {
        setupCommitted = plan.writeSetup;
    } else if (plan.writeSetup) {
        std::vector<const PendingDb*> dependents;
        for (const char* base : rules.order)
            if (const PendingDb* p = plan.pendingOf(base); p && plan.dependsOnChange(*p) && !plan.isSame(*p))
                dependents.push_back(p);
        SetupResult r = CommitSetup(run, dependents);
        if (r == SetupResult::NotCreated) {
            DiscardPending(run, 0);  // nothing is replaced
            return kExitRejected;
        }
        setupCommitted = r == SetupResult::Committed;
        replaced = true;
    }
    replaced = CommitDatabases(plan, setupCommitted) || replaced;
    run.pending.clear();
    if (!plan.dry && !replaced && run.status == kExitOk) run.out << "tovanik: nothing changed; no file replaced\n";
    return run.status == kExitOk ? 0 : kExitRejected;
}

int Restore(Run& run, const CommitRules& rules) {
    // One unit for SETUP.FIX and one for each database's pair: the current
    // file, and its backup found in any letter case.
    struct Unit {
        std::string name;  // "SETUP.FIX", "FAREAS"
        std::vector<std::string> files;
    };
    std::vector<Unit> units{{"SETUP.FIX", {"SETUP.FIX"}}};
    for (const char* base : rules.order) units.push_back({base, {std::string(base) + ".FIX", std::string(base) + ".IDX"}});

    std::vector<Replacement> group;
    std::vector<std::string> listed;
    // The main configuration the restored records are read by: the backup
    // of SETUP.FIX where there is one, else SETUP.FIX.
    KALDURcfg cfg{};
    {
        const std::string place = run.kaldurPlace("SETUP.FIX"), backup = run.fs.resolve(BackupName(place));
        const bool fromBackup = run.fs.kind(backup) == FileKind::Regular && !SameFile(run.fs, backup, place);
        auto f = run.fs.open(fromBackup ? backup : place, OpenMode::Read);
        if (f && ReadFull(*f, reinterpret_cast<char*>(&cfg), sizeof cfg) < 0) cfg = KALDURcfg{};
        if (f) f->close();
    }
    for (const Unit& u : units) {
        std::vector<Replacement> rs;
        std::string missing, from;
        for (const std::string& f : u.files) {
            const std::string place = run.kaldurPlace(f);
            const std::string backup = run.fs.resolve(BackupName(place));
            if (run.fs.kind(backup) != FileKind::Regular) {
                missing = BackupName(f);
                continue;
            }
            // A second name of the file itself (left by a run of an older
            // version killed mid-commit) holds nothing to go back to.
            if (SameFile(run.fs, backup, place)) {
                run.failure(backup.substr(backup.find_last_of('/') + 1) + " is a second name of " + f +
                            ", not a backup of it; remove it");
                missing = BackupName(f);
                continue;
            }
            // A file that is missing gets a copy of its backup, which stays.
            Replacement r{backup, place, TempName(place)};
            r.swap = run.fs.kind(place) != FileKind::Missing;
            if (!r.swap) r = {TempName(place), place, backup};
            rs.push_back(r);
            from += (from.empty() ? "" : " and ") + backup.substr(backup.find_last_of('/') + 1);
        }
        if (rs.empty()) continue;
        if (!missing.empty()) {
            run.failure(u.name + " not restored: it has no " + missing);
            continue;
        }
        // Backups of a database made by two different imports (an
        // interrupted run of an older version) would give an index that
        // names other records.
        const Pair pair = u.files.size() == 2 && rules.pairIsOne
                              ? rules.pairIsOne(run, u.name.c_str(), cfg, rs[0].swap ? rs[0].fresh : rs[0].backup,
                                                rs[1].swap ? rs[1].fresh : rs[1].backup)
                              : Pair::One;
        if (pair == Pair::Unreadable) {
            run.failure("cannot read the backups of " + u.name + run.reason() + "; nothing restored");
            return kExitRejected;
        }
        if (pair == Pair::Mixed) {
            run.failure(u.name + " not restored: its backups " + BackupName(u.files[0]) + " and " +
                        BackupName(u.files[1]) + " are not one pair (the index names other records)");
            continue;
        }
        listed.push_back(u.name + (run.opt.check ? ": would be restored from " : ": restored from ") + from);
        group.insert(group.end(), rs.begin(), rs.end());
    }
    if (group.empty()) {
        if (run.status == kExitOk) run.out << "tovanik: no backup to restore; nothing changed\n";
        return run.status;
    }
    // Records sized by the main configuration may have backups of another
    // import than SETUP.FIX's: a restore that would leave records of the
    // wrong size beside the configuration (where they fit now) restores
    // nothing.
    auto holder = [&](const std::string& upper) {  // the file whose bytes the name holds after the restore
        const std::string place = run.kaldurPlace(upper);
        for (const Replacement& r : group)
            if (r.target == place) return r.swap ? r.fresh : r.backup;
        return place;
    };
    enum class Fit { Unknown, Yes, No };
    auto fits = [&](const std::string& setup, const std::string& records) {
        KALDURcfg cfg{};
        auto f = run.fs.open(setup, OpenMode::Read);
        const bool read = f && ReadFull(*f, reinterpret_cast<char*>(&cfg), sizeof cfg) >= 0;
        if (f) f->close();
        const long long size = run.fs.size(records);
        if (!read || size < 0) return Fit::Unknown;
        return size % static_cast<long long>(rules.recordSize(cfg)) == 0 ? Fit::Yes : Fit::No;
    };
    if (rules.sized) {
        const std::string fix = std::string(rules.sized) + ".FIX";
        if (fits(holder("SETUP.FIX"), holder(fix)) == Fit::No &&
            fits(run.kaldurPlace("SETUP.FIX"), run.kaldurPlace(fix)) == Fit::Yes) {
            run.failure("the restored " + fix + " would not hold records of the size that " + rules.sizedBy +
                        " of the restored SETUP.FIX gives (their backups are of different imports); nothing restored");
            return kExitRejected;
        }
    }
    std::vector<std::unique_ptr<Lock>> held;
    {
        std::vector<std::string> targets;
        for (const Replacement& r : group) targets.push_back(r.target);
        if (int code = HoldTargets(run, targets, held,
                                   run.opt.check ? "the restore would change nothing" : "nothing restored"))
            return code;
    }
    if (run.opt.check) {
        // The real restore would fail to make its second names here.
        std::string why;
        if (!CanWriteHere(run, why)) {
            run.failure("cannot create files in the Kaldur directory" + why + "; the restore would change nothing");
            return kExitRejected;
        }
        for (const std::string& l : listed) run.out << l << '\n';
        return run.status;
    }
    // The copies for missing files, made first (a copy, not a second name:
    // Kaldur changes its files in place, and the backup must not follow).
    for (Replacement& r : group) {
        if (r.swap) continue;
        RemoveIfThere(run, r.fresh);
        if (!CopyFile(run, r.backup, r.fresh)) {
            run.failure("cannot copy " + r.backup + " to " + r.fresh + run.reason() + "; nothing restored");
            for (const Replacement& q : group)
                if (!q.swap) RemoveIfThere(run, q.fresh);
            return kExitRejected;
        }
    }
    if (!ReplaceGroup(run, group, "every file")) return kExitRejected;
    for (const std::string& l : listed) run.out << l << '\n';
    return run.status;
}
