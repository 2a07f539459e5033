/*
 * Turns what a run has to say into lines on the error stream and keeps the exit status in step
 * with them. The error, warning and note calls go through report, which applies STRICT, builds the
 * text and hands it to emit; failure goes to emit directly. While messages are being held, emit
 * stores each with the file it concerns, and the destructor of HeldMessages sorts and writes them.
 * In quiet mode nothing is written and only a counter moves.
 */
#include "driver/run.h"

#include <algorithm>
#include <cstdlib>

#include "driver/commit.h"
#include "driver/cp437.h"
#include "driver/line_reader.h"

std::string Run::newFile(const std::string& upperTarget) const {
    if (!scratchDir.empty()) return scratchDir + "/" + TempName(upperTarget);
    return TempName(kaldurPlace(upperTarget));
}

// Brings its own colon so that callers can append it straight to a message; with no error text it
// adds nothing.
std::string Run::reason() const {
    std::string e = fs.lastError();
    return e.empty() ? std::string() : ": " + e;
}

bool Run::LocaleIsUtf8() {
    const char* ctype = nullptr;
    // The first variable that is set and not empty decides alone: LC_ALL=C with LANG=en_US.UTF-8
    // gives false.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) {
            ctype = v;
            break;
        }
    }
    if (!ctype) return false;
    const std::string folded = foldCase(ctype);
    return folded.find("utf-8") != std::string::npos || folded.find("utf8") != std::string::npos;
}

std::string Run::shown(std::string_view s) const {
    if (!messagesInUtf8()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        // Control bytes are spelled out so that they cannot act on a terminal: 0x1B becomes \x1B.
        if (c < 0x20 || c == 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            AppendUtf8FromCp437(out, c);
        }
    }
    return out;
}

void Run::report(long line, Kind kind, std::string_view what) {
    if (quiet) {
        ++quietReports;
        return;
    }
    // Declared out here because "what" is only a view, and under STRICT it points into this string
    // until the text is built.
    std::string strictWhat;
    if (kind == Kind::Warning && opt.strict && (mode & kModeImport)) {
        // STRICT: the warning rejects the file it concerns.
        kind = Kind::Error;
        ++strictRejections;
        strictWhat = std::string(what) + "; ";
        if (concerns.empty()) {
            rejectAll = true;
            strictWhat += "nothing imported";
        } else {
            if (concerns == "SETUP.FIX") BadSetup = true;
            strictWhat += concerns + " left unchanged";
        }
        strictWhat += " (STRICT)";
        what = strictWhat;
    }
    std::string text = FileNameString;
    if (line > 0) text += ':' + std::to_string(line);
    text += ": ";
    if (!section.empty()) text += '[' + shown(section) + "] ";
    if (kind == Kind::Warning) text += "warning: ";
    if (kind == Kind::Note) text += "note: ";
    text += shown(what);
    // Tested after the STRICT step, so a promoted warning sets the status too.
    if (kind == Kind::Error) status = kExitRejected;
    emit(line, std::move(text));
}

void Run::emit(long line, std::string text) {
    if (holding_)
        held_.push_back({concerns, line, std::move(text)});
    else
        err << text << '\n';
}

Run::HeldMessages::~HeldMessages() {
    std::vector<Held>& held = run_.held_;
    // Each group's first line, then a stable sort: by the group's first
    // line, the group, and the line.
    std::map<std::string, long> first;
    for (const Held& h : held) {
        auto [it, added] = first.emplace(h.group, h.line);
        if (!added && h.line < it->second) it->second = h.line;
    }
    std::stable_sort(held.begin(), held.end(), [&first](const Held& a, const Held& b) {
        const long fa = first[a.group], fb = first[b.group];
        if (fa != fb) return fa < fb;
        if (a.group != b.group) return a.group < b.group;
        return a.line < b.line;
    });
    for (const Held& h : held) run_.err << h.text << '\n';
    held.clear();
    run_.holding_ = false;
}

void Run::error(std::string_view what) { report(fpInput ? fpInput->lineNo() : 0, Kind::Error, what); }
void Run::errorAt(long line, std::string_view what) { report(line, Kind::Error, what); }
void Run::warn(std::string_view what) { report(fpInput ? fpInput->lineNo() : 0, Kind::Warning, what); }
void Run::warnAt(long line, std::string_view what) { report(line, Kind::Warning, what); }
void Run::noteAt(long line, std::string_view what) { report(line, Kind::Note, what); }

void Run::failure(std::string_view what) {
    if (quiet) {
        ++quietReports;
        return;
    }
    // These name files of the host, whose names are in its own character set.
    emit(0, "tovanik: " + std::string(what));
    status = kExitRejected;
}

void ReportSetupSize(Run& run, long long size) {
    if (size < 0 || size == static_cast<long long>(sizeof(KALDURcfg))) return;
    const std::string saved = run.concerns;
    // Switched for this one message, so that under STRICT it sets BadSetup instead of rejecting
    // the whole import.
    run.concerns = "SETUP.FIX";
    run.warnAt(0, "SETUP.FIX holds " + std::to_string(size) + " bytes, not " + std::to_string(sizeof(KALDURcfg)) +
                      (size < static_cast<long long>(sizeof(KALDURcfg))
                           ? ": the bytes it lacks are read as zeros"
                           : ": the bytes past the record are not read, and a rewritten SETUP.FIX drops them"));
    run.concerns = saved;
}
