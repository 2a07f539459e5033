// "Pathnames": the directories Kaldur works in. Every one of them must
// exist on the machine that imports the text; an empty value is allowed.
#include "text/keytable.h"
#include "context/run.h"
#include "sections/sections.h"

const char kPathnamesTitle[] = "Pathnames";

namespace {

// Index order is export order. Several key names do not follow their
// fields ("Net mail" is inNETmail, "Bad tics" the directory BadPath).
const KeyDef PathnamesKeys[] = {
    Quoted("WC! BBS Path", FIELD(KALDURcfg, WcBBSpath), kValidatePath),
    Quoted("MSG path", FIELD(KALDURcfg, MSGpath), kValidatePath),
    Quoted("Net mail", FIELD(KALDURcfg, inNETmail), kValidatePath),
    Quoted("Netmail out", FIELD(KALDURcfg, OutNetmail), kValidatePath),
    Quoted("Inbound", FIELD(KALDURcfg, Inbound), kValidatePath),
    Quoted("Sec Inbound", FIELD(KALDURcfg, SecInbound), kValidatePath),
    Quoted("Outbound", FIELD(KALDURcfg, OutBound), kValidatePath),
    Quoted("PKT in", FIELD(KALDURcfg, PktPath), kValidatePath),
    Quoted("PKT out", FIELD(KALDURcfg, PktOut), kValidatePath),
    Quoted("Tic path", FIELD(KALDURcfg, TicPath), kValidatePath),
    Quoted("Queue path", FIELD(KALDURcfg, Queue), kValidatePath),
    Quoted("DB queue", FIELD(KALDURcfg, DBqueue), kValidatePath),
    Quoted("FileBox", FIELD(KALDURcfg, FileBox), kValidatePath),
    Quoted("List path", FIELD(KALDURcfg, ListPath), kValidatePath),
    Quoted("Rcvd path", FIELD(KALDURcfg, RcvdPath), kValidatePath),
    Quoted("Bad tics", FIELD(KALDURcfg, BadPath), kValidatePath),
    Quoted("Dupe path", FIELD(KALDURcfg, DupePath), kValidatePath),
    Ignore("DUMMY OPTION"),  // a retired key: accepted, never written
    Quoted("Tag path", FIELD(KALDURcfg, TagPath), kValidatePath),
    Quoted("Tmp path", FIELD(KALDURcfg, TmpDir), kValidatePath),
    Quoted("Template", FIELD(KALDURcfg, TemplatePath), kValidatePath),
    Quoted("Billing", FIELD(KALDURcfg, BillPath), kValidatePath),
    Quoted("Old bills", FIELD(KALDURcfg, OldBillsPath), kValidatePath),
};

const KeyTable& Pathnames() {
    static const KeyTable t(PathnamesKeys);
    return t;
}

}  // namespace

void PathsOut(Run& run) { WriteTableSection(run, kPathnamesTitle, Pathnames(), &run.stAF_CFG); }

void PathsIn(Run& run) { ReadTableSection(run, Pathnames(), &run.stAF_CFG); }
