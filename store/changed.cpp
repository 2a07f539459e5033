#include "store/changed.h"

#include <cstdio>
#include <vector>

#include "platform/fs.h"
#include "store/crc32.h"

std::optional<ExportedFile> Fingerprint(FileSystem& fs, const std::string& path, const std::string& name,
                                        bool* unreadable) {
    if (unreadable) *unreadable = false;
    if (fs.kind(path) != FileKind::Regular) return std::nullopt;
    auto f = fs.open(path, OpenMode::Read);
    Crc32Sum sum;
    bool ok = f != nullptr;
    if (ok) {
        // A block of a size that the page cache hands over in one read.
        std::vector<unsigned char> buf(std::size_t{1} << 20);
        for (long n; ok && (n = f->read(buf.data(), buf.size())) != 0;) {
            ok = n > 0;
            if (ok) sum.add(buf.data(), static_cast<std::size_t>(n));
        }
        f->close();
    }
    if (!ok) {
        if (unreadable) *unreadable = true;
        return std::nullopt;
    }
    return ExportedFile{name, sum.size(), sum.crc()};
}

namespace {

std::string Described(const std::optional<ExportedFile>& f) {
    if (!f) return "not there";
    char s[64];
    std::snprintf(s, sizeof s, "%llu bytes, CRC-32 %08X", static_cast<unsigned long long>(f->size),
                  static_cast<unsigned>(f->crc));
    return s;
}

}  // namespace

MeanwhileAction DecideChangedMeanwhile(Run& run, const std::string& unit, const std::vector<std::string>& files) {
    if (run.exported.empty()) return MeanwhileAction::Replace;
    std::string changed;  // "FAREAS.FIX (then ...; now ...)", for each file that changed
    for (const std::string& name : files) {
        std::optional<ExportedFile> then;
        for (const ExportedFile& f : run.exported)
            if (f.name == name) then = f;
        // The size tells most changes without reading the file.
        const std::string path = run.kaldurFile(name);
        const long long size = run.fs.kind(path) == FileKind::Regular ? run.fs.size(path) : -1;
        if (!then && size < 0) continue;
        if (then && size >= 0 && static_cast<unsigned long long>(size) != then->size) {
            changed += (changed.empty() ? "" : ", ") + name + " (" + Described(then) + " then, " +
                       std::to_string(size) + " bytes now)";
            continue;
        }
        bool unreadable = false;
        const std::optional<ExportedFile> now = Fingerprint(run.fs, path, name, &unreadable);
        if (unreadable) {
            // What cannot be compared is taken as changed: the safe side.
            changed += (changed.empty() ? "" : ", ") + name + " (cannot be read" + run.reason() + ")";
            continue;
        }
        if (now == then) continue;
        changed += (changed.empty() ? "" : ", ") + name + " (" + Described(then) + " then, " + Described(now) + " now)";
    }
    if (changed.empty()) return MeanwhileAction::Replace;
    if (run.opt.force) {
        run.err << "tovanik: " << changed << " changed since the export of " << run.FileNameString << "; FORCE: "
                << (run.opt.check ? "the text would replace " : "the text replaces ") << unit
                << " as it is, over those changes\n";
        return MeanwhileAction::Override;
    }
    run.failure(changed + " changed since the export of " + run.FileNameString + "; " + unit +
                (run.opt.check ? " would be left unchanged" : " left unchanged") +
                " (export again and redo the edits there, or give FORCE to import the text over the changes)");
    return MeanwhileAction::Refuse;
}
