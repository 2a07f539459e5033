// "Site information": the descriptive strings of the system (name, phone
// lines, location, sysop, baud rate, nodelist flags).
//
// One table drives both directions; its keys match in any letter case. The
// phone lines share the key "Phone", told apart by the key
// number 1 to 3.
#include "text/keytable.h"
#include "text/line_reader.h"
#include "context/run.h"
#include "sections/config/numbered.h"
#include "sections/sections.h"

const char kSiteInformationTitle[] = "Site information";

namespace {

constexpr const char* kPhone = "Phone";
constexpr NumberedStringsCodec kPhoneLines(3, "phone line");
static_assert(offsetof(KALDURcfg, Pline2) == offsetof(KALDURcfg, Pline1) + sizeof(KALDURcfg::Pline1) &&
              offsetof(KALDURcfg, Pline3) == offsetof(KALDURcfg, Pline2) + sizeof(KALDURcfg::Pline2));

// Written in this order, every line even when its field is empty.
const KeyDef SiteKeys[] = {
    Quoted("BBS name", FIELD(KALDURcfg, BBSname)),
    Custom(kPhone, FIELD(KALDURcfg, Pline1), kPhoneLines, kUpper),
    Quoted("Location", FIELD(KALDURcfg, Location)),
    Quoted("SysOp", FIELD(KALDURcfg, Sysop)),
    Quoted("Max baud", FIELD(KALDURcfg, Baud), kUpper),
    Quoted("Flags", FIELD(KALDURcfg, Flags), kUpper),
};

const KeyTable& Site() {
    static const KeyTable t(SiteKeys);
    return t;
}

}  // namespace

void SiteOut(Run& run) { WriteTableSection(run, kSiteInformationTitle, Site(), &run.stAF_CFG); }

void SiteIn(Run& run) { ReadTableSection(run, Site(), &run.stAF_CFG); }
