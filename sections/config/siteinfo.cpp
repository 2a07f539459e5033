// "Site information": the descriptive strings of the system (name, phone
// lines, location, sysop, baud rate, nodelist flags).
//
// One table drives both directions. Two quirks sit beside it: the keys
// compare exactly, letter case included, and the phone lines share the
// key "Phone", told apart by the key number 1 to 3, so the reader turns
// "Phone" with its number back into the table's "Phone 1" ... "Phone 3".
#include <string>

#include "driver/dispatch.h"
#include "driver/keytable.h"
#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/support.h"
#include "driver/text_out.h"
#include "sections/config/numbered.h"
#include "sections/sections.h"

namespace {

constexpr int kTitle = 1;  // "Site information"
constexpr const char* kPhone = "Phone";

// Written in this order, every line even when its field is empty.
const KeyDef SiteKeys[] = {
    Quoted("BBS name", FIELD(KALDURcfg, BBSname)),
    Quoted("Phone 1", FIELD(KALDURcfg, Pline1), kUpper),
    Quoted("Phone 2", FIELD(KALDURcfg, Pline2), kUpper),
    Quoted("Phone 3", FIELD(KALDURcfg, Pline3), kUpper),
    Quoted("Location", FIELD(KALDURcfg, Location)),
    Quoted("SysOp", FIELD(KALDURcfg, Sysop)),
    Quoted("Max baud", FIELD(KALDURcfg, Baud), kUpper),
    Quoted("Flags", FIELD(KALDURcfg, Flags), kUpper),
};

const KeyTable& Site() {
    static const KeyTable t(SiteKeys, /*exactCase=*/true);
    return t;
}

}  // namespace

int SiteOut(Run& run) {
    TextOut& out = *run.fpOutput;
    char title[64];
    out.line(TitleLine(kTitle, TitleForm::Plain, title));
    WriteKeys(run, out, Site(), &run.stAF_CFG);
    out.line("");
    return 0;
}

int SiteIn(Run& run) {
    LineReader& in = *run.fpInput;
    const KeyTable& t = Site();
    KeyState hex(t);

    for (; !in.atTitle(); in.GetLine()) {
        const KeyDef* d = nullptr;
        if (in.szKey == kPhone) {
            run.SetupChanged = true;
            long long n = in.szScndKey.empty() ? 0 : ReadNumber(in.szScndKey);
            if (n < 1 || n > 3) {
                run.warn(LineKey(in) + ": phone line must be 1 to 3, ignored");
                continue;
            }
            d = t.find(std::string(kPhone) + " " + std::to_string(n));
        } else {
            d = t.find(in.szKey);
        }
        if (d == nullptr) {
            run.warn(UnknownExactKey(in, {"BBS name", kPhone, "Location", "SysOp", "Max baud", "Flags"}));
            continue;
        }
        run.SetupChanged = true;
        ApplyKey(run, t, *d, &run.stAF_CFG, hex);
    }
    return 0;
}
