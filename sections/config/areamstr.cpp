// "Area manager recognition strings": the five names the area manager
// answers to, under the numbered keys "String 1" to "String 5".
#include <string>

#include "driver/dispatch.h"
#include "driver/keytable.h"
#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/support.h"
#include "driver/text_out.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

namespace {

constexpr int kStrings = 5;

// Entry n - 1 carries the key "String n". The reader never looks these keys
// up by name: the line reader hands it "String" and the number apart, so it
// picks the entry by the number.
const KeyDef AreaMgrStrKeys[kStrings] = {
    Quoted("String 1", FIELD(KALDURcfg, AreaMgrStr[0])),
    Quoted("String 2", FIELD(KALDURcfg, AreaMgrStr[1])),
    Quoted("String 3", FIELD(KALDURcfg, AreaMgrStr[2])),
    Quoted("String 4", FIELD(KALDURcfg, AreaMgrStr[3])),
    Quoted("String 5", FIELD(KALDURcfg, AreaMgrStr[4])),
};

const KeyTable& StringsTable() {
    static const KeyTable t(AreaMgrStrKeys);
    return t;
}

constexpr int kStringsTitle = 26;

std::string NumberedKey(const std::string& key, const std::string& number) {
    return number.empty() ? key : key + " " + number;
}

}  // namespace

int AreaMgrStringsOut(Run& run) {
    TextOut& out = *run.fpOutput;
    char title[64];
    out.line(TitleLine(kStringsTitle, TitleForm::Plain, title));
    WriteKeys(run, out, StringsTable(), &run.stAF_CFG);
    out.endLine();
    return 0;
}

int AreaMgrStringsIn(Run& run) {
    LineReader& in = *run.fpInput;
    const KeyTable& t = StringsTable();
    KeyState hex(t);
    while (!in.atTitle()) {
        if (equalsNoCase(in.szKey, "String")) {
            // Any "String" line counts as a change, even one whose number
            // selects no entry.
            run.SetupChanged = true;
            const long long n = in.szScndKey.empty() ? 0 : ReadNumber(in.szScndKey);
            if (n >= 1 && n <= kStrings)
                ApplyKey(run, t, t.defs()[static_cast<std::size_t>(n - 1)], &run.stAF_CFG, hex);
            else
                run.warn(NumberedKey("String", in.szScndKey) + ": no such string (1 to 5), ignored");
        } else {
            run.warn(in.szKey + ": unknown key, ignored");
        }
        in.GetLine();
    }
    return 0;
}
