#include "store/journal.h"

#include <charconv>
#include <filesystem>
#include <set>
#include <string_view>

#include "platform/fs.h"
#include "context/run.h"

namespace {

enum class State { Commit, Undo };

// The journal's form: a header line, the state line, then per file its kind
// ("file", or "swap" for a file exchanged with its backup) and five fields
// (new name, target, backup, the old target's kept name, the old backup in
// another letter case; the last three empty where there was no old target
// or no such backup), each as its length, ":", its bytes and a line break,
// so that any name survives; and "end" as the last line, which
// only a whole journal has. Journals of the earlier forms are read too: the
// second without the kept name (its backup was made before the journal),
// the first without kinds either.
const char kHeader[] = "TOVANIK JOURNAL 3\n";
const char kHeaderV2[] = "TOVANIK JOURNAL 2\n";
const char kHeaderV1[] = "TOVANIK JOURNAL 1\n";

// A name that does not depend on the current directory: "/X", and where
// the host has drive letters "\X" and "C:\X" too (a link's target is kept so).
bool IsAbsolute(const std::string& name) {
    if (name[0] == '/') return true;
    return kHostDosPaths && (name[0] == '\\' || (name.size() >= 2 && name[1] == ':'));
}

// A name in the Kaldur directory (`dir`, the directory as the command line
// gave it, or empty for the current one) is kept relative to it, so that a
// run started from another directory still finds the files; any other name
// (a link's target elsewhere, reached from the current directory) is kept
// whole, as it stands from the root.
std::string Encode(State state, const std::vector<Replacement>& group, const std::string& dir) {
    const std::string prefix = dir.empty() ? std::string() : dir + "/";
    std::string s = kHeader;
    s += state == State::Commit ? "commit\n" : "undo\n";
    for (const Replacement& r : group) {
        s += r.swap ? "swap\n" : "file\n";
        for (const std::string* f : {&r.fresh, &r.target, &r.backup, &r.keep, &r.variant}) {
            std::string name = *f;
            if (!prefix.empty() && name.compare(0, prefix.size(), prefix) == 0)
                name.erase(0, prefix.size());
            else if (!prefix.empty() && !name.empty() && !IsAbsolute(name))
                name = std::filesystem::absolute(std::filesystem::path(name)).string();
            s += std::to_string(name.size()) + ":" + name + "\n";
        }
    }
    return s + "end\n";
}

bool Decode(const std::string& s, State& state, std::vector<Replacement>& group, const std::string& dir) {
    std::size_t at = sizeof kHeader - 1;
    const bool kept = s.compare(0, at, kHeader) == 0;
    const bool kinds = kept || s.compare(0, at, kHeaderV2) == 0;
    if (!kinds && s.compare(0, at, kHeaderV1) != 0) return false;
    auto word = [&](const char* w) {
        std::size_t n = std::char_traits<char>::length(w);
        if (s.compare(at, n, w) != 0) return false;
        at += n;
        return true;
    };
    if (word("commit\n")) state = State::Commit;
    else if (word("undo\n")) state = State::Undo;
    else return false;
    auto field = [&](std::string& out) {
        std::size_t len = 0;
        auto [p, ec] = std::from_chars(s.data() + at, s.data() + s.size(), len);
        if (ec != std::errc() || p == s.data() + s.size() || *p != ':') return false;
        std::size_t start = static_cast<std::size_t>(p - s.data()) + 1;
        if (len > s.size() - start || start + len >= s.size() || s[start + len] != '\n') return false;
        out = s.substr(start, len);
        at = start + len + 1;
        return true;
    };
    group.clear();
    while (!word("end\n")) {
        Replacement r;
        if (kinds) {
            if (word("swap\n")) r.swap = true;
            else if (!word("file\n")) return false;
        }
        if (!field(r.fresh) || !field(r.target) || !field(r.backup) ||
            (kept && (!field(r.keep) || !field(r.variant))))
            return false;
        for (std::string* f : {&r.fresh, &r.target, &r.backup, &r.keep, &r.variant})
            if (!dir.empty() && !f->empty() && !IsAbsolute(*f)) *f = dir + "/" + *f;
        r.hadTarget = !r.backup.empty();
        group.push_back(std::move(r));
    }
    return at == s.size() && !group.empty();
}

// Every directory that holds a target, flushed.
bool SyncDirs(Run& run, const std::vector<Replacement>& group) {
    std::set<std::string> done;
    for (const Replacement& r : group) {
        std::string dir = r.target.substr(0, r.target.find_last_of('/') + 1);
        if (done.insert(dir).second && !run.fs.syncDir(r.target)) return false;
    }
    // The journal's own directory, the Kaldur directory.
    return done.count("") || run.fs.syncDir(run.ownFile(kJournalName));
}

// Writes the journal whole beside itself, synced, and renames it in place:
// the journal on the disk is always a whole one. On failure `why` tells the
// reason; a journal to commit by is then gone again.
bool WriteJournal(Run& run, State state, const std::vector<Replacement>& group, std::string& why) {
    const std::string bytes = Encode(state, group, run.kaldurDir);
    auto fail = [&] {
        why = run.reason();
        if (run.fs.kind(run.ownFile(kJournalTmpName)) != FileKind::Missing) run.fs.remove(run.ownFile(kJournalTmpName));
        if (state == State::Commit && run.fs.kind(run.ownFile(kJournalName)) != FileKind::Missing) run.fs.remove(run.ownFile(kJournalName));
        return false;
    };
    if (run.fs.kind(run.ownFile(kJournalTmpName)) != FileKind::Missing && !run.fs.remove(run.ownFile(kJournalTmpName))) return fail();
    auto f = run.fs.open(run.ownFile(kJournalTmpName), OpenMode::Create);
    if (!f) return fail();
    bool ok = f->write(bytes.data(), bytes.size()) && f->sync();
    ok = f->close() && ok;
    f.reset();
    // Flushing every directory of the group also puts its backups on the
    // disk before the first rename, where an undo finds them.
    if (!ok || !run.fs.rename(run.ownFile(kJournalTmpName), run.ownFile(kJournalName)) || !SyncDirs(run, group)) return fail();
    return true;
}

bool Present(Run& run, const std::string& name) { return run.fs.kind(name) != FileKind::Missing; }

bool Rename(Run& run, const std::string& from, const std::string& to) {
    if (run.fs.rename(from, to)) return true;
    run.failure("cannot rename " + from + " to " + to + run.reason());
    return false;
}

// The last step of a swap: the old target, kept under `backup`, takes the
// name of the backup that went in its place.
bool FinishSwap(Run& run, const Replacement& r) {
    return !Present(run, r.backup) || Rename(run, r.backup, r.fresh);
}

// The step after every rename of the group: each kept old target takes the
// name of its backup, replacing the old one. An old backup stored in another
// letter case goes first, so that the new one is spelled as its file even
// where the file system ignores case (and would keep the old spelling of a
// name it replaces). A kept name already gone means the step was done.
bool FinishBackups(Run& run, const std::vector<Replacement>& group) {
    for (const Replacement& r : group) {
        if (r.swap) {
            if (!FinishSwap(run, r)) return false;
            continue;
        }
        if (r.keep.empty() || !Present(run, r.keep)) continue;
        if (!r.variant.empty() && run.fs.kind(r.variant) == FileKind::Regular && !run.fs.remove(r.variant)) {
            run.failure("cannot remove the old " + r.variant + run.reason());
            return false;
        }
        if (!Rename(run, r.keep, r.backup)) return false;
    }
    return true;
}

// Finishes the renames: a new file still there has not been renamed yet.
// A swap whose kept old target is still there is unfinished: its backup
// still there has not been put in place yet. Then the backups.
bool RollForward(Run& run, const std::vector<Replacement>& group) {
    for (const Replacement& r : group) {
        if (r.swap && !Present(run, r.backup)) continue;
        if (Present(run, r.fresh) && !Rename(run, r.fresh, r.target)) return false;
    }
    return FinishBackups(run, group);
}

// Undoes a swap whose last step was not taken (a swap is only undone then).
// With the backup still there the target was never replaced: the kept name
// goes. Otherwise the backup is the target now: it gets its name back by a
// link, then the old target is renamed back over it. A crash between the
// two leaves both names again, and renaming the kept file back finishes
// either case. (Renaming a file over another name of itself changes
// nothing, so the kept name is then removed.)
bool UndoSwap(Run& run, const Replacement& r) {
    if (!Present(run, r.backup)) return true;  // done
    if (!Present(run, r.fresh) && !run.fs.link(r.target, r.fresh)) {
        run.failure("cannot keep " + r.target + " as " + r.fresh + run.reason());
        return false;
    }
    if (!Rename(run, r.backup, r.target)) return false;
    if (Present(run, r.backup) && !run.fs.remove(r.backup)) {
        run.failure("cannot remove " + r.backup + run.reason() + "; delete it by hand");
        return false;
    }
    return true;
}

// Gives each target its old file back, the old backups untouched. A new
// file still there was never renamed: its target is old and the new file
// goes, with the target's kept name. Otherwise the target is new: the kept
// name (the old file itself; the backup in a journal of the second form) is
// renamed back over it, or, where there was no old file, the target goes. A
// kept name or target already gone means that step was done.
bool Undo(Run& run, const std::vector<Replacement>& group) {
    bool ok = true;
    auto remove = [&](const std::string& name) {
        if (run.fs.kind(name) == FileKind::Missing || run.fs.remove(name)) return;
        run.failure("cannot remove " + name + run.reason() + "; delete it by hand");
        ok = false;
    };
    for (auto it = group.rbegin(); it != group.rend(); ++it) {
        const Replacement& r = *it;
        const std::string& old = r.keep.empty() ? r.backup : r.keep;
        if (r.swap) {
            ok = UndoSwap(run, r) && ok;
        } else if (run.fs.kind(r.fresh) != FileKind::Missing) {
            remove(r.fresh);
            if (!r.keep.empty()) remove(r.keep);
        } else if (r.hadTarget) {
            if (run.fs.kind(old) != FileKind::Missing && !run.fs.rename(old, r.target)) {
                run.failure("cannot restore " + r.target + " from " + old + run.reason());
                ok = false;
            }
        } else if (run.fs.kind(r.target) != FileKind::Missing && !run.fs.remove(r.target)) {
            run.failure("cannot remove the new " + r.target + run.reason());
            ok = false;
        }
    }
    return ok;
}

void RemoveJournal(Run& run) {
    if (!run.fs.remove(run.ownFile(kJournalName)))
        run.failure("cannot remove " + std::string(kJournalName) + run.reason() +
                    "; every file it names is in place, delete it by hand");
}

// Before the journal: the new files go, with the kept names of their
// targets; of a swap, only the kept name of its target (its `fresh` is the
// backup, which stays).
void RemoveNewFiles(Run& run, const std::vector<Replacement>& group) {
    for (const Replacement& r : group)
        for (const std::string* made : {r.swap ? &r.backup : &r.fresh, &r.keep}) {
            if (made->empty() || run.fs.kind(*made) == FileKind::Missing || run.fs.remove(*made)) continue;
            run.failure("cannot remove " + *made + run.reason() + "; delete it before the next run");
        }
}

std::string Targets(const std::vector<Replacement>& group) {
    std::string s;
    for (const Replacement& r : group) s += (s.empty() ? "" : ", ") + r.target;
    return s;
}

}  // namespace

bool ReplaceGroup(Run& run, std::vector<Replacement>& group, const std::string& what, bool* placed) {
    if (placed) *placed = false;
    // Before the journal: nothing is replaced yet, so a failure only removes
    // the new files.
    auto fail = [&](const std::string& why) {
        RemoveNewFiles(run, group);
        run.failure(why + "; " + what + " left unchanged");
        return false;
    };
    // A group this run could not finish left its journal for the next run,
    // which must find it as it was: no other group starts over it.
    if (Present(run, run.ownFile(kJournalName))) {
        run.failure(std::string(kJournalName) + " of a group not yet finished is in place; " + what +
                    " left unchanged");
        RemoveNewFiles(run, group);
        return false;
    }
    for (Replacement& r : group) {
        const FileKind k = run.fs.kind(r.target);
        if (k == FileKind::Directory) return fail(r.target + " is a directory, not a file");
        if (k != FileKind::Regular && k != FileKind::Missing) return fail(r.target + " is not a regular file");
        r.hadTarget = k == FileKind::Regular;
        r.keep.clear();
        r.variant.clear();
        if (r.swap) {
            // Both files stay, each with its own mode and owner.
            if (!r.hadTarget) return fail(r.target + " is missing");
            if (Present(run, r.backup) && !run.fs.remove(r.backup))
                return fail("cannot remove the old " + r.backup + run.reason());
            if (!run.fs.link(r.target, r.backup))
                return fail("cannot keep " + r.target + " as " + r.backup + run.reason());
            continue;
        }
        if (!r.hadTarget) {
            // Without a file to keep, an old backup stays where it is.
            r.backup.clear();
            continue;
        }
        if (!run.fs.copyOwnership(r.target, r.fresh))
            return fail("cannot give " + r.fresh + " the mode and owner of " + r.target + run.reason());
        // The old backup, found in any letter case, is replaced at the end.
        const std::string old = run.fs.resolve(r.backup);
        const FileKind b = run.fs.kind(old);
        if (b == FileKind::Directory) return fail(old + " is a directory, not a file");
        if (b != FileKind::Missing && b != FileKind::Regular) return fail(old + " is not a regular file");
        if (old != r.backup && b == FileKind::Regular) r.variant = old;
        r.keep = KeptName(r.target);
        if (Present(run, r.keep) && !run.fs.remove(r.keep))
            return fail("cannot remove " + r.keep + run.reason() + ", left by an interrupted run");
        if (!run.fs.link(r.target, r.keep)) {
            const std::string why = "cannot keep " + r.target + " as " + r.keep + run.reason();
            r.keep.clear();  // not made: nothing of this name to remove
            return fail(why);
        }
    }
    if (group.size() == 1 && !group.front().swap && group.front().keep.empty()) {
        // One rename with no backup to put in place is whole by itself: no
        // journal needed.
        const Replacement& r = group.front();
        if (!run.fs.rename(r.fresh, r.target))
            return fail("cannot rename " + r.fresh + " to " + r.target + run.reason());
        if (placed) *placed = true;
        if (!SyncDirs(run, group)) {
            run.failure("cannot flush the directory of " + r.target + run.reason() + "; the new " + what +
                        " is in place, but may be gone again after a power loss");
            return false;
        }
        return true;
    }
    std::string why;
    if (!WriteJournal(run, State::Commit, group, why)) return fail("cannot write " + std::string(kJournalName) + why);

    for (const Replacement& r : group) {
        if (run.fs.rename(r.fresh, r.target)) continue;
        const std::string failed = "cannot rename " + r.fresh + " to " + r.target + run.reason();
        // Marked as undone first, so that a crash during the undo is undone
        // by the next run, never finished half.
        if (!WriteJournal(run, State::Undo, group, why)) {
            run.failure(failed + "; cannot mark " + kJournalName + " for undoing" + why +
                        "; the next run puts " + what + " in a whole state");
            return false;
        }
        if (!Undo(run, group) || !SyncDirs(run, group)) {
            run.failure(failed + "; the next run finishes restoring the old " + what);
            return false;
        }
        RemoveJournal(run);
        run.failure(failed + "; " + what + " left unchanged");
        return false;
    }
    // Every target now holds its new file: from here on the group is only
    // ever finished, by this run or the next.
    if (placed) *placed = true;
    if (!FinishBackups(run, group)) {
        run.failure("the new " + what + " is in place; the next run puts its backups in place");
        return false;
    }
    if (!SyncDirs(run, group)) {
        run.failure("cannot flush the directory of " + Targets(group) + run.reason() + "; the new " + what +
                    " is in place, and the next run makes sure of it and its backups");
        return false;
    }
    RemoveJournal(run);
    return true;
}

bool SameFile(FileSystem& fs, const std::string& a, const std::string& b) {
    const FileInfo x = fs.info(a, false), y = fs.info(b, false);
    return x.kind == FileKind::Regular && y.kind == FileKind::Regular && x.id == y.id;
}

std::string KeptName(const std::string& target) {
    std::string k = target;
    std::size_t slash = k.find_last_of("/\\");
    std::size_t dot = k.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot == std::string::npos || dot + 1 >= k.size()) return k + ".KIX";
    char& c = k[dot + 1];
    c = (c >= 'a' && c <= 'z') ? 'k' : 'K';  // keep the name's letter case
    return k;
}

bool RecoverJournal(Run& run) {
    if (run.fs.kind(run.ownFile(kJournalName)) == FileKind::Missing) return true;
    std::string bytes;
    {
        auto f = run.fs.open(run.ownFile(kJournalName), OpenMode::Read);
        bool ok = f != nullptr;
        char buf[4096];
        for (long n; ok && (n = f->read(buf, sizeof buf)) != 0;) {
            if (n < 0) ok = false;
            else bytes.append(buf, static_cast<std::size_t>(n));
        }
        if (f) f->close();
        if (!ok) {
            run.failure(std::string("cannot read ") + kJournalName + run.reason() +
                        ", the journal of an interrupted import; nothing done");
            return false;
        }
    }
    State state;
    std::vector<Replacement> group;
    if (!Decode(bytes, state, group, run.kaldurDir)) {
        run.failure(std::string(kJournalName) +
                    " is damaged; nothing done. Check every file it names, then delete it");
        return false;
    }
    const bool ok = state == State::Commit ? RollForward(run, group) : Undo(run, group);
    if (!ok || !SyncDirs(run, group)) {
        run.failure(std::string("an interrupted import could not be ") +
                    (state == State::Commit ? "finished" : "undone") + "; nothing done");
        return false;
    }
    RemoveJournal(run);
    const bool restore = group.front().swap;
    run.err << "tovanik: " << (restore ? "a restore" : "an import") << " was interrupted; "
            << (state == State::Commit ? (restore ? "finished restoring: " : "finished putting in place: ")
                                       : (restore ? "left as they were: " : "restored the old "))
            << Targets(group) << "\n";
    return true;
}
