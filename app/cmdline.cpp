/*
 * Turns the arguments into a CommandLine and prints the usage and version texts. ParseCommandLine
 * walks the words from back to front; WordOf looks up each one in a table, ReadExportMask and
 * ReadDrive read the values that need parsing, and the position of each word found is noted. Only
 * after that walk are the words checked against each other, so a word that cannot be read is
 * reported before a missing mode or a clash. The Word values index the tables of names and
 * accepted words, and must stay in step with them. A group's place in ExportGroups() is its mask
 * bit, both when a mask is read and when the usage lists the groups.
 */
#include "app/cmdline.h"

#include <climits>
#include <cstdio>
#include <string_view>

#include "context/run.h"
#include "sections/registry.h"
#include "text/line_reader.h"
#include "text/support.h"

namespace {

// A number as the import reads it, written whole: blanks, a sign, digits.
bool IsNumber(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // Nothing is left after the blanks and the sign, so "", "  " and "+" are no numbers.
    if (i == t.size()) return false;
    // Blanks count only in front: "4 " fails here, as does "1+2", which ReadExportMask then splits
    // into terms.
    for (; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

std::int32_t MaskOf(long long n) {
    // Any negative number, not only -1, stands for all the groups.
    if (n < 0) return AllGroupsMask();
    // Held at the largest 32-bit value, since the cast alone would drop the high bits: 4294967296
    // would become 0.
    return static_cast<std::int32_t>(n > INT32_MAX ? INT32_MAX : n);
}

// Reads the X=DIR part of a DRIVE: word. The letter is stored in upper case, and a second entry
// for a letter replaces the first; as the caller goes from back to front, DRIVE:C=a DRIVE:c=b
// leaves C at a.
bool ReadDrive(std::string_view rest, CommandLine& cl) {
    // Three characters are the least that hold a letter, "=" and a directory, so "C=" is refused.
    // The size is tested first because rest[1] must exist.
    if (rest.size() < 3 || rest[1] != '=') return false;
    char d = rest[0];
    if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
    if (d < 'A' || d > 'Z') return false;
    cl.drives[d] = std::string(rest.substr(2));
    return true;
}

}  // namespace

// Tries the empty text, then a whole number, then terms joined by "+". The mask is written only on
// success, so after false it still holds what the caller had.
bool ReadExportMask(std::string_view text, std::int32_t& mask) {
    if (text.empty()) {
        mask = 0;  // a bare EXPORT: writes the information block alone
        return true;
    }
    // Must come before the splitting: in "+4" the plus is a sign, and splitting there would leave
    // an empty first term.
    if (IsNumber(text)) {
        mask = MaskOf(ReadNumber(text));
        return true;
    }
    std::int32_t m = 0;
    // The bound is <= so that a trailing "+" still gives a last, empty term to be checked: in "1+"
    // start becomes 2, the size of the text, and the loop runs once more instead of accepting the
    // mask.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t plus = text.find('+', start);
        std::string_view term = text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
        bool known = false;
        if (!term.empty() && IsNumber(term)) {
            // Terms are joined by OR, not added: "1+2" gives 3, but "4+4" gives 4, so naming a
            // group twice does no harm.
            m |= MaskOf(ReadNumber(term));
            known = true;
        }
        const std::vector<ExportGroup>& groups = ExportGroups();
        for (std::size_t bit = 0; bit < groups.size() && !known; ++bit)
            if (equalsNoCase(term, groups[bit].name)) {
                m |= 1 << bit;
                known = true;
            }
        if (!known) return false;
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    mask = m;
    return true;
}

namespace {

// The words after the text's name. Each is compared whole, in any letter
// case; EXPORT:, DRIVE: and DIR: carry a value after their colon.
enum Word : int { kExport, kImport, kRestore, kWc, kUtf8, kCheck, kVerbose, kStrict, kDrive, kDir, kForce, kWords };

// A row's place in kWordRules is its Word value, so a new word needs its enumerator, its row here
// and its column in kAccepts at the same position.
struct WordRule {
    const char* name;    // as compared, without the colon of a word with a value
    bool takesValue;
    const char* goesWith;  // the modes that accept it, for the message that refuses it elsewhere
};
// goesWith may be null only where the message is never built: the three mode words clash earlier,
// and DIR is accepted in every mode. A null in any other row would be added to a std::string,
// which is undefined.
constexpr WordRule kWordRules[kWords] = {
    {"EXPORT", true, nullptr},  {"IMPORT", false, nullptr},          {"RESTORE", false, nullptr},
    {"WC", false, "EXPORT: or IMPORT"}, {"UTF8", false, "EXPORT: or IMPORT"}, {"CHECK", false, "IMPORT or RESTORE"},
    {"VERBOSE", false, "IMPORT only"},  {"STRICT", false, "IMPORT only"},    {"DRIVE", true, "IMPORT only"},
    {"DIR", true, nullptr},     {"FORCE", false, "IMPORT only"},
};

// The words each mode accepts besides its own.
constexpr bool kAccepts[3][kWords] = {
    //            EXP    IMP    RES    WC     UTF8   CHECK  VERB   STRICT DRIVE  DIR    FORCE
    /* EXPORT */ {true, false, false, true, true, false, false, false, false, true, false},
    /* IMPORT */ {false, true, false, true, true, true, true, true, true, true, true},
    /* RESTORE */ {false, false, true, false, false, true, false, false, false, true, false},
};

// Which word an argument is, and where its value starts; kWords when none.
Word WordOf(std::string_view arg, std::string_view& value) {
    // Only the first colon divides, so DIR:C:\KALDUR has the value C:\KALDUR.
    const std::size_t colon = arg.find(':');
    const std::string_view head = arg.substr(0, colon);
    for (int w = 0; w < kWords; ++w) {
        const WordRule& r = kWordRules[w];
        // The colon must be there exactly when the word takes a value, so neither EXPORT without
        // one nor IMPORT: with one is recognised.
        if (r.takesValue != (colon != std::string_view::npos) || !equalsNoCase(head, r.name)) continue;
        value = r.takesValue ? arg.substr(colon + 1) : std::string_view();
        return static_cast<Word>(w);
    }
    return kWords;
}

}  // namespace

// Returns at the first failure with action set to Error, and the other fields may then be partly
// filled, so a caller must look at action before using them.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine cl;
    // --help and --version count wherever they stand.
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            cl.action = CommandLine::Action::Help;
            return cl;
        }
        if (a == "--version") {
            cl.action = CommandLine::Action::Version;
            return cl;
        }
    }
    auto fail = [&](std::string why) {
        cl.action = CommandLine::Action::Error;
        cl.error = std::move(why);
        return cl;
    };
    if (argc < 2) return fail("no text file and no mode given");
    cl.textName = argv[1];
    // Each word as it was typed and where, the one nearest the front where
    // it is repeated; position 0 where it is absent.
    struct Given {
        // Words are looked for from argv[2] on, and a leading RESTORE counts as 1, which leaves 0
        // free to mean absent.
        int at = 0;
        std::string_view typed;
    } given[kWords];
    auto quoted = [](std::string_view w) { return "\"" + std::string(w) + "\""; };
    // From the last word back to the second, so that where two set the same
    // thing the one nearer the front wins.
    for (int i = argc - 1; i >= 2; --i) {
        const std::string_view a = argv[i];
        std::string_view value;
        const Word w = WordOf(a, value);
        switch (w) {
        case kExport:
            cl.mode |= kModeExport;
            // Each EXPORT: word is read, so an unreadable mask is refused even where one nearer
            // the front would have replaced it.
            if (!ReadExportMask(value, cl.exportMask))
                return fail(quoted(a) + ": the mask is neither a number nor group names joined by \"+\"");
            break;
        case kImport:
            cl.mode |= kModeImport;
            // Undoes a WC that stands behind IMPORT, already handled in this backward walk:
            // "IMPORT WC" ends with 0, "WC IMPORT" with kWildCatBBS. The kModeWC bit stays set
            // either way.
            cl.bbsType = 0;
            break;
        case kWc:
            cl.mode |= kModeWC;
            cl.bbsType = kWildCatBBS;
            break;
        case kRestore: cl.restore = true; break;
        case kUtf8: cl.utf8 = true; break;
        case kCheck: cl.check = true; break;
        case kVerbose: cl.verbose = true; break;
        case kStrict: cl.strict = true; break;
        case kForce: cl.force = true; break;
        case kDrive:
            if (!ReadDrive(value, cl)) return fail(quoted(a) + ": give a drive as DRIVE:X=DIR");
            break;
        case kDir:
            if (value.empty()) return fail(quoted(a) + ": give the Kaldur directory as DIR:path");
            cl.kaldurDir = std::string(value);
            break;
        case kWords:
            if (equalsNoCase(a, "EXPORT"))
                return fail(quoted(a) + ": not a word tovanik knows; EXPORT:-1 exports every group "
                                        "(EXPORT:mask for some of them)");
            return fail(quoted(a) + ": not a word tovanik knows");
        }
        // kWords has returned above, so w is a valid index. Overwriting on each repeat leaves the
        // position nearest the front.
        given[w] = {i, a};
    }
    // A first argument RESTORE is the word itself where no EXPORT: or
    // IMPORT makes it the text's name.
    if (equalsNoCase(cl.textName, "RESTORE") && !given[kExport].at && !given[kImport].at) {
        cl.restore = true;
        // Position 1 lets a clash quote it: "RESTORE WC" names RESTORE first, then WC. A RESTORE
        // found further on keeps its own position.
        if (!given[kRestore].at) given[kRestore] = {1, argv[1]};
        cl.textName.clear();
    }
    // Two words that no one mode accepts together are named in the order
    // they were given.
    auto clash = [&](Word a, Word b, const std::string& why) {
        // Puts the word typed first in front, whatever order the caller passes them in.
        if (given[a].at > given[b].at) std::swap(a, b);
        return fail(quoted(given[a].typed) + " and " + quoted(given[b].typed) + " do not go together: " + why);
    };
    int mode = -1;
    for (Word m : {kExport, kImport, kRestore}) {
        if (!given[m].at) continue;
        if (mode >= 0) return clash(static_cast<Word>(mode), m, "a run does one of EXPORT:, IMPORT and RESTORE");
        // The first three Word values double as the row numbers of kAccepts, so this can index the
        // table below.
        mode = m;
    }
    if (mode < 0) return fail("no mode given: add EXPORT:mask, IMPORT or RESTORE");
    // The mode's own word is tested too and passes, since each row accepts its own mode. For
    // EXPORT:1 with CHECK, the reason reads "CHECK goes with IMPORT or RESTORE".
    for (int w = 0; w < kWords; ++w)
        if (given[w].at && !kAccepts[mode][w])
            return clash(static_cast<Word>(mode), static_cast<Word>(w),
                         std::string(kWordRules[w].name) + (kWordRules[w].takesValue ? ":" : "") + " goes with " +
                             kWordRules[w].goesWith);
    return cl;
}

void Usage(std::ostream& os) {
    os << "usage: tovanik TEXTFILE EXPORT:mask [WC] [UTF8] [DIR:KALDURDIR]\n"
          "       tovanik TEXTFILE IMPORT [WC] [UTF8] [CHECK] [VERBOSE] [STRICT] [FORCE]\n"
          "                       [DRIVE:X=DIR ...] [DIR:KALDURDIR]\n"
          "       tovanik [TEXTFILE] RESTORE [CHECK] [DIR:KALDURDIR]\n"
          "       tovanik --help | -h | --version\n"
          "\n"
          "Words after the text file's name may come in any order and letter case;\n"
          "each is compared whole.\n"
          "TEXTFILE - is standard output on export (the banner goes to standard error)\n"
          "and standard input on import.\n"
          "  EXPORT:mask  write the text from the Kaldur files; the mask adds up the\n"
          "               groups to write (-1: all of them), by number or by name,\n"
          "               names and numbers joined by \"+\" (EXPORT:SETUP+FAREAS):\n";
    const std::vector<ExportGroup>& groups = ExportGroups();
    for (std::size_t bit = 0; bit < groups.size(); ++bit) {
        char line[96];
        // The number shown is the bit ReadExportMask sets for that name. A title too long for the
        // buffer would be cut together with its newline, and the next row would run on behind it.
        std::snprintf(line, sizeof line, "               %5d  %-9s %s\n", 1 << bit, groups[bit].name,
                      groups[bit].title);
        os << line;
    }
    os << "  IMPORT       rewrite every Kaldur file whose sections the text holds,\n"
          "               keeping the replaced file as a backup (.BIX, .BDX)\n"
          "  RESTORE      exchange every Kaldur file that has a backup with it, all or\n"
          "               none (a second RESTORE undoes the first); reads no text\n"
          "  WC           the BBS is WildCat!: file areas come from FILEAREA.DAT\n"
          "  UTF8         the text is UTF-8 instead of code page 437\n"
          "  CHECK        with IMPORT or RESTORE: list what it would change, change nothing\n"
          "  VERBOSE      with IMPORT: list the changes, then make them\n"
          "  STRICT       with IMPORT: every warning rejects the file it concerns\n"
          "               (exit code 4; that file is left unchanged)\n"
          "  FORCE        with IMPORT: replace a Kaldur file that changed after the\n"
          "               export of the text all the same (without it, such a file\n"
          "               is left unchanged, exit code 4)\n"
          "  DRIVE:X=DIR  test stored paths on drive X: under the directory DIR\n"
          "  DIR:path     the Kaldur directory (default: the current directory);\n"
          "               TEXTFILE stays relative to the current directory\n"
          "\n"
          "Exit codes: 0 done; 1 SETUP.FIX or the Kaldur directory cannot be read, an\n"
          "interrupted run can be neither finished nor undone, a dry run has no scratch\n"
          "directory, or on import the text cannot be read; 2 the text cannot be written\n"
          "on export; 3 no mode, a word not understood or two words that do not go\n"
          "together on the command line, or a text named like a Kaldur file; 4 something\n"
          "was rejected or a file could not be replaced (see the messages); 5 another\n"
          "run holds the Kaldur directory (TOVANIK.LCK), nothing done.\n";
}

void PrintVersion(std::ostream& os) {
    char line[96];
    // Padding to two digits gives "5.10 build 03, subbuild 01" for the present constants; a minor
    // version of 1 would show as 5.01.
    std::snprintf(line, sizeof line, "tovanik %u.%02u build %02u, subbuild %02u\n", kVersionMajor, kVersionMinor,
                  kBuild, kSubBuild);
    os << line;
}
