/*
 * Names the temporary files of a run and carries its messages to the error stream. The report
 * method builds a line, turns warnings into errors under STRICT, then shows it or only counts it
 * by kind; emit writes it at once or, while holding_ is set, keeps it. What was only counted comes
 * out through countLines, called by endMessages or by the HeldMessages destructor, which also
 * orders the kept messages. The concerns and section fields must be set before a report, since
 * they decide its wording, its count and what STRICT rejects.
 */
#include "context/run.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "platform/cp437.h"

// Replaces everything from the first dot after the last slash: FAREAS.FIX gives FAREAS.TMP and
// FAREAS.IDX gives FAREAS.TDX. The two files of a database share a base name, so one common
// extension would make them overwrite each other. The new extension follows the case of the first
// letter after the dot; a name without a dot gets .TMP appended.
std::string TempName(const std::string& name) {
    std::string t = name;
    std::size_t slash = t.find_last_of("/\\");
    std::size_t dot = t.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot == std::string::npos) return t + ".TMP";
    const bool lower = dot + 1 < t.size() && t[dot + 1] >= 'a' && t[dot + 1] <= 'z';
    const bool index = dot + 1 < t.size() && (t[dot + 1] == 'I' || t[dot + 1] == 'i');
    t.resize(dot + 1);
    t += lower ? (index ? "tdx" : "tmp") : (index ? "TDX" : "TMP");
    return t;
}

// With a scratch directory the new file goes there; otherwise it is named after the place
// kaldurPlace gives for the target.
std::string Run::newFile(const std::string& upperTarget) const {
    if (!scratchDir.empty()) return scratchDir + "/" + TempName(upperTarget);
    return TempName(kaldurPlace(upperTarget));
}

// The result is ready to append to a message: the separator comes with it, and without an error
// text nothing is added.
std::string Run::reason() const {
    std::string e = fs.lastError();
    return e.empty() ? std::string() : ": " + e;
}

bool RunSettings::LocaleIsUtf8() {
    const char* ctype = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        // The first variable that is set and not empty decides alone: LC_ALL=C gives false even
        // where LANG names a UTF-8 locale.
        if (v && *v) {
            ctype = v;
            break;
        }
    }
    if (!ctype) return false;
    const std::string folded = foldCase(ctype);
    return folded.find("utf-8") != std::string::npos || folded.find("utf8") != std::string::npos;
}

void Run::restore(const Run& saved) {
    // This assignment covers only the RunState part of a Run. Fields declared in Run itself have
    // to be copied one by one below, so a new one that should be rolled back needs its own line.
    static_cast<RunState&>(*this) = saved;
    holding_ = saved.holding_;
    held_ = saved.held_;
    kinds_ = saved.kinds_;
}

// Reduces a message to its fixed words, so that messages differing only in values share a key.
// Everything up to the first colon and space goes, as do quoted or bracketed values and words with
// digits or capitals: 'Name: "abc" is longer than 12 characters' becomes 'is longer than
// characters ' with a trailing space.
std::string MessageKind(std::string_view what) {
    const std::size_t key = what.find(": ");
    if (key != std::string_view::npos) what.remove_prefix(key + 2);
    std::string kind;
    kind.reserve(what.size());
    std::size_t wordAt = 0;
    bool plain = true;  // the word so far holds small letters and punctuation only
    auto endWord = [&] {
        // A word holding anything else is cut back to where it began, including the small letters
        // already appended.
        if (!plain) kind.resize(wordAt);
        else if (kind.size() > wordAt) kind += ' ';
        wordAt = kind.size();
        plain = true;
    };
    for (std::size_t i = 0; i < what.size(); ++i) {
        const char c = what[i];
        if (c == '"' || c == '[') {
            // A value in quotes or a title in brackets, left out whole.
            const std::size_t close = what.find(c == '"' ? '"' : ']', i + 1);
            if (close == std::string_view::npos) break;
            i = close;
            plain = false;
        } else if (c == ' ') {
            endWord();
        } else if ((c >= 'a' && c <= 'z') || c == ',' || c == ';' || c == '(' || c == ')' || c == '-' ||
                   c == '\'') {
            kind += c;
        } else {
            plain = false;
        }
    }
    endWord();
    return kind;
}

// Without UTF-8 output the bytes pass unchanged, and shownAsIs records that one outside printable
// ASCII was among them. With it, control bytes are escaped, 0x1B as \x1B, and bytes from 0x80 up
// are converted from CP437.
void Run::appendShown(std::string& out, std::string_view s) {
    if (!messagesInUtf8()) {
        if (!shownAsIs)
            for (char c : s)
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) shownAsIs = true;
        out += s;
        return;
    }
    // Printable ASCII is the same in both character sets: appended a run at
    // a time, only the other bytes one by one.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F) continue;
        out.append(s.data() + plain, i - plain);
        plain = i + 1;
        if (c < 0x20 || c == 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            const char escaped[] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
            out.append(escaped, sizeof escaped);
        } else {
            AppendUtf8FromCp437(out, c);
        }
    }
    out.append(s.data() + plain, s.size() - plain);
}

void Run::report(long line, Kind kind, std::string_view what) {
    // A quiet run only counts: the exit status, the STRICT rejections and the kinds stay
    // untouched.
    if (quiet) {
        ++quietReports;
        return;
    }
    // STRICT: the warning rejects the file it concerns.
    const bool strict = kind == Kind::Warning && opt.strict && (mode & kModeImport);
    if (strict) {
        // Changed before the text is built, so the line has no "warning: " prefix, sets the
        // rejecting exit status and is counted among the errors.
        kind = Kind::Error;
        ++strictRejections;
        if (concerns.empty())
            rejectAll = true;
        else if (concerns == "SETUP.FIX")
            BadSetup = true;
    }
    // The message is put together in one string: "TEXT:line: [section] what".
    std::string text;
    text.reserve(FileNameString.size() + section.size() + what.size() + 48);
    text = FileNameString;
    if (line > 0) {
        char digits[24];
        text += ':';
        text.append(digits, std::to_chars(digits, digits + sizeof digits, line).ptr);
    }
    text += ": ";
    if (!section.empty()) {
        text += '[';
        appendShown(text, section);
        text += "] ";
    }
    if (kind == Kind::Warning) text += "warning: ";
    if (kind == Kind::Note) text += "note: ";
    appendShown(text, what);
    // What STRICT adds is plain ASCII, the same in either character set.
    if (strict) {
        text += "; ";
        if (concerns.empty()) {
            text += "nothing imported";
        } else {
            text += concerns;
            text += " left unchanged";
        }
        text += " (STRICT)";
    }
    // Set before the limit on repeated messages is applied, so an error that is only counted still
    // decides the exit code.
    if (kind == Kind::Error) status = kExitRejected;
    // Counted by the file it concerns; on export, where it concerns none,
    // by its section.
    const std::string& group = concerns.empty() ? section : concerns;
    // The key joins group, severity and wording, so the same wording about another file has its
    // own count.
    std::string kindKey = group;
    kindKey += '\n';
    kindKey += static_cast<char>('0' + static_cast<int>(kind));
    kindKey += MessageKind(what);
    OfAKind& k = kinds_[kindKey];
    if (k.shown < kMessagesOfAKind) {
        ++k.shown;
        k.shownLine = line;
        emit(line, std::move(text));
        return;
    }
    if (k.more++ == 0) {
        k.firstLine = line;
        k.kind = kind;
        k.group = concerns;
        k.section = section;
    }
    k.lastLine = line;
}

// Makes one line for each kind with uncounted repeats left over and sets its count back to zero,
// so a second call doesn't repeat it. The number already shown stays, so later messages of that
// kind are still only counted.
std::vector<Run::Held> Run::countLines() {
    std::vector<Held> lines;
    for (auto& [key, k] : kinds_) {
        if (k.more == 0) continue;
        static const char* const kNouns[] = {"errors", "warnings", "notes"};
        const char* noun = kNouns[static_cast<int>(k.kind)];
        std::string text = FileNameString + ": ";
        if (!k.section.empty()) {
            text += '[';
            appendShown(text, k.section);
            text += "] ";
        }
        if (k.kind == Kind::Warning) text += "warning: ";
        if (k.kind == Kind::Note) text += "note: ";
        text += std::to_string(k.more) + " more " + noun;
        if (k.shownLine > 0 && k.firstLine > 0)
            text += " like the one of line " + std::to_string(k.shownLine) + " not shown (lines " +
                    std::to_string(k.firstLine) + " to " + std::to_string(k.lastLine) + ")";
        else
            text += " like the one above not shown";
        // After the messages of its file it counts.
        lines.push_back({k.group, k.lastLine > 0 ? k.lastLine : LONG_MAX, std::move(text)});
        k.more = 0;
    }
    // The same order in every run.
    std::sort(lines.begin(), lines.end(),
              [](const Held& a, const Held& b) { return std::tie(a.line, a.text) < std::tie(b.line, b.text); });
    return lines;
}

// Writes directly to err, bypassing emit and any held messages.
void Run::endMessages() {
    for (Held& h : countLines()) err << h.text << '\n';
}

void Run::emit(long line, std::string text) {
    if (holding_)
        held_.push_back({concerns, line, std::move(text)});
    else
        err << text << '\n';
}

Run::HeldMessages::~HeldMessages() {
    std::vector<Held>& held = run_.held_;
    for (Held& h : run_.countLines()) held.push_back(std::move(h));
    // Each group's first line, found once per message (the groups are the
    // text as a whole, SETUP.FIX and the databases: a dozen at most), then
    // a stable sort of the messages' positions: by the group's first line,
    // the group, and the line.
    std::vector<std::pair<const std::string*, long>> firsts;  // each group and its first line
    std::vector<std::size_t> groupOf(held.size());
    for (std::size_t i = 0; i < held.size(); ++i) {
        auto f = std::find_if(firsts.begin(), firsts.end(), [&](const auto& g) { return *g.first == held[i].group; });
        if (f == firsts.end()) {
            // Points into held, which therefore must not grow or be reordered until the output is
            // written; hence the sort works on positions.
            f = firsts.emplace(firsts.end(), &held[i].group, held[i].line);
        } else if (held[i].line < f->second) {
            f->second = held[i].line;
        }
        groupOf[i] = static_cast<std::size_t>(f - firsts.begin());
    }
    std::vector<std::size_t> order(held.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const long fa = firsts[groupOf[a]].second, fb = firsts[groupOf[b]].second;
        if (fa != fb) return fa < fb;
        // Two groups may start at the same line; comparing their names keeps them from mixing.
        if (groupOf[a] != groupOf[b]) return held[a].group < held[b].group;
        return held[a].line < held[b].line;
    });
    for (std::size_t i : order) run_.err << held[i].text << '\n';
    held.clear();
    run_.holding_ = false;
}

void Run::error(std::string_view what) { report(fpInput.lineNo(), Kind::Error, what); }
void Run::errorAt(long line, std::string_view what) { report(line, Kind::Error, what); }
void Run::warn(std::string_view what) { report(fpInput.lineNo(), Kind::Warning, what); }
void Run::warnAt(long line, std::string_view what) { report(line, Kind::Warning, what); }
void Run::noteAt(long line, std::string_view what) { report(line, Kind::Note, what); }

// Bypasses report, so the message has no text name or section, is not converted, and is never
// folded into a count.
void Run::failure(std::string_view what) {
    if (quiet) {
        ++quietReports;
        return;
    }
    // These name files of the host, whose names are in its own character set.
    emit(0, "tovanik: " + std::string(what));
    status = kExitRejected;
}

// A negative size, like the exact record size, reports nothing.
void ReportSetupSize(Run& run, long long size) {
    if (size < 0 || size == static_cast<long long>(sizeof(KALDURcfg))) return;
    const std::string saved = run.concerns;
    // With concerns set, STRICT marks only the setup as bad instead of rejecting the whole import.
    // The caller's value is put back afterwards.
    run.concerns = "SETUP.FIX";
    run.warnAt(0, "SETUP.FIX holds " + std::to_string(size) + " bytes, not " + std::to_string(sizeof(KALDURcfg)) +
                      (size < static_cast<long long>(sizeof(KALDURcfg))
                           ? ": the bytes it lacks are read as zeros"
                           : ": the bytes past the record are not read, and a rewritten SETUP.FIX drops them"));
    run.concerns = saved;
}
