// The run: start-up, the command line, the two modes and the exit code.
//
//   tovanik TEXTFILE EXPORT:mask | IMPORT [WC] ...   (driver/cmdline.h)
//
// Start-up reads the command line, loads SETUP.FIX and the file area list's header, then one mode
// runs, then the commit (CleanUp) puts rewritten files in place.
#include "driver/tovanik.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/check.h"
#include "driver/cmdline.h"
#include "driver/commit.h"
#include "driver/dispatch.h"
#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/support.h"
#include "driver/text_out.h"
#include "formats/filearea.h"

namespace {

void output_info(Run& run) {
    char line[128];
    std::snprintf(line, sizeof line, "%s %u.%02u build %02u, subbuild %02u.", " TOVANIK V", kVersionMajor,
                  kVersionMinor, kBuild, kSubBuild);
    // With the text on standard output the banner goes to standard error.
    (run.FileNameString == "-" ? run.err : run.out) << line << "\n"
            << "Kaldur configuration to text and back.\n"
            << "Every file an import replaces is kept as a backup.\n\n";
    TextOut& out = *run.fpOutput;
    out.line("[KALDUR.INI INFO]");
    std::snprintf(line, sizeof line, "%s=%u.%02u build %02u subbuild %02u.", "Version", kVersionMajor,
                  kVersionMinor, kBuild, kSubBuild);
    out.line(line);
    std::snprintf(line, sizeof line, "%s=Designed for use with Kaldur %u.%02u build %02u", "Comment", kVersionMajor,
                  kVersionMinor, kBuild);
    out.line(line);
    std::snprintf(line, sizeof line, "%s=%u.%02u build %02u", "Kaldur version", run.stAF_CFG.KALDURversion & 0xFFu,
                  (run.stAF_CFG.KALDURversion >> 8) & 0xFFu, run.stAF_CFG.KALDURbuild);
    out.line(line);
    unsigned type = run.stFA_HEAD.BBStype;
    PutKey(out, "BBS type", type <= 28 ? BBS_types[type] : "Unknown");
    out.endLine();
}

// Positions the reader on the first line after the title. 0 when found.
int SearchForKeys(Run& run, const char* titleLine) {
    LineReader& in = *run.fpInput;
    if (in.szKey == titleLine) {  // the previous reader stopped on it
        in.GetLine();
        return 0;
    }
    return in.seekTitle(titleLine) ? 0 : 1;
}

bool IsMainConfigurationSearch(const ImportSearch& s) {
    // Every search before the databases, and the node defaults, carry stAF_CFG.
    return s.title <= 30 || s.title == 39 || s.title == 40 || s.title == 43 || s.title == 44;
}

}  // namespace

int Export(Run& run) {
    std::int32_t mask = run.ExportBitMask < 0 ? 4095 : run.ExportBitMask;
    mask &= 0xFFF;
    auto file = run.FileNameString == "-" ? run.fs.openStandard(OpenMode::Write)
                                          : run.fs.open(run.FileNameString, OpenMode::WritePrivate);
    if (!file) {
        run.err << "tovanik: cannot create " << run.FileNameString << "\n";
        return kExitCannotCreate;
    }
    TextOut out(std::move(file), run.opt.utf8);
    run.fpOutput = &out;
    output_info(run);
    for (int group = 0; mask != 0; mask >>= 1, ++group) {
        if (!(mask & 1)) continue;
        const ExportGroup& g = export_strings[group];
        out.line(std::string(";[") + g.title + "]");
        for (int i = 0; i < g.count; ++i) {
            run.section.clear();
            g.writers[i](run);
        }
    }
    run.section.clear();
    bool whole = out.close();
    run.fpOutput = nullptr;
    if (!whole) {
        run.err << "tovanik: cannot write " << run.FileNameString
                << " whole (is the disk full?); the text is incomplete and is no backup\n";
        return kExitCannotCreate;
    }
    return run.status;
}

int Import(Run& run) {
    auto file = run.FileNameString == "-" ? run.fs.openStandard(OpenMode::Read)
                                          : run.fs.open(run.FileNameString, OpenMode::Read);
    if (!file) {
        run.err << "tovanik: cannot open " << run.FileNameString << "\n";
        return kExitCannotOpen;
    }
    LineReader in(*file, run.opt.utf8);
    run.fpInput = &in;
    bool badLine = false;
    in.onBadEncoding = [&](long line) {
        badLine = true;
        run.errorAt(line, "not valid UTF-8, or a character that code page 437 cannot hold; line not read");
    };
    if (!in.indexTitles()) {
        run.err << "tovanik: cannot read " << run.FileNameString << "; nothing imported\n";
        run.fpInput = nullptr;
        return kExitCannotOpen;
    }
    char title[64];
    for (const ImportSearch& s : import_searches) {
        TitleLine(s.title, s.form, title);
        run.section.assign(title + 1, std::strlen(title) - 2);
        badLine = false;
        if (SearchForKeys(run, title) != 0) continue;
        if (long again = in.repeatedAt(title))
            run.warnAt(again, std::string("the title ") + title + " is repeated here; only its first section is read");
        std::size_t pendingBefore = run.pending.size();
        if (s.reader)
            s.reader(run);
        else
            s.slotReader(run, s.slot);
        if (badLine) {
            // A line that could not be read: the section's values are not stored.
            if (IsMainConfigurationSearch(s)) run.BadSetup = true;
            DiscardPending(run, pendingBefore);
        }
        if (in.readError()) break;
    }
    run.section.clear();
    run.fpInput = nullptr;
    if (in.readError()) {
        run.err << "tovanik: cannot read " << run.FileNameString << "; nothing imported\n";
        DiscardPending(run, 0);
        return kExitCannotOpen;
    }
    return run.status;
}

int TovanikMain(int argc, const char* const* argv, FileSystem& fs, std::ostream& out, std::ostream& err) {
    const CommandLine cl = ParseCommandLine(argc, argv);
    switch (cl.action) {
    case CommandLine::Action::Help: Usage(out); return kExitOk;
    case CommandLine::Action::Version: PrintVersion(out); return kExitOk;
    case CommandLine::Action::Error:
        err << "tovanik: " << cl.error << "\n";
        Usage(err);
        return kExitNoMode;
    case CommandLine::Action::Run: break;
    }
    const bool validMode = cl.mode == kModeExport || cl.mode == (kModeExport | kModeWC) || cl.mode == kModeImport ||
                           cl.mode == (kModeImport | kModeWC);
    // CHECK and VERBOSE go with IMPORT only.
    if (!validMode || ((cl.check || cl.verbose) && !(cl.mode & kModeImport))) {
        Usage(err);
        return kExitNoMode;
    }

    Run run(fs, out, err);
    run.mode = cl.mode;
    run.ExportBitMask = cl.exportMask;
    run.FileNameString = cl.textName;
    run.opt.utf8 = cl.utf8;
    run.opt.check = cl.check;
    run.opt.verbose = cl.verbose;
    run.opt.drives = cl.drives;
    run.kaldurDir = cl.kaldurDir;
    {
        std::string setup = run.kaldurFile("SETUP.FIX");
        auto f = fs.open(setup, OpenMode::Read);
        if (!f) {
            err << "tovanik: cannot open SETUP.FIX in "
                << (run.kaldurDir.empty() ? std::string("the current directory") : run.kaldurDir) << "\n";
            return kExitCannotOpen;
        }
        long n = f->read(&run.stAF_CFG, sizeof run.stAF_CFG);
        f->close();
        if (n < 0) {
            err << "tovanik: cannot read SETUP.FIX\n";
            return kExitCannotOpen;
        }
        // A shorter file leaves the rest of the record zero.
        run.loadedCfg = run.stAF_CFG;
    }
    run.stFA_HEAD.BBStype = cl.bbsType;
    if (run.stFA_HEAD.BBStype == 0) LoadFileAreaHeader(run);
    run.iTotalFileAreas = total_areas(run);

    // A dry run writes its new files in a scratch directory outside the
    // Kaldur directory, removed at the end.
    struct Scratch {
        std::string dir;
        ~Scratch() {
            std::error_code ec;
            if (!dir.empty()) std::filesystem::remove_all(dir, ec);
        }
    } scratch;
    if (run.opt.check && (run.mode & kModeImport)) {
        std::error_code ec;
        std::random_device rd;
        auto base = std::filesystem::temp_directory_path(ec);
        for (int i = 0; i < 100 && scratch.dir.empty(); ++i) {
            auto d = base / ("tovanik-check-" + std::to_string(rd()));
            if (std::filesystem::create_directory(d, ec)) scratch.dir = d.string();
        }
        if (scratch.dir.empty()) {
            err << "tovanik: cannot make a scratch directory for the dry run\n";
            return kExitCannotOpen;
        }
        run.scratchDir = scratch.dir;
    }

    int result;
    switch (run.mode) {
    case kModeExport:
    case kModeExport | kModeWC: result = Export(run); break;
    case kModeImport:
    case kModeImport | kModeWC: result = Import(run); break;
    default: return kExitNoMode;  // ruled out above
    }
    if (result == kExitCannotOpen && (run.mode & kModeImport)) return result;  // nothing to commit
    int commit = CleanUp(run);
    if (result == kExitOk && (commit != 0 || run.status != kExitOk)) result = kExitRejected;
    return result;
}
