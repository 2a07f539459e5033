#include "driver/run.h"

#include "driver/commit.h"
#include "driver/line_reader.h"

std::string Run::newFile(const std::string& upperTarget) const {
    if (!scratchDir.empty()) return scratchDir + "/" + TempName(upperTarget);
    return TempName(kaldurPlace(upperTarget));
}

std::string Run::reason() const {
    std::string e = fs.lastError();
    return e.empty() ? std::string() : ": " + e;
}

void Run::report(long line, bool warning, std::string_view what) {
    err << FileNameString;
    if (line > 0) err << ':' << line;
    err << ": ";
    if (!section.empty()) err << '[' << section << "] ";
    if (warning) err << "warning: ";
    err << what << '\n';
    if (!warning) status = kExitRejected;
}

void Run::error(std::string_view what) { report(fpInput ? fpInput->lineNo() : 0, false, what); }
void Run::errorAt(long line, std::string_view what) { report(line, false, what); }
void Run::warn(std::string_view what) { report(fpInput ? fpInput->lineNo() : 0, true, what); }
void Run::warnAt(long line, std::string_view what) { report(line, true, what); }

void Run::failure(std::string_view what) {
    err << "tovanik: " << what << '\n';
    status = kExitRejected;
}
