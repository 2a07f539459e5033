// The run context: everything one run of the program knows, in one place:
// what it is told (RunSettings), what it changes (RunChanges) and what it
// reports (RunReport), with the file system and the streams it works on.
//
// The members keep Kaldur's own names (stAF_CFG, SetupChanged, ...). The
// context also carries the user-facing outcome: every rejection or failure
// is reported here, on standard error, naming the text file, the line, the
// section and what was wrong, and raises the exit status to 4.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "context/text_position.h"
#include "platform/fs.h"
#include "formats/kaldurcfg.h"

class TextOut;
class LineReader;

// The text the run is reading: the reader, and the same reader as a
// position in the text for the messages. Assigned a reader where its type
// is whole, so that the two always name the same one.
class TextInput {
public:
    TextInput() = default;
    TextInput(std::nullptr_t) {}
    template <class Reader>
    TextInput& operator=(Reader* reader) {
        reader_ = reader;
        position_ = reader;
        return *this;
    }
    TextInput& operator=(std::nullptr_t) {
        reader_ = nullptr;
        position_ = nullptr;
        return *this;
    }
    operator LineReader*() const { return reader_; }
    LineReader* operator->() const { return reader_; }
    LineReader& operator*() const { return *reader_; }
    // The current line, 0 while no text is read.
    long lineNo() const { return position_ ? position_->lineNo() : 0; }

private:
    LineReader* reader_ = nullptr;
    const TextPosition* position_ = nullptr;
};

// Run modes from the command line.
enum : std::int16_t { kModeExport = 1, kModeImport = 2, kModeWC = 4 };

// Exit codes.
enum : int {
    kExitOk = 0,
    kExitCannotOpen = 1,    // SETUP.FIX, or the text on import
    kExitCannotCreate = 2,  // the text on export
    kExitNoMode = 3,
    kExitRejected = 4,      // a section was rejected or the commit failed
    kExitBusy = 5,          // another run holds the Kaldur directory's lock
};

// A database whose new record and index files this run's reader wrote,
// waiting for the commit.
struct PendingDb {
    std::string base;          // "FAREAS"
    std::string newFix;        // X.TMP as it stands on disk
    std::string newIdx;        // X.TDX
    bool usesAka = false;        // resolved "Use aka" against the address table
    bool usesNumSystems = false; // record size or export systems from "Number of systems"
    long long recordsBefore = -1; // for the dry run report
    long long recordsAfter = 0;
    // The new files would equal the old ones, so none was made: newFix and
    // newIdx do not exist.
    bool same = false;
};

// What an export noted of a Kaldur file it read, in its "Exported" line:
// the name in upper case ("FAREAS.FIX"), its size and CRC-32.
struct ExportedFile {
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    bool operator==(const ExportedFile&) const = default;
};

struct Run;

// Bytes held in pieces of about a megabyte, in order: growing them never
// copies what is held already, so a large base costs its size alone.
struct PiecedBytes {
    static constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::vector<std::string> pieces;
    void append(const char* p, std::size_t n) {
        if (pieces.empty() || pieces.back().size() + n > kPiece) {
            pieces.emplace_back();
            pieces.back().reserve(std::max(kPiece, n));
        }
        pieces.back().append(p, n);
    }
};

// What an import merges a Kaldur unit (SETUP.FIX, or a database's pair)
// against: where its files changed since the export and the export's base
// of them is kept, that base, and the files' marks as they are now.
struct MergeBase {
    bool merge = false;
    std::string base;
    std::vector<ExportedFile> now;
};

struct Options {
    bool utf8 = false;         // the text is UTF-8, not code page 437
    bool check = false;        // dry run: report, change nothing
    bool verbose = false;      // import: list the changes before making them
    bool strict = false;       // import: every warning rejects the file it concerns
    bool force = false;        // import: the text over changes made to a file after its export
    std::map<char, std::string> drives;  // DRIVE:X=DIR mappings, upper-case letters
};

// The new file written beside a Kaldur file: SETUP.FIX gives SETUP.TMP,
// FAREAS.IDX gives FAREAS.TDX (in the name's letter case).
std::string TempName(const std::string& name);

// What kind of message `what` is: the message with its values removed -
// the key it starts with (up to the first ": "), whatever stands in double
// quotes or square brackets, and every word holding anything but small
// letters and punctuation (a number, a name, a path) - so that messages
// that differ only in what they are about are of one kind.
std::string MessageKind(std::string_view what);

// How tests ask a run to read the text, to compare the ways of reading,
// and what the run tells them of how it read. A run of the program keeps
// its own, as it stands here.
struct ReadingSeam {
    // An import reads the text once, in its own order, where that reads the
    // same as the fixed order.
    bool inTextOrder = true;
    // The threads that parse pieces of a large section (0: none); -1 leaves
    // it to the host.
    int pieceThreads = -1;
    long readAgain = 0;   // imports that read the text again in the fixed order
    long piecesKept = 0;  // pieces whose records were parsed on another thread and kept
};

struct Run;
// Warns when SETUP.FIX, of `size` bytes, is not one whole main
// configuration record (size -1: not known).
void ReportSetupSize(Run& run, long long size);

// What a run is told before it starts: the command line's choices and the
// place of the files.
struct RunSettings {
    std::int16_t mode = 0;
    std::int32_t ExportBitMask = 0;
    std::string FileNameString;  // the text
    Options opt;
    // The Kaldur directory (DIR:path); empty for the current directory. The
    // text's name stays relative to the current directory.
    std::string kaldurDir;
    // The record and index files a database writer reads instead of the
    // Kaldur files, by database name ("FAREAS"): the listing of changes
    // exports the new files X.TMP / X.TDX through the same writers.
    std::map<std::string, std::pair<std::string, std::string>> dbFiles;
    std::string scratchDir;
    // LC_ALL, else LC_CTYPE, else LANG (the first that is set and not empty)
    // names UTF-8 ("UTF-8" or "utf8", in any letter case).
    bool localeIsUtf8 = LocaleIsUtf8();
    static bool LocaleIsUtf8();
};

// What a run changes as it goes: the records it reads and writes, the text
// it stands in, the new files waiting for the commit.
struct RunChanges {
    KALDURcfg stAF_CFG{};   // the main configuration record
    KALDURcfg loadedCfg{};  // as loaded from SETUP.FIX, to see what the import changed
    FileAreaHeader stFA_HEAD{};
    std::int32_t iTotalFileAreas = 0;
    bool SetupChanged = false;
    bool BadSetup = false;

    TextOut* fpOutput = nullptr;  // the text, while exporting
    TextInput fpInput;             // the text, while importing

    // The "Exported" lines of the text's information block: the files as
    // its export read them. Empty for a text without them.
    std::vector<ExportedFile> exported;
    // The titles of the sections an import read (ImportSearch::title):
    // what the text gave, as against what the run kept from the files.
    std::vector<const char*> sectionsRead;
    // The information block holds a line beginning "Exported " (well formed
    // or not): the text comes from an export that ends it with its end line.
    bool exportedLines = false;

    std::vector<PendingDb> pending;

    // Export: the base of each database written so far, by its name
    // ("FAREAS"), while the export keeps one (sections/merge_records.h).
    std::map<std::string, PiecedBytes>* baseRecords = nullptr;
    // Import: the base to merge a unit ("SETUP.FIX", "FAREAS") against,
    // where the import merges (app/merge_base.h); unset: it never does.
    std::function<MergeBase(Run& run, const std::string& unit)> mergeBaseOf;
    // Databases whose section this run rejected (their old files stay).
    std::vector<std::string> rejected;

    // Names of the BBS file areas, read once per run from the file area
    // list (sections/filearea_list.h: AreaName).
    bool areaNamesLoaded = false;
    bool areaListOpened = false;
    bool areaListLooked = false;  // opened once to see whether it opens
    // Area n's name is areaNameBytes from areaNameEnd[n - 2] (0 for area
    // 1) to areaNameEnd[n - 1]: one block for every name, as a list may
    // hold hundreds of thousands.
    std::string areaNameBytes;
    std::vector<std::uint32_t> areaNameEnd;
    // The "Filearea=(n) name" CR LF line of every area from 1 up to the
    // highest one an export of a file-area mask has written so far, one
    // after the other (sections/databases/areamask.cpp); the line of area n
    // starts at areaLineAt[n - 1] and ends at areaLineAt[n].
    std::string areaLines;
    std::vector<std::uint32_t> areaLineAt;
    // The highest area a file-area mask of the section being written
    // lists (FileAreaBound).
    std::uint32_t areaBound = 0;
};

// What a run reports: its outcome so far, and what its messages name.
struct RunReport {
    // The worst outcome so far: kExitOk, or kExitRejected.
    int status = kExitOk;

    // The section being written or read, as its title reads ("ARC (DOS)").
    std::string section;
    // The Kaldur file that the messages of the section being read concern
    // ("SETUP.FIX", "FAREAS"), empty for the text as a whole. It groups the
    // messages of an import, and says what a warning rejects under STRICT.
    std::string concerns;
    // Why the last path test failed, when the reason is not plain ("no DRIVE
    // mapping for C:"), to append to the message; empty otherwise.
    std::string pathHint;

    // Messages are written in UTF-8, with control characters escaped, when
    // the text is UTF-8 or the locale's character set is; otherwise they
    // carry the text's code page 437 bytes as they are.
    bool textIsUtf8 = false;  // set when an import finds the text UTF-8
    // A message so far showed a byte of the text that messages in UTF-8
    // show otherwise (a control character, or one above ASCII).
    bool shownAsIs = false;

    // STRICT: the warnings that rejected their file so far (a database
    // reader compares the count before and after its section) ...
    long strictRejections = 0;
    // ... and whether one concerned the text as a whole, which rejects
    // every file of the import.
    bool rejectAll = false;

    // A copy of the run that parses a piece of a section on another thread
    // prints nothing: it counts what it would have reported, and the piece
    // is then read again in order (sections/database.h).
    bool quiet = false;
    long quietReports = 0;
};

// Everything a run knows apart from where it reads and writes: a copy taken
// before a reading of the text can be put back, to read it again another way.
struct RunState : RunSettings, RunChanges, RunReport {
    bool messagesInUtf8() const { return opt.utf8 || textIsUtf8 || localeIsUtf8; }
};

struct Run : RunState {
    Run(FileSystem& fs, std::ostream& out, std::ostream& err) : fs(fs), out(out), err(err) {}

    FileSystem& fs;
    std::ostream& out;  // the export banner, the dry-run report
    std::ostream& err;  // diagnostics
    // How the text is read: the run's own, or a test's.
    ReadingSeam* seam = &ownSeam_;

    // Puts back the state of `saved`, a copy of this run, messages held
    // included.
    void restore(const Run& saved);

    // Name of a Kaldur file as it stands in the directory (any letter case).
    std::string kaldurFile(const std::string& upperName) const {
        return fs.resolve(kaldurDir.empty() ? upperName : kaldurDir + "/" + upperName);
    }
    // Where a Kaldur file stands: its name in any letter case, and where that
    // is a symbolic link, the file it leads to, which the commit replaces so
    // that the link stays.
    std::string kaldurPlace(const std::string& upperName) const { return fs.linkTarget(kaldurFile(upperName)); }
    // The name of one of the program's own files (the lock, the journal) in
    // the Kaldur directory.
    std::string ownFile(const char* name) const { return kaldurDir.empty() ? name : kaldurDir + "/" + name; }
    // Where a reader writes the new file of a Kaldur file (X.FIX gives X.TMP,
    // X.IDX gives X.TDX): beside the file it replaces, so that the rename
    // stays on one file system, or in a scratch directory during a dry run.
    std::string newFile(const std::string& upperTarget) const;
    // ": the system's reason" of the last failed file operation, or nothing.
    std::string reason() const;

    // Diagnostics. `error` rejects (exit status 4), `warn` only informs;
    // under STRICT an import's warning is an error that rejects the file
    // it concerns. The *At forms name a line of the text; the plain forms name the
    // current line of the reader on import, and no line on export.
    void error(std::string_view what);
    void errorAt(long line, std::string_view what);
    void warn(std::string_view what);
    void warnAt(long line, std::string_view what);
    // Information that is neither a warning nor a rejection.
    void noteAt(long line, std::string_view what);
    // A failure outside any section (the commit, a Kaldur file).
    void failure(std::string_view what);

    // Of the messages of one kind (the same message with its values
    // removed, MessageKind) about one file, only the first kMessagesOfAKind
    // are written; the rest are counted, and one line says how many there
    // were: where the hold ends, or else at the end of the run (endMessages).
    static constexpr long kMessagesOfAKind = 100;
    // Writes the count lines of messages left out so far.
    void endMessages();

    // While held, messages are kept and written when the hold ends, grouped
    // by the file they concern (the groups in the order of their first
    // line) and within each group in the order of the text's lines: the
    // import reads the sections in a fixed order, not the text's.
    class HeldMessages {
    public:
        explicit HeldMessages(Run& run) : run_(run) { run_.holding_ = true; }
        ~HeldMessages();
        HeldMessages(const HeldMessages&) = delete;
        HeldMessages& operator=(const HeldMessages&) = delete;

    private:
        Run& run_;
    };

private:
    ReadingSeam ownSeam_;
    enum class Kind { Error, Warning, Note };
    void report(long line, Kind kind, std::string_view what);
    void emit(long line, std::string text);
    struct Held {
        std::string group;
        long line;
        std::string text;
    };
    bool holding_ = false;
    std::vector<Held> held_;
    // The messages of each kind about each file, by file and kind.
    struct OfAKind {
        long shown = 0;
        long shownLine = 0;  // the line of the last one written
        long more = 0;       // left out since the last count line
        long firstLine = 0, lastLine = 0;  // the lines of those left out
        Kind kind = Kind::Warning;
        std::string group, section;
    };
    std::unordered_map<std::string, OfAKind> kinds_;
    // The count lines of the kinds with messages left out, as held messages.
    std::vector<Held> countLines();
    // Appends what a message says of the text, in the messages' character set.
    void appendShown(std::string& out, std::string_view s);
};
