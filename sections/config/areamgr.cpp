// "Area manager options": which area manager commands the nodes may use,
// the keeping of receipts and requests, automatic adding of nodes and the
// public groups.
#include "text/keytable.h"
#include "context/run.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

const char kAreaManagerOptionsTitle[] = "Area manager options";

namespace {

// One entry per key, in the order the section is written. The nine "Allow"
// keys are bits 0 to 8 of AreaMgrOpts (bit n for the command's number n:
// %+ALL 0, %NOTIFY 1, %PASSWORD 2, %MESSAGE 3, %COMPRESSION 4, %TICK 5,
// %PAUSE 6, %ECHOPASSWORD 7, %PACK 8); bits 9 to 15 have no key and keep
// what SETUP.FIX held.
const KeyDef AreaMgr_optionsKeys[] = {
    Bit("Allow %+ALL", FIELD(KALDURcfg, AreaMgrOpts), 1u << 0),
    Bit("Allow %NOTIFY", FIELD(KALDURcfg, AreaMgrOpts), 1u << 1),
    Bit("Allow %PASSWORD", FIELD(KALDURcfg, AreaMgrOpts), 1u << 2),
    Bit("Allow %ECHOPASSWORD", FIELD(KALDURcfg, AreaMgrOpts), 1u << 7),
    Bit("Allow %PACK", FIELD(KALDURcfg, AreaMgrOpts), 1u << 8),
    Bit("Allow %MESSAGE", FIELD(KALDURcfg, AreaMgrOpts), 1u << 3),
    Bit("Allow %COMPRESSION", FIELD(KALDURcfg, AreaMgrOpts), 1u << 4),
    Bit("Allow %TICK", FIELD(KALDURcfg, AreaMgrOpts), 1u << 5),
    Bit("Allow %PAUSE", FIELD(KALDURcfg, AreaMgrOpts), 1u << 6),
    YesNo("Keep receipts", FIELD(KALDURcfg, KeepRec)),
    YesNo("Auto-add nodes", FIELD(KALDURcfg, AutoAddNodes)),
    Groups("Public groups", FIELD(KALDURcfg, PublicGroups)),
    YesNo("Keep requests", FIELD(KALDURcfg, KeepMgr)),
};

const KeyTable& OptionsTable() {
    static const KeyTable t(AreaMgr_optionsKeys);
    return t;
}

}  // namespace

void AreaMgrOptsOut(Run& run) {
    WriteTableSection(run, kAreaManagerOptionsTitle, OptionsTable(), &run.stAF_CFG);
}

void AreaMgrOptsIn(Run& run) {
    ReadTableSection(run, OptionsTable(), &run.stAF_CFG);
}
