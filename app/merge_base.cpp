#include "app/merge_base.h"

#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "app/fingerprint.h"
#include "store/base_store.h"
#include "store/changed.h"
#include "sections/merge_records.h"
#include "sections/setup_merge.h"
#include "store/crc32.h"

namespace {

// The files of a unit: SETUP.FIX alone, or a database's pair.
std::vector<std::string> FilesOf(const std::string& unit) {
    if (unit == "SETUP.FIX") return {unit};
    return {unit + ".FIX", unit + ".IDX"};
}

// The "Exported" lines of every file of the unit; nullopt when one lacks its line.
std::optional<std::vector<ExportedFile>> LinesOf(const Run& run, const std::string& unit) {
    std::vector<ExportedFile> lines;
    for (const std::string& name : FilesOf(unit)) {
        const ExportedFile* f = ExportedLineOf(run, name);
        if (!f) return std::nullopt;
        lines.push_back(*f);
    }
    return lines;
}

}  // namespace

void KeepBase(Run& run, std::map<std::string, PiecedBytes>& records) {
    std::vector<BaseToStore> bases;
    bool setupChanged = false;  // since the export read it
    if (const auto lines = LinesOf(run, "SETUP.FIX")) {
        // Kept whole: read once, and kept only as the line says it was.
        const ExportedFile& f = lines->front();
        std::optional<std::string> bytes =
            ReadWholeFile(run.fs, run.kaldurFile(f.name), static_cast<long long>(f.size));
        if (bytes && bytes->size() == f.size && Crc32(0, bytes->data(), bytes->size()) == f.crc)
            bases.push_back({*lines, PiecedBytes{{std::move(*bytes)}}});
        else
            setupChanged = true;
    }
    // A database's base is what its section was written from, filed under
    // the files as the export found them first: where Kaldur changed one
    // while the export read it, the import finds it changed and merges
    // against what the text holds, as it should.
    for (auto& [db, recs] : records)
        if (const auto lines = LinesOf(run, db)) bases.push_back({*lines, std::move(recs)});
    const std::string where = run.kaldurDir.empty() ? std::string("the current directory") : run.kaldurDir;
    if (setupChanged)
        run.err << "tovanik: SETUP.FIX is no longer as the export read it (changed meanwhile, or unreadable): no "
                   "base kept of it; an import of this text will only detect changes made to it, not merge them\n";
    if (bases.empty()) return;
    BaseStore store(run.fs, run.kaldurDir);
    if (!store.store(bases, static_cast<std::int64_t>(std::time(nullptr))))
        run.err << "tovanik: cannot keep the base of this export in " << where
                << (store.error().empty() ? "" : ": " + store.error())
                << "; an import of this text will only detect changes made to Kaldur's files meanwhile, not merge them\n";
}

MergeBase MergeBaseOf(Run& run, const std::string& unit) {
    MergeBase mb;
    if (run.exported.empty() || run.opt.force) return mb;
    const auto lines = LinesOf(run, unit);
    if (!lines) return mb;
    // The base is looked for first: without one nothing is merged, and the
    // files are not read here (the commit still compares them).
    BaseStore store(run.fs, run.kaldurDir);
    std::optional<std::string> base = store.find(*lines);
    if (!base) return mb;
    bool same = true;
    for (const ExportedFile& then : *lines) {
        const std::optional<ExportedFile> now = Fingerprint(run.fs, run.kaldurFile(then.name), then.name);
        // A file gone or unreadable now is nothing to merge with: the
        // commit refuses the unit.
        if (!now) return MergeBase{};
        mb.now.push_back(*now);
        same = same && *now == then;
    }
    if (same) return mb;
    mb.merge = true;
    mb.base = std::move(*base);
    return mb;
}

void MergeSetupWithDisk(Run& run) {
    if (!run.SetupChanged || run.BadSetup) return;
    MergeBase mb = MergeBaseOf(run, "SETUP.FIX");
    // A base of another size, or a disk that is not the record loaded at
    // the start, is nothing to merge: the commit then refuses the file.
    if (!mb.merge || mb.base.size() != sizeof(KALDURcfg) || mb.now.size() != 1) return;
    if (mb.now[0].size != sizeof(KALDURcfg) || Crc32(0, &run.loadedCfg, sizeof(KALDURcfg)) != mb.now[0].crc) return;
    KALDURcfg base;
    std::memcpy(&base, mb.base.data(), sizeof base);
    const SetupMerged m = MergeSetup(base, run.loadedCfg, run.stAF_CFG);
    const std::string saved = run.concerns;
    run.concerns = "SETUP.FIX";
    for (const std::string& f : m.conflicts)
        run.errorAt(0, "SETUP.FIX: " + f + " changed both in the text and on disk since the export, to other values");
    if (!m.conflicts.empty()) {
        run.failure(ConflictOutcome("SETUP.FIX", m.conflicts.size(), run.opt.check));
        run.BadSetup = true;
    } else {
        for (const std::string& f : m.keptFromDisk)
            run.noteAt(0, "SETUP.FIX: " + f + " changed on disk since the export, not in the text: the disk's value is kept");
        // Merged over the file as it is now: the commit replaces it only as such.
        for (ExportedFile& e : run.exported)
            if (e.name == "SETUP.FIX") e = mb.now[0];
    }
    run.concerns = saved;
}
