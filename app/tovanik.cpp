// The run: start-up, the command line, the two modes and the exit code.
//
//   tovanik TEXTFILE EXPORT:mask | IMPORT [WC] ...   (app/cmdline.h)
//   tovanik RESTORE
//
// Start-up reads the command line, loads SETUP.FIX and the file area list's header, then one mode
// runs, then the commit (CommitImport) puts rewritten files in place.
#include "app/tovanik.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/check.h"
#include "app/cmdline.h"
#include "store/commit.h"
#include "sections/database.h"
#include "sections/registry.h"
#include "app/fingerprint.h"
#include "app/merge_base.h"
#include "app/repoint.h"
#include "app/text_end.h"
#include "app/text_path.h"
#include "text/line_reader.h"
#include "context/run.h"
#include "text/support.h"
#include "text/text_out.h"
#include "sections/filearea_list.h"

namespace {

void output_info(Run& run, std::int32_t mask, bool textOnStandardOutput) {
    char line[128];
    std::snprintf(line, sizeof line, "%s %u.%02u build %02u, subbuild %02u.", " TOVANIK V", kVersionMajor,
                  kVersionMinor, kBuild, kSubBuild);
    // With the text on standard output the banner goes to standard error.
    (textOnStandardOutput ? run.err : run.out) << line << "\n"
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
    // Noted before any section is read: a file that changes while the
    // export reads it shows as changed to the import, never the reverse.
    WriteExportedLines(run, mask);
    out.endLine();
}

// Positions the reader on the first line after the title. 0 when found.
int SearchForKeys(Run& run, const char* titleLine) {
    LineReader& in = *run.fpInput;
    // The previous reader stopped on it; a repeated title is read at its
    // first occurrence, wherever the reader stands.
    if (in.szKey == titleLine && in.repeatedAt(titleLine) == 0) {
        in.GetLine();
        return 0;
    }
    return in.seekTitle(titleLine) ? 0 : 1;
}

// Title lines that are not searched but name a section all the same: the
// information block and the listing of the BBS file areas ("[File area  12]").
constexpr std::string_view kInfoTitle = "[kaldur.ini info]";

bool IsTitleOfText(std::string_view folded, const std::unordered_map<std::string, int>& searched) {
    if (searched.count(std::string(folded)) || folded == kInfoTitle) return true;
    constexpr std::string_view kArea = "[file area";
    if (folded.size() <= kArea.size() || folded.substr(0, kArea.size()) != kArea || folded.back() != ']')
        return false;
    for (char c : folded.substr(kArea.size(), folded.size() - kArea.size() - 1))
        if (c != ' ' && (c < '0' || c > '9')) return false;
    return true;
}

// The title line of every import search ("[ARC (DOS)]"), in the order of
// ImportSearches(), and the index of each search by its case-folded title
// line: the same for every run, so made once.
struct SearchTitles {
    std::vector<std::string> lines;
    std::unordered_map<std::string, int> byFolded;
};
const SearchTitles& TitlesOfSearches() {
    static const SearchTitles titles = [] {
        SearchTitles t;
        char title[64];
        for (const ImportSearch& s : ImportSearches()) {
            t.lines.emplace_back(TitleLine(s.title, s.form, title));
            t.byFolded.emplace(foldCase(t.lines.back()), static_cast<int>(t.lines.size() - 1));
        }
        return t;
    }();
    return titles;
}

// Reports the lines of the text a reader skips, and marks that the section
// being read lost one.
void WatchLines(Run& run, LineReader& in, bool& badLine) {
    in.onBadEncoding = [&run, &badLine](long line) {
        badLine = true;
        run.errorAt(line, "a character that code page 437 cannot hold; line not read");
    };
    in.onLongLine = [&run, &badLine](long line) {
        badLine = true;
        run.errorAt(line, "longer than " + std::to_string(LineReader::kMaxLine) +
                              " bytes, which no value comes near; line not read");
    };
}

void WarnStrayTitle(Run& run, long line, const std::string& key) {
    run.warnAt(line, key.back() == ']' ? key + " names no section; the lines under it are not read"
                                       : key + " lacks its closing \"]\"; the lines under it are not read");
}

// Runs the reader of search i on the section the reader stands in, as the
// fixed order reads it: a line that could not be read drops the
// section's values.
void ReadSection(Run& run, int i, bool& badLine) {
    const ImportSearch& s = ImportSearches()[static_cast<std::size_t>(i)];
    const std::size_t pendingBefore = run.pending.size();
    if (s.reader)
        s.reader(run);
    else
        s.slotReader(run, s.slot);
    run.sectionsRead.push_back(s.title);
    if (badLine) {
        if (!s.database)
            run.BadSetup = true;
        else if (std::find(run.rejected.begin(), run.rejected.end(), s.database) == run.rejected.end())
            run.rejected.push_back(s.database);  // for the listing of changes
        DiscardPending(run, pendingBefore);
    }
}

// Names search i as the section whose messages follow.
void EnterSection(Run& run, int i, bool& badLine) {
    const std::string& line = TitlesOfSearches().lines[static_cast<std::size_t>(i)];
    run.section.assign(line, 1, line.size() - 2);
    const ImportSearch& s = ImportSearches()[static_cast<std::size_t>(i)];
    run.concerns = s.database ? s.database : "SETUP.FIX";
    badLine = false;
}

void RepeatedTitle(Run& run, int i, long again) {
    run.warnAt(again, "the title " + TitlesOfSearches().lines[static_cast<std::size_t>(i)] +
                          " is repeated here; only its first section is read");
}

// The end of an import's reading, whichever way the text was read.
int EndOfReading(Run& run, EndWatchingFile& text, bool readError) {
    run.section.clear();
    run.concerns.clear();
    std::optional<TextEnd> end;
    if (!readError) {
        end = text.end(run.FileNameString == "-" ? -1 : run.fs.size(run.FileNameString));
        readError = !end;
    }
    if (!readError && !end->endLine) {
        if (run.exportedLines) {
            // Its export ended it with the end line: the text was cut short
            // (an editor that failed while saving), and what it lacks would
            // be taken for deletions.
            run.errorAt(0, "the text ends without its last line \"" + std::string(kEndOfTextLine) +
                               "\" after its last section, so it was cut short; nothing imported");
            DiscardPending(run, 0);
            run.fpInput = nullptr;
            return kExitCannotOpen;
        }
        if (!end->lastLineEnded)
            run.warnAt(0, "the last line has no line end: if the text was cut short, what it lacks is read as "
                          "deleted");
    }
    if (run.rejectAll) {
        // STRICT, and a warning concerned the text as a whole.
        for (const PendingDb& p : run.pending) run.rejected.push_back(p.base);
        DiscardPending(run, 0);
        run.BadSetup = true;
    }
    run.fpInput = nullptr;
    if (readError) {
        run.err << "tovanik: cannot read " << run.FileNameString << run.reason() << "; nothing imported\n";
        DiscardPending(run, 0);
        return kExitCannotOpen;
    }
    return run.status;
}

// Why the text is read as UTF-8 although UTF8 was not given.
std::string Utf8Reason(const TextEncoding& enc) {
    if (enc.byteOrderMark) return "it starts with a UTF-8 byte-order mark";
    return "it is valid UTF-8 with characters above ASCII";
}

// Notes how the text is read where that is not plain: as UTF-8 without
// UTF8 given, or as code page 437 though a line holds a tree prefix in
// UTF-8 (an editor changed part of the text), whose keys then match none.
void NoteEncoding(Run& run, const LineReader& in) {
    const TextEncoding& enc = in.encoding();
    if (in.utf8() && !run.opt.utf8)
        run.noteAt(0, "read as UTF-8, since " + Utf8Reason(enc));
    else if (!in.utf8() && enc.treePrefixLine != 0 && enc.invalidLine != 0)
        run.noteAt(0, "read as code page 437, since line " + std::to_string(enc.invalidLine) +
                          " is not valid UTF-8 (line " + std::to_string(enc.treePrefixLine) +
                          " holds a tree prefix in UTF-8, which then matches no key)");
}

// Reads the text once, in its own order, to the result of reading it in
// the fixed order of ImportSearches(), where each reader sees what the
// readers before it in that order stored. A section of the main
// configuration is held apart as it is met and read when a database
// section needs the readers before it, or at the end; a database section
// is read where it stands, in one pass. read() tells where this reading
// could differ from the one in the fixed order (Import then reads the text
// again that way).
class TextOrderReading {
public:
    // Why the text's order could come to another result than the fixed order.
    enum class Outcome {
        Read,          // read whole: the result is that of the fixed order
        OutOfOrder,    // a section met after one that the order reads later
        Repeated,      // a repeated title the order would read otherwise
        TooLarge,      // the sections held apart do not fit their room
        OtherReading,  // the text is not in the encoding its start suggested
    };

    TextOrderReading(Run& run, EndWatchingFile& file) : run_(run), file_(file), in_(file, run.opt.utf8) {}

    // Reads the text; where it is Read, `result` is the exit code.
    Outcome read(int& result) {
        start();
        bool standing = in_.toNextTitle();  // nothing reads the lines before the first title
        while (standing && !in_.readError()) {
            Outcome o = Outcome::Read;
            standing = title(o);
            if (o != Outcome::Read) return o;
        }
        if (in_.readError()) {
            result = EndOfReading(run_, file_, true);
            return Outcome::Read;
        }
        const TextEncoding& enc = in_.encoding();
        // Read in the encoding the whole text has, with no message shown in
        // another character set than the one its end chose.
        if (!in_.asRead() || (in_.utf8() && (enc.invalidLine != 0 || run_.shownAsIs))) return Outcome::OtherReading;
        // The lines the note names are counted by the indexing pass.
        if (!in_.utf8() && enc.treePrefixLine != 0 && enc.invalidLine != 0) return Outcome::OtherReading;
        readUpTo(static_cast<int>(ImportSearches().size()));
        run_.section.clear();
        run_.concerns.clear();
        NoteEncoding(run_, in_);
        if (titleLines_ == 0)
            run_.warnAt(0, "the text holds no section (no line starting with \"[\"); nothing imported");
        result = EndOfReading(run_, file_, in_.readError());
        return Outcome::Read;
    }

private:
    // A section held apart: its lines, and the line of its title.
    struct Held {
        bool seen = false;
        std::string text;
        long titleLine = 0;
        long repeatedAt = 0;
    };

    void start() {
        in_.readInOrder();
        if (run_.FileNameString != "-") {
            const long long size = run_.fs.size(run_.FileNameString);
            in_.knownSize = size < 0 ? 0 : static_cast<std::uint64_t>(size);
        }
        run_.fpInput = &in_;
        run_.textIsUtf8 = run_.opt.utf8;
        in_.onUtf8 = [this] { run_.textIsUtf8 = true; };
        WatchLines(run_, in_, badLine_);
    }

    // Reads the section of the title the reader stands on; false at the
    // end of the text. `o` is set where the reading could differ.
    bool title(Outcome& o) {
        const std::unordered_map<std::string, int>& byTitle = TitlesOfSearches().byFolded;
        ++titleLines_;
        const std::string folded = foldCase(in_.titleKey());
        const long line = in_.lineNo();
        if (!IsTitleOfText(folded, byTitle)) {
            run_.section.clear();
            run_.concerns.clear();
            WarnStrayTitle(run_, line, in_.titleKey());
        }
        const auto it = byTitle.find(folded);
        if (it == byTitle.end()) {
            if (folded == kInfoTitle && !infoSeen_) return information(line, o);
            return in_.toNextTitle();
        }
        const int i = it->second;
        const ImportSearch& s = ImportSearches()[static_cast<std::size_t>(i)];
        Held& h = held_[static_cast<std::size_t>(i)];
        if (h.seen) {
            // A database's two sections are both left unread, and a read
            // section cannot be marked repeated before it was read.
            if (s.database || i < next_) return o = Outcome::Repeated, false;
            if (!h.repeatedAt) h.repeatedAt = line;
            return in_.toNextTitle();
        }
        h.seen = true;
        h.titleLine = line;
        if (i < next_) return o = Outcome::OutOfOrder, false;  // the order reads it before a section read already
        if (!s.database) {
            const bool standing = in_.toNextTitle(&h.text, room_);
            if (!in_.capturedWhole()) return o = Outcome::TooLarge, false;
            room_ -= h.text.size();
            return standing;
        }
        readUpTo(i);
        EnterSection(run_, i, badLine_);
        in_.GetLine();
        ReadSection(run_, i, badLine_);
        next_ = i + 1;
        // On at the title the reader stopped on; a reader that stopped
        // short of it leaves the rest of its section unread.
        return in_.atEnd() ? false : in_.atTitle() ? true : in_.toNextTitle();
    }

    // Reads the information block whose title stands on `line`.
    bool information(long line, Outcome& o) {
        infoSeen_ = true;
        std::string block;
        const bool standing = in_.toNextTitle(&block, room_);
        if (!in_.capturedWhole()) return o = Outcome::TooLarge, false;
        TextPiece piece(block);
        LineReader lines(piece, in_.utf8());
        run_.fpInput = &lines;
        lines.startAfterLine(line);
        ReadInformationBlock(run_);
        run_.fpInput = &in_;
        return standing;
    }

    // Reads the sections held apart whose searches come before `end`.
    void readUpTo(int end) {
        for (; next_ < end; ++next_) {
            Held& h = held_[static_cast<std::size_t>(next_)];
            if (!h.seen) continue;
            TextPiece piece(h.text);
            LineReader lines(piece, in_.utf8());
            WatchLines(run_, lines, badLine_);
            run_.fpInput = &lines;
            EnterSection(run_, next_, badLine_);
            if (h.repeatedAt) RepeatedTitle(run_, next_, h.repeatedAt);
            lines.startAfterLine(h.titleLine);
            ReadSection(run_, next_, badLine_);
            run_.fpInput = &in_;
            std::string().swap(h.text);
        }
    }

    Run& run_;
    EndWatchingFile& file_;
    LineReader in_;
    bool badLine_ = false;
    std::vector<Held> held_ = std::vector<Held>(ImportSearches().size());
    std::size_t room_ = std::size_t{16} << 20;  // the bytes all sections held apart may take
    int next_ = 0;                              // the first search not read yet
    long titleLines_ = 0;
    bool infoSeen_ = false;
};

// Indexes the titles of the text the reader `in` reads, and reports what
// the index shows; false (reported) where nothing is to be imported.
bool IndexTitles(Run& run, LineReader& in) {
    const SearchTitles& titles = TitlesOfSearches();
    const std::unordered_map<std::string, int>& searched = titles.byFolded;
    long titleLines = 0;
    in.onTitleLine = [&](long, std::string_view) { ++titleLines; };
    // The index keeps the titles searched for; the listing of the BBS file
    // areas is only counted, and lines that look like titles but name no
    // section are met again to be reported: however many there are, they
    // take no memory.
    in.titleUse = [&searched](std::string_view key) {
        const std::string folded = foldCase(key);
        if (searched.count(folded) || folded == kInfoTitle) return LineReader::TitleUse::Index;
        return IsTitleOfText(folded, searched) ? LineReader::TitleUse::Count : LineReader::TitleUse::Recall;
    };
    const bool indexed = in.indexTitles();
    in.onTitleLine = nullptr;  // counted into titleLines, which ends here
    if (!indexed) {
        run.err << "tovanik: cannot read " << run.FileNameString << run.reason() << "; nothing imported\n";
        return false;
    }
    const TextEncoding& enc = in.encoding();
    run.textIsUtf8 = in.utf8();
    if (in.utf8() && enc.invalidLine != 0) {
        // Nothing is stored from a text that cannot be read as given.
        run.errorAt(enc.invalidLine, "not valid UTF-8; nothing imported (the text is read as UTF-8 because " +
                                         (run.opt.utf8 ? std::string("UTF8 was given") : Utf8Reason(enc)) + ")");
        return false;
    }
    NoteEncoding(run, in);
    titleLines += in.otherTitles();
    if (titleLines == 0) run.warnAt(0, "the text holds no section (no line starting with \"[\"); nothing imported");
    // Lines that look like titles but name no section end the section above
    // them, and nothing reads the lines under them.
    if (!in.recallTitles([&run](long line, std::string_view key) { WarnStrayTitle(run, line, std::string(key)); })) {
        run.err << "tovanik: cannot read " << run.FileNameString << run.reason() << "; nothing imported\n";
        return false;
    }
    return true;
}

// Reads the text in the fixed order of ImportSearches(): its titles
// indexed first, then each section sought where it stands.
int ImportInFixedOrder(Run& run, EndWatchingFile& text) {
    LineReader in(text, run.opt.utf8);
    run.fpInput = &in;
    if (run.FileNameString != "-") {
        // A large text is indexed on several threads, each reading its own
        // stretch through a file of its own.
        in.openAgain = [&run] { return run.fs.open(run.FileNameString, OpenMode::Read); };
        const long long size = run.fs.size(run.FileNameString);
        in.knownSize = size < 0 ? 0 : static_cast<std::uint64_t>(size);
        in.indexThreads = db_walk::PieceThreads(run.seam->pieceThreads);
    }
    bool badLine = false;
    WatchLines(run, in, badLine);
    if (!IndexTitles(run, in)) {
        run.fpInput = nullptr;
        return kExitCannotOpen;
    }
    const SearchTitles& titles = TitlesOfSearches();
    {
        // The information block is read for its Exported lines alone, as
        // the reading in the text's order reads it: a line of it that
        // cannot be read is passed over without a word.
        auto onBadEncoding = std::move(in.onBadEncoding);
        auto onLongLine = std::move(in.onLongLine);
        in.onBadEncoding = nullptr;
        in.onLongLine = nullptr;
        if (SearchForKeys(run, "[KALDUR.INI INFO]") == 0) ReadInformationBlock(run);
        in.onBadEncoding = std::move(onBadEncoding);
        in.onLongLine = std::move(onLongLine);
    }
    const std::vector<ImportSearch>& searches = ImportSearches();
    for (std::size_t n = 0; n < searches.size(); ++n) {
        const ImportSearch& s = searches[n];
        const int i = static_cast<int>(n);
        const char* title = titles.lines[static_cast<std::size_t>(i)].c_str();
        EnterSection(run, i, badLine);
        if (SearchForKeys(run, title) != 0) continue;
        long first = 0;
        if (long again = in.repeatedAt(title, &first)) {
            if (s.database) {
                // Two sections of one database: which one the user meant is
                // unknown, so neither is read and the database stays.
                run.rejected.push_back(s.database);
                run.errorAt(again, std::string("the title ") + title + " of line " + std::to_string(first) +
                                       " is repeated here; " + s.database +
                                       " left unchanged (join the two sections into one)");
                continue;
            }
            RepeatedTitle(run, i, again);
        }
        ReadSection(run, i, badLine);
        if (in.readError()) break;
    }
    return EndOfReading(run, text, in.readError());
}

}  // namespace

int Export(Run& run, const TextPlace& place) {
    std::int32_t mask = run.ExportBitMask < 0 ? AllGroupsMask() : run.ExportBitMask;
    mask &= AllGroupsMask();
    std::unique_ptr<File> file;
    std::unique_ptr<NewText> text;  // a regular file: written beside it, renamed over it when whole
    switch (place.how) {
    case TextPlace::How::Standard:
        file = run.fs.openStandard(OpenMode::Write);
        if (!file) {
            run.err << "tovanik: cannot write the text to standard output\n";
            return kExitCannotCreate;
        }
        break;
    case TextPlace::How::Stream: {
        file = run.fs.open(run.FileNameString, OpenMode::Stream);
        if (!file) {
            run.err << "tovanik: cannot write the text into " << run.FileNameString << run.reason() << "\n";
            return kExitCannotCreate;
        }
        // What was opened is what was judged: an object that turned into a
        // file or a directory meanwhile is left as it is.
        const FileKind now = file->info().kind;
        if (now == FileKind::Regular || now == FileKind::Directory) {
            run.err << "tovanik: " << run.FileNameString << " changed while being opened; nothing written\n";
            return kExitCannotCreate;
        }
        break;
    }
    case TextPlace::How::File:
        text = std::make_unique<NewText>(run, place.target);
        file = text->create();
        if (!file) return kExitCannotCreate;
        break;
    }
    TextOut out(std::move(file), run.opt.utf8);
    run.fpOutput = &out;
    std::map<std::string, PiecedBytes> baseRecords;  // kept for the merge of this text's import
    run.baseRecords = &baseRecords;
    output_info(run, mask, place.onStandardOutput || place.how == TextPlace::How::Standard);
    for (int group = 0; mask != 0; mask >>= 1, ++group) {
        if (!(mask & 1)) continue;
        const ExportGroup& g = ExportGroups()[static_cast<std::size_t>(group)];
        out.line(std::string(";[") + g.title + "]");
        for (SectionWriter w : g.writers) {
            run.section.clear();
            w(run);
        }
    }
    run.section.clear();
    run.baseRecords = nullptr;
    // Tells an import that the text is whole.
    out.line(kEndOfTextLine);
    bool whole = out.close();
    run.fpOutput = nullptr;
    if (!whole) {
        run.err << "tovanik: cannot write " << run.FileNameString << " whole" << run.reason()
                << (text ? "; the old text is left as it was\n" : "; the text is incomplete\n");
        return kExitCannotCreate;
    }
    if (text && !text->replace()) return kExitCannotCreate;
    KeepBase(run, baseRecords);
    return run.status;
}

int Import(Run& run) {
    auto file = run.FileNameString == "-" ? run.fs.openStandard(OpenMode::Read)
                                          : run.fs.open(run.FileNameString, OpenMode::Read);
    if (!file) {
        run.err << "tovanik: cannot open " << run.FileNameString << run.reason() << "\n";
        return kExitCannotOpen;
    }
    Run::HeldMessages held(run);  // written in the order of the text's lines
    run.mergeBaseOf = MergeBaseOf;
    run.shownAsIs = false;
    EndWatchingFile text(*file);
    // The text is read once, in its own order, where that comes to what the
    // fixed order gives; where it could differ, it is read again in the
    // fixed order, from the state before.
    if (run.seam->inTextOrder) {
        const Run before(run);
        int result = kExitOk;
        if (TextOrderReading(run, text).read(result) == TextOrderReading::Outcome::Read) return result;
        ++run.seam->readAgain;
        DiscardPending(run, 0);
        run.restore(before);
        if (!text.seek(0)) {
            run.err << "tovanik: cannot read " << run.FileNameString << run.reason() << "; nothing imported\n";
            return kExitCannotOpen;
        }
    }
    return ImportInFixedOrder(run, text);
}

int TovanikMain(int argc, const char* const* argv, FileSystem& fs, std::ostream& out, std::ostream& err,
                ReadingSeam* seam) {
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
    // The command line names one mode, and only words it accepts.
    const bool restore = cl.restore;

    Run run(fs, out, err);
    if (seam) run.seam = seam;
    // The count lines of messages left out come last, however the run ends.
    struct EndOfMessages {
        Run& run;
        ~EndOfMessages() { run.endMessages(); }
    } endOfMessages{run};
    run.mode = cl.mode;
    run.ExportBitMask = cl.exportMask;
    run.FileNameString = cl.textName;
    run.opt.utf8 = cl.utf8;
    run.opt.check = cl.check;
    run.opt.verbose = cl.verbose;
    run.opt.strict = cl.strict;
    run.opt.force = cl.force;
    run.opt.drives = cl.drives;
    run.kaldurDir = cl.kaldurDir;
    if (!restore)
        if (int code = CheckTextName(run)) return code;
    // A link to the directory is followed.
    if (!run.kaldurDir.empty() && fs.info(run.kaldurDir, true).kind != FileKind::Directory) {
        err << "tovanik: cannot open SETUP.FIX in " << run.kaldurDir << ": no such directory\n";
        return kExitCannotOpen;
    }
    TextPlace text;
    if (!restore)
        if (int code = JudgeText(run, text)) return code;
    std::unique_ptr<Lock> lock;  // held to the end of the run
    if (int code = EnterDirectory(run, lock, DatabaseCommitRules())) return code;
    // Needs no SETUP.FIX: a lost one is put back from its backup.
    if (restore) return Restore(run, DatabaseCommitRules());
    {
        std::string setup = run.kaldurFile("SETUP.FIX");
        auto f = fs.open(setup, OpenMode::Read);
        if (!f) {
            err << "tovanik: cannot open SETUP.FIX in "
                << (run.kaldurDir.empty() ? std::string("the current directory") : run.kaldurDir) << run.reason()
                << "\n";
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
        ReportSetupSize(run, fs.size(setup));
    }
    run.stFA_HEAD.BBStype = cl.bbsType;
    if (run.stFA_HEAD.BBStype == 0) LoadFileAreaHeader(run);
    if (int code = RefuseTextAt(run, text, FileAreaListName(run))) return code;
    run.iTotalFileAreas = total_areas(run);

    // A dry run writes its new files in a private scratch directory outside
    // the Kaldur directory, removed at the end.
    std::unique_ptr<ScratchDir> scratch;
    if (run.opt.check && (run.mode & kModeImport)) {
        std::vector<std::string> names;
        for (const std::string& t : CommitTargets(DatabaseCommitRules())) names.push_back(TempName(t));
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
    case kModeExport | kModeWC: result = Export(run, text); break;
    case kModeImport:
    case kModeImport | kModeWC: result = Import(run); break;
    default: return kExitNoMode;  // ruled out above
    }
    if (result == kExitCannotOpen && (run.mode & kModeImport)) return result;  // nothing to commit
    if (run.mode & kModeImport) MergeSetupWithDisk(run);
    if (run.mode & kModeImport) RepointByPosition(run);
    int commit = CommitImport(run, DatabaseCommitRules(), ListChanges);
    if (commit == kExitBusy) return kExitBusy;  // another program holds a file: nothing replaced
    if (result == kExitOk && (commit != 0 || run.status != kExitOk)) result = kExitRejected;
    return result;
}
