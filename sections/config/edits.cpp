// "Months" and "Days", the names Kaldur uses for the months and weekdays,
// and "Exclude files", the file names Kaldur never processes.
#include <cstring>
#include <string>
#include <string_view>

#include "text/title_line.h"
#include "text/keytable.h"
#include "text/line_reader.h"
#include "context/run.h"
#include "text/support.h"
#include "text/text_out.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

const char kMonthsTitle[] = "Months";
const char kDaysTitle[] = "Days";
const char kExcludeFilesTitle[] = "Exclude files";

namespace {

// Key n carries Month[n] and Days[n]: the table order is the record's.
const KeyDef Edit_monthsKeys[] = {
    Quoted("Jan", FIELD(KALDURcfg, Month[0])),  Quoted("Feb", FIELD(KALDURcfg, Month[1])),
    Quoted("Mar", FIELD(KALDURcfg, Month[2])),  Quoted("Apr", FIELD(KALDURcfg, Month[3])),
    Quoted("May", FIELD(KALDURcfg, Month[4])),  Quoted("Jun", FIELD(KALDURcfg, Month[5])),
    Quoted("Jul", FIELD(KALDURcfg, Month[6])),  Quoted("Aug", FIELD(KALDURcfg, Month[7])),
    Quoted("Sep", FIELD(KALDURcfg, Month[8])),  Quoted("Oct", FIELD(KALDURcfg, Month[9])),
    Quoted("Nov", FIELD(KALDURcfg, Month[10])), Quoted("Dec", FIELD(KALDURcfg, Month[11])),
};

const KeyDef Edit_daysKeys[] = {
    Quoted("Sun", FIELD(KALDURcfg, Days[0])), Quoted("Mon", FIELD(KALDURcfg, Days[1])),
    Quoted("Tue", FIELD(KALDURcfg, Days[2])), Quoted("Wed", FIELD(KALDURcfg, Days[3])),
    Quoted("Thu", FIELD(KALDURcfg, Days[4])), Quoted("Fri", FIELD(KALDURcfg, Days[5])),
    Quoted("Sat", FIELD(KALDURcfg, Days[6])),
};

const KeyTable& MonthsTable() {
    static const KeyTable t(Edit_monthsKeys);
    return t;
}
const KeyTable& DaysTable() {
    static const KeyTable t(Edit_daysKeys);
    return t;
}

constexpr std::size_t kExcludeSlots = sizeof(KALDURcfg::Exclude) / sizeof(KALDURcfg::Exclude[0]);

}  // namespace

void MonthsOut(Run& run) { WriteTableSection(run, kMonthsTitle, MonthsTable(), &run.stAF_CFG); }
void MonthsIn(Run& run) { ReadTableSection(run, MonthsTable(), &run.stAF_CFG); }
void DaysOut(Run& run) { WriteTableSection(run, kDaysTitle, DaysTable(), &run.stAF_CFG); }
void DaysIn(Run& run) { ReadTableSection(run, DaysTable(), &run.stAF_CFG); }

// The list has no keys: one line per name, in double quotes. Free slots
// write nothing, so the list closes up.
void ExcludeOut(Run& run) {
    TextOut& out = *run.fpOutput;
    char buf[64];
    out.line(TitleLine(kExcludeFilesTitle, TitleForm::Plain, buf));
    for (const auto& name : run.stAF_CFG.Exclude) {
        const std::string_view v = name.view();
        if (v.empty()) continue;
        out.put("\"");
        out.put(v);
        out.line("\"");
    }
    out.endLine();
}

// The text holds the whole list: the slots are cleared first and each line
// fills the next one, so a name removed from the text leaves the list and an
// unchanged text comes back exactly as it was written. Each line is taken
// whole (a name may hold "=" or blanks); blanks after it, outside any
// quotes, are an editing leftover and are dropped.
void ExcludeIn(Run& run) {
    LineReader& in = *run.fpInput;
    KALDURcfg& cfg = run.stAF_CFG;
    std::memset(cfg.Exclude, 0, sizeof cfg.Exclude);
    // Even a section without names changes the record: it empties the list.
    run.SetupChanged = true;
    std::size_t taken = 0;
    while (!in.atTitle()) {
        std::string_view line = in.szTempString;
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        if (taken < kExcludeSlots) {
            ReadString(run, "File name", line, &cfg.Exclude[taken], cfg.Exclude[taken].capacity, false);
            ++taken;
        } else {
            run.warn(std::string(line) + ": more than 20 excluded files, ignored");
        }
        in.GetLine();
    }
}
