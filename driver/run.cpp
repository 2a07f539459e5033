#include "driver/run.h"

#include <cstdlib>

#include "driver/cp437.h"
#include "driver/line_reader.h"

std::string Run::newFile(const std::string& upperName) const {
    if (!scratchDir.empty()) return scratchDir + "/" + upperName;
    return kaldurFile(upperName);
}

bool Run::LocaleIsUtf8() {
    const char* ctype = nullptr;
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
    err << FileNameString;
    if (line > 0) err << ':' << line;
    err << ": ";
    if (!section.empty()) err << '[' << shown(section) << "] ";
    if (kind == Kind::Warning) err << "warning: ";
    if (kind == Kind::Note) err << "note: ";
    err << shown(what) << '\n';
    if (kind == Kind::Error) status = kExitRejected;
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
    err << "tovanik: " << what << '\n';
    status = kExitRejected;
}
