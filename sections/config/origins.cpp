// "Origin lines": the 20 origin lines the system can put under its messages.
//
// Custom code: the keys are numbered ("Origin 12"), and a line is recognised
// by the word "Origin" at the start of its key.
#include "text/title_line.h"
#include "text/keytable.h"
#include "text/line_reader.h"
#include "context/run.h"
#include "text/support.h"
#include "text/text_out.h"
#include "sections/config/numbered.h"
#include "sections/sections.h"

const char kOriginLinesTitle[] = "Origin lines";

namespace {
constexpr const char* kOrigin = "Origin";
constexpr unsigned kLines = sizeof(KALDURcfg::Origin) / sizeof(KALDURcfg::Origin[0]);  // 20

}  // namespace

void OriginsOut(Run& run) {
    TextOut& out = *run.fpOutput;
    char title[64];
    out.line(TitleLine(kOriginLinesTitle, TitleForm::Plain, title));
    for (unsigned i = 0; i < kLines; ++i) {
        std::string_view line = run.stAF_CFG.Origin[i].view();
        if (!line.empty()) PutQuoted(out, NumberedKey(kOrigin, i + 1), line);
    }
    out.line("");
}

void OriginsIn(Run& run) {
    LineReader& in = *run.fpInput;
    // Each line replaces the origin line its number names; an empty value
    // removes it. Lines without a line in the text keep their values.
    long given[kLines] = {};  // the line each origin line was given on
    for (; !in.atTitle(); in.GetLine()) {
        // Only the first six characters of the key are compared.
        if (in.szKey.size() < 6 || !equalsNoCase(std::string_view(in.szKey).substr(0, 6), kOrigin)) {
            run.warn(KeyAsWritten(in) + ": unknown key, ignored");
            continue;
        }
        run.SetupChanged = true;
        long long n = in.szScndKey.empty() ? 0 : ReadNumber(in.szScndKey);
        if (n < 1 || n > kLines) {
            run.warn(KeyAsWritten(in) + ": origin number must be 1 to 20, ignored");
            continue;
        }
        if (given[n - 1] != 0) GivenTwice(run, KeyAsWritten(in), given[n - 1]);
        given[n - 1] = in.lineNo();
        ReadString(run, KeyAsWritten(in), in.szOption, &run.stAF_CFG.Origin[n - 1],
                   run.stAF_CFG.Origin[n - 1].capacity, false);
    }
}
