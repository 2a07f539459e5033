// The run: start-up, the command line, the two modes and the exit code.
//
//   tovanik TEXTFILE EXPORT:mask | IMPORT [WC]
//
// Start-up loads SETUP.FIX and the file area list's header, then one mode
// runs, then the commit (CleanUp) puts rewritten files in place.
#include "driver/tovanik.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/commit.h"
#include "driver/dispatch.h"
#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/support.h"
#include "driver/text_out.h"
#include "formats/filearea.h"

namespace {

// The program's own version, written in the banner and the information block.
constexpr unsigned kVersionMajor = 5, kVersionMinor = 10, kBuild = 3, kSubBuild = 1;

// A prefix test: whatever follows the word in the argument does not matter to the match.
bool StartsNoCase(std::string_view arg, std::string_view word) {
    return arg.size() >= word.size() && equalsNoCase(arg.substr(0, word.size()), word);
}

void Usage(std::ostream& err) {
    err << "usage: tovanik TEXTFILE EXPORT:mask [WC] [UTF8]\n"
           "       tovanik TEXTFILE IMPORT [WC] [UTF8] [CHECK] [DRIVE:X=DIR ...]\n"
           "\n"
           "Words after the text file's name may come in any order and letter case.\n"
           "  EXPORT:mask  write the text from the Kaldur files of the current directory;\n"
           "               the mask adds up the groups to write (-1: all of them):\n";
    // The mask values run from 1 for bit 0 to 2048 for bit 11; together they make 4095.
    for (int bit = 0; bit < 12; ++bit) {
        char line[80];
        std::snprintf(line, sizeof line, "               %5d  %s\n", 1 << bit, export_strings[bit].title);
        err << line;
    }
    err << "  IMPORT       rewrite every Kaldur file whose sections the text holds,\n"
           "               keeping the replaced file as a backup (.BIX, .BDX)\n"
           "  WC           the BBS is WildCat!: file areas come from FILEAREA.DAT\n"
           "  UTF8         the text is UTF-8 instead of code page 437\n"
           "  CHECK        with IMPORT: report what the import would change, change nothing\n"
           "  DRIVE:X=DIR  test stored paths on drive X: under the directory DIR\n"
           "\n"
           "Exit codes: 0 done; 1 SETUP.FIX, or the text on import, cannot be read;\n"
           "2 the text cannot be written on export; 3 no valid mode on the command line;\n"
           "4 something was rejected or a file could not be replaced (see the messages);\n"
           "5 another run is using the Kaldur directory.\n";
}

// Reads the words after the text file's name, from the last one back to the
// second, so that where two set the same thing the one nearer the front wins.
void ReadArguments(Run& run, int argc, const char* const* argv) {
    for (int i = argc - 1; i >= 2; --i) {
        std::string_view a = argv[i];
        if (StartsNoCase(a, "EXPORT:")) {
            run.mode |= kModeExport;
            long long n = ReadNumber(a.substr(7));
            // A negative number selects all twelve groups, and a large one is capped before the
            // cast so that it cannot wrap.
            run.ExportBitMask = n < 0 ? 4095 : static_cast<std::int32_t>(n > INT32_MAX ? INT32_MAX : n);
        } else if (StartsNoCase(a, "IMPORT")) {
            run.mode |= kModeImport;
            run.stFA_HEAD.BBStype = 0;
        } else if (StartsNoCase(a, "WC")) {
            run.mode |= kModeWC;
            run.stFA_HEAD.BBStype = kWildCatBBS;
        } else if (StartsNoCase(a, "UTF8")) {
            run.opt.utf8 = true;
        } else if (StartsNoCase(a, "CHECK")) {
            // Nine characters is the least that leaves a directory after the "=": DRIVE:c=/tmp has
            // its letter at index 6 and its directory from index 8, and is stored under C.
            run.opt.check = true;
        } else if (StartsNoCase(a, "DRIVE:") && a.size() >= 9 && a[7] == '=') {
            char d = a[6];
            if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
            if (d >= 'A' && d <= 'Z') run.opt.drives[d] = std::string(a.substr(8));
        }
        // Anything else is ignored.
    }
}

// Writes the banner to the console and the information block to the text, so fpOutput must be set
// before the call.
void output_info(Run& run) {
    char line[128];
    std::snprintf(line, sizeof line, "%s %u.%02u build %02u, subbuild %02u.", " TOVANIK V", kVersionMajor,
                  kVersionMinor, kBuild, kSubBuild);
    run.out << line << "\n"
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
    // The low byte holds the major version and the next byte the minor one: 0x0A05 prints as 5.10.
    std::snprintf(line, sizeof line, "%s=%u.%02u build %02u", "Kaldur version", run.stAF_CFG.KALDURversion & 0xFFu,
                  (run.stAF_CFG.KALDURversion >> 8) & 0xFFu, run.stAF_CFG.KALDURbuild);
    out.line(line);
    unsigned type = run.stFA_HEAD.BBStype;
    // The bound keeps a type read from a file from indexing past the names.
    PutKey(out, "BBS type", type <= 28 ? BBS_types[type] : "Unknown");
    out.endLine();
}

// Positions the reader on the first line after the title. 0 when found.
int SearchForKeys(Run& run, const char* titleLine) {
    LineReader& in = *run.fpInput;
    // Section readers stop on the line that opens the next section, so sections in search order
    // need no seek. Both ways leave the reader on the line after the title, since seekTitle also
    // calls GetLine. At the end of the text szKey is a bare "[", which matches no full title and
    // sends the search to the index.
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

// Writes the whole text to a new file and replaces the old one only after a clean close, so a
// failed export leaves the earlier text in place.
int Export(Run& run) {
    std::int32_t mask = run.ExportBitMask < 0 ? 4095 : run.ExportBitMask;
    // Keeps bits 0 to 11, so that the group number below stays within 0 to 11.
    mask &= 0xFFF;
    NewText text(run);
    auto file = text.create();
    if (!file) return kExitCannotCreate;
    TextOut out(std::move(file), run.opt.utf8);
    run.fpOutput = &out;
    output_info(run);
    // The mask shifts right as the group number rises: a mask of 5 writes groups 0 and 2, then the
    // loop ends because no bits are left.
    for (int group = 0; mask != 0; mask >>= 1, ++group) {
        if (!(mask & 1)) continue;
        const ExportGroup& g = export_strings[group];
        out.line(std::string(";[") + g.title + "]");
        for (int i = 0; i < g.count; ++i) {
            // Cleared so that a message from this writer does not carry the section name of the
            // one before.
            run.section.clear();
            g.writers[i](run);
        }
    }
    run.section.clear();
    // Closed by hand, not left to the destructor, because the result decides whether the old text
    // may be replaced.
    bool whole = out.close();
    run.fpOutput = nullptr;
    if (!whole) {
        run.err << "tovanik: cannot write " << run.FileNameString << " whole" << run.reason()
                << "; the old text is left as it was\n";
        return kExitCannotCreate;
    }
    // A successful replacement still returns the run's status, so errors reported by the writers
    // reach the exit code.
    return text.replace() ? run.status : kExitCannotCreate;
}

// Goes through import_searches in the table's order, whatever order the text has its sections in.
// Readers leave their results in the run, and new files wait in the pending list for CleanUp;
// nothing is put in place here.
int Import(Run& run) {
    auto file = run.fs.open(run.FileNameString, OpenMode::Read);
    if (!file) {
        run.err << "tovanik: cannot open " << run.FileNameString << run.reason() << "\n";
        return kExitCannotOpen;
    }
    LineReader in(*file, run.opt.utf8);
    run.fpInput = &in;
    bool badLine = false;
    in.onBadEncoding = [&](long line) {
        badLine = true;
        run.errorAt(line, "not valid UTF-8, or a character that code page 437 cannot hold; line not read");
    };
    // Must come before the searches: it builds the index that seekTitle and repeatedAt use, then
    // rewinds the file.
    if (!in.indexTitles()) {
        run.err << "tovanik: cannot read " << run.FileNameString << run.reason() << "; nothing imported\n";
        run.fpInput = nullptr;
        return kExitCannotOpen;
    }
    char title[64];
    for (const ImportSearch& s : import_searches) {
        TitleLine(s.title, s.form, title);
        // Drops the first and last characters: "[ABC]" has length 5, so 3 characters from index 1
        // give ABC.
        run.section.assign(title + 1, std::strlen(title) - 2);
        // Reset before the search, not after it, because finding the title already reads the
        // section's first line, which may itself be undecodable.
        badLine = false;
        if (SearchForKeys(run, title) != 0) continue;
        if (long again = in.repeatedAt(title))
            run.warnAt(again, std::string("the title ") + title + " is repeated here; only its first section is read");
        // Marks where this section's pending files begin, so that a bad line discards those and
        // leaves the ones of earlier sections.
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
        // A failed read looks to a section reader like the end of the text, so it has to be asked
        // for separately.
        if (in.readError()) break;
    }
    run.section.clear();
    run.fpInput = nullptr;
    // The section being read may have been cut short, so the pending files of all sections are
    // dropped, not just the last one's.
    if (in.readError()) {
        run.err << "tovanik: cannot read " << run.FileNameString << run.reason() << "; nothing imported\n";
        DiscardPending(run, 0);
        return kExitCannotOpen;
    }
    return run.status;
}

// Takes the directory lock, loads SETUP.FIX, reads the arguments, runs one mode and then commits.
// Each step relies on the ones before it, and an early return skips the commit.
int TovanikMain(int argc, const char* const* argv, FileSystem& fs, std::ostream& out, std::ostream& err) {
    Run run(fs, out, err);
    run.mode = 0;
    // Checked before anything is opened, because an export to such a name would replace one of the
    // configuration files.
    if (argc >= 2 && IsKaldurFileName(argv[1])) {
        err << "tovanik: the text cannot be named " << argv[1] << ", the name of one of Kaldur's files\n";
        return kExitNoMode;
    }
    std::unique_ptr<Lock> lock;  // held to the end of the run
    // Taken before SETUP.FIX is read, so that the record is loaded under the lock that also covers
    // the commit.
    if (int code = EnterDirectory(run, lock)) return code;
    {
        std::string setup = run.kaldurFile("SETUP.FIX");
        auto f = fs.open(setup, OpenMode::Read);
        if (!f) {
            err << "tovanik: cannot open SETUP.FIX in the current directory" << run.reason() << "\n";
            return kExitCannotOpen;
        }
        long n = f->read(&run.stAF_CFG, sizeof run.stAF_CFG);
        f->close();
        if (n < 0) {
            err << "tovanik: cannot read SETUP.FIX" << run.reason() << "\n";
            return kExitCannotOpen;
        }
        // A shorter file leaves the rest of the record zero.
        run.loadedCfg = run.stAF_CFG;
    }
    // Tested only after SETUP.FIX has loaded, so without that file even a bare call ends with the
    // cannot-open code and no usage text.
    if (argc < 2) {
        Usage(err);
        return kExitNoMode;
    }
    run.FileNameString = argv[1];
    ReadArguments(run, argc, argv);
    // Must follow ReadArguments, which may already have set the type; the header is then not
    // loaded. The area count comes after both.
    if (run.stFA_HEAD.BBStype == 0) LoadFileAreaHeader(run);
    run.iTotalFileAreas = total_areas(run);

    if (run.opt.check && !(run.mode & kModeImport)) {  // CHECK goes with IMPORT only
        Usage(err);
        return kExitNoMode;
    }
    // A dry run writes its new files in a private scratch directory outside
    // the Kaldur directory, removed at the end.
    std::unique_ptr<ScratchDir> scratch;
    // The scratch directory gets the temporary name of every commit target, the same names that
    // newFile builds under scratchDir. Its owner is declared outside this block so that it lasts
    // through CleanUp.
    if (run.opt.check && (run.mode & kModeImport)) {
        std::vector<std::string> names;
        for (const std::string& t : CommitTargets()) names.push_back(TempName(t));
        scratch = std::make_unique<ScratchDir>(names);
        if (scratch->path().empty()) {
            err << "tovanik: cannot make a scratch directory for the dry run\n";
            return kExitCannotOpen;
        }
        run.scratchDir = scratch->path();
    }

    int result;
    switch (run.mode) {
    case kModeExport:
    case kModeExport | kModeWC: result = Export(run); break;
    case kModeImport:
    case kModeImport | kModeWC: result = Import(run); break;
    // Reached with neither mode or with both: IMPORT and EXPORT on one command line set both bits,
    // which matches no case.
    default:
        Usage(err);
        return kExitNoMode;
    }
    if (result == kExitCannotOpen && (run.mode & kModeImport)) return result;  // nothing to commit
    int commit = CleanUp(run);
    // Only a result of 0 is changed, so a more specific code such as the one for a text that
    // cannot be written survives a rejected commit.
    if (result == kExitOk && (commit != 0 || run.status != kExitOk)) result = kExitRejected;
    return result;
}
