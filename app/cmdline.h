// The command line: the text file's name, then DOS-style words in any order
// and letter case, each compared whole (EXPORT:, DRIVE: and DIR: up to their
// colon). A word not understood, or two words that no one mode accepts
// together, are refused with the word or words named.
//
//   tovanik TEXTFILE EXPORT:mask | IMPORT [WC] [UTF8] [CHECK] [VERBOSE]
//           [STRICT] [FORCE] [DRIVE:X=DIR ...] [DIR:KALDURDIR]
//   tovanik [TEXTFILE] RESTORE [CHECK] [DIR:KALDURDIR]
//   tovanik --help | -h | --version
//
// RESTORE reads no text: a first argument RESTORE is the word itself when
// no EXPORT: or IMPORT follows (a text of that name can still be exported),
// and a text name before it is ignored, so that a batch file may say
// "tovanik KALDUR.INI RESTORE" after "tovanik KALDUR.INI IMPORT".
//
// Parsing touches no file, so that --help, --version and a usage error work
// anywhere, before SETUP.FIX is looked for.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

// The program's own version, written in the banner, the information block
// and by --version.
inline constexpr unsigned kVersionMajor = 5, kVersionMinor = 10, kBuild = 3, kSubBuild = 1;

struct CommandLine {
    enum class Action {
        Run,      // one mode to run, with only words it accepts
        Help,     // --help or -h: the usage on standard output, exit 0
        Version,  // --version: the version on standard output, exit 0
        Error,    // no mode, a word not understood, or words that do not go together: `error` says which, exit 3
    };
    Action action = Action::Run;
    std::string error;

    std::string textName;        // the first argument; "-" is standard input or output
    std::int16_t mode = 0;       // kModeExport, kModeImport, kModeWC bits
    std::int32_t exportMask = 0; // as the EXPORT: word gave it; negative words give 4095
    std::uint8_t bbsType = 0;    // 28 when WC nearer the front than IMPORT forced WildCat!
    bool restore = false;        // RESTORE: the backups back in place
    bool utf8 = false;
    bool check = false;
    bool force = false;          // FORCE: the text over changes made after its export
    bool verbose = false;
    bool strict = false;
    std::map<char, std::string> drives;  // DRIVE:X=DIR, upper-case letters
    std::string kaldurDir;               // DIR:path; empty for the current directory
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// The export mask an EXPORT: word's rest stands for: a number as the import
// reads numbers ("-1", "4095", "" for 0), or group names and numbers joined
// by "+" ("SETUP+FAREAS+4"). False when it is neither.
bool ReadExportMask(std::string_view text, std::int32_t& mask);

void Usage(std::ostream& os);
void PrintVersion(std::ostream& os);
