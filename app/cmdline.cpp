#include "app/cmdline.h"

#include <climits>
#include <cstdio>
#include <string_view>

#include "app/dispatch.h"
#include "context/run.h"
#include "text/line_reader.h"
#include "text/support.h"

namespace {

// The name of each export group, by bit: the database it writes, SETUP for
// the main configuration, REQPROC for the request processor and FILEAREA
// for the listing of the BBS file areas.
const char* const kGroupNames[12] = {"SETUP",   "AREAS",    "FAREAS",   "HATCH",   "MGICFILE", "GRPFILE",
                                     "REPORTS", "NEWFILES", "ALLFILES", "REQPROC", "NODEFILE", "FILEAREA"};

bool StartsNoCase(std::string_view arg, std::string_view word) {
    return arg.size() >= word.size() && equalsNoCase(arg.substr(0, word.size()), word);
}

// A number as the import reads it, written whole: blanks, a sign, digits.
bool IsNumber(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i == t.size()) return false;
    for (; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

std::int32_t MaskOf(long long n) {
    if (n < 0) return 4095;
    return static_cast<std::int32_t>(n > INT32_MAX ? INT32_MAX : n);
}

bool ReadDrive(std::string_view rest, CommandLine& cl) {
    if (rest.size() < 3 || rest[1] != '=') return false;
    char d = rest[0];
    if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
    if (d < 'A' || d > 'Z') return false;
    cl.drives[d] = std::string(rest.substr(2));
    return true;
}

}  // namespace

bool ReadExportMask(std::string_view text, std::int32_t& mask) {
    if (text.empty()) {
        mask = 0;  // a bare EXPORT: writes the information block alone
        return true;
    }
    if (IsNumber(text)) {
        mask = MaskOf(ReadNumber(text));
        return true;
    }
    std::int32_t m = 0;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t plus = text.find('+', start);
        std::string_view term = text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
        bool known = false;
        if (!term.empty() && IsNumber(term)) {
            m |= MaskOf(ReadNumber(term));
            known = true;
        }
        for (int bit = 0; bit < 12 && !known; ++bit)
            if (equalsNoCase(term, kGroupNames[bit])) {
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
    if (argc < 2) return cl;  // no text file, no mode
    cl.textName = argv[1];
    auto fail = [&](std::string why) {
        cl.action = CommandLine::Action::Error;
        cl.error = std::move(why);
        return cl;
    };
    // From the last word back to the second, so that where two set the same
    // thing the one nearer the front wins.
    for (int i = argc - 1; i >= 2; --i) {
        std::string_view a = argv[i];
        const std::string word = "\"" + std::string(a) + "\"";
        if (StartsNoCase(a, "EXPORT:")) {
            cl.mode |= kModeExport;
            if (!ReadExportMask(a.substr(7), cl.exportMask))
                return fail(word + ": the mask is neither a number nor group names joined by \"+\"");
        } else if (StartsNoCase(a, "IMPORT")) {
            cl.mode |= kModeImport;
            cl.bbsType = 0;
        } else if (StartsNoCase(a, "WC")) {
            cl.mode |= kModeWC;
            cl.bbsType = kWildCatBBS;
        } else if (StartsNoCase(a, "RESTORE")) {
            cl.restore = true;
        } else if (StartsNoCase(a, "UTF8")) {
            cl.utf8 = true;
        } else if (StartsNoCase(a, "CHECK")) {
            cl.check = true;
        } else if (StartsNoCase(a, "VERBOSE")) {
            cl.verbose = true;
        } else if (StartsNoCase(a, "STRICT")) {
            cl.strict = true;
        } else if (StartsNoCase(a, "DRIVE:")) {
            if (!ReadDrive(a.substr(6), cl)) return fail(word + ": give a drive as DRIVE:X=DIR");
        } else if (StartsNoCase(a, "DIR:")) {
            if (a.size() == 4) return fail(word + ": give the Kaldur directory as DIR:path");
            cl.kaldurDir = std::string(a.substr(4));
        } else {
            return fail(word + ": not a word tovanik knows");
        }
    }
    if (equalsNoCase(cl.textName, "RESTORE") && !(cl.mode & (kModeExport | kModeImport))) {
        cl.restore = true;
        cl.textName.clear();
    }
    return cl;
}

void Usage(std::ostream& os) {
    os << "usage: tovanik TEXTFILE EXPORT:mask [WC] [UTF8] [DIR:KALDURDIR]\n"
          "       tovanik TEXTFILE IMPORT [WC] [UTF8] [CHECK] [VERBOSE] [STRICT]\n"
          "                       [DRIVE:X=DIR ...] [DIR:KALDURDIR]\n"
          "       tovanik [TEXTFILE] RESTORE [CHECK] [DIR:KALDURDIR]\n"
          "       tovanik --help | -h | --version\n"
          "\n"
          "Words after the text file's name may come in any order and letter case.\n"
          "TEXTFILE - is standard output on export (the banner goes to standard error)\n"
          "and standard input on import.\n"
          "  EXPORT:mask  write the text from the Kaldur files; the mask adds up the\n"
          "               groups to write (-1: all of them), by number or by name,\n"
          "               names and numbers joined by \"+\" (EXPORT:SETUP+FAREAS):\n";
    for (int bit = 0; bit < 12; ++bit) {
        char line[96];
        std::snprintf(line, sizeof line, "               %5d  %-9s %s\n", 1 << bit, kGroupNames[bit],
                      export_strings[bit].title);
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
          "  DRIVE:X=DIR  test stored paths on drive X: under the directory DIR\n"
          "  DIR:path     the Kaldur directory (default: the current directory);\n"
          "               TEXTFILE stays relative to the current directory\n"
          "\n"
          "Exit codes: 0 done; 1 SETUP.FIX, or the text on import, cannot be read;\n"
          "2 the text cannot be written on export; 3 no valid mode, or a word not\n"
          "understood, on the command line; 4 something was rejected or a file could\n"
          "not be replaced (see the messages).\n";
}

void PrintVersion(std::ostream& os) {
    char line[96];
    std::snprintf(line, sizeof line, "tovanik %u.%02u build %02u, subbuild %02u\n", kVersionMajor, kVersionMinor,
                  kBuild, kSubBuild);
    os << line;
}
