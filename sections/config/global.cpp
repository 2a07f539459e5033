// "Global options": Kaldur's general settings (log style, mailer, date
// format, priorities, time zone, limits, the next invoice number).
//
// The table below is in the order the keys are written.
#include "text/keytable.h"
#include "context/run.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

const char kGlobalOptionsTitle[] = "Global options";

namespace {

const char* const Log_styleKeys[] = {"FrontDoor", "D'Bridge", "RemoteAccess", "SuperBBS",
                                     "BinkleyTerm", "Portal Of Power"};
const char* const Mailer_modeKeys[] = {"FrontDoor", "BinkleyTerm", "D'Bridge", "Portal Of Power",
                                       "McMail", "T-Mail", "MainDoor"};
const char* const Date_formatKeys[] = {"European", "American", "Military"};
const char* const MSG_compKeys[] = {"Fido", "Opus", "None"};

// The limited numbers are read as 16-bit numbers before they are limited.
const KeyDef Global_optionsKeys[] = {
    Option("Log style", FIELD(KALDURcfg, LogStyle), Log_styleKeys),
    Option("Mailer mode", FIELD(KALDURcfg, MailerMode), Mailer_modeKeys),
    Option("Date format", FIELD(KALDURcfg, DateFormat), Date_formatKeys),
    Option("MSG compatibility", FIELD(KALDURcfg, messagecomp), MSG_compKeys),
    YesNo("Process local requests", FIELD(KALDURcfg, LocalRep)),
    YesNo("Replace extension", FIELD(KALDURcfg, ReplaceExt)),
    NumberRule("Max age of requests", FIELD(KALDURcfg, OldFilefind), Short16<0, 255>),
    NumberRule("KALDUR priority", FIELD(KALDURcfg, Os2Priority), Short16<-31, 31>, kSigned),
    // The byte holds a signed priority: written signed, so that a negative
    // value comes back as it was.
    NumberRule("RP priority", FIELD(KALDURcfg, OS2RpPriority), Short16<-31, 31>, kSigned),
    // The drive letter; no drive (0), a blank or a control character is
    // written as an empty value.
    Custom("Last hard drive", FIELD(KALDURcfg, LastHD), kCharCodec),
    YesNo("Keep exported messages", FIELD(KALDURcfg, KeepNet)),
    NumberRule("Days to keep on hold", FIELD(KALDURcfg, KeepDays), Short16<0, 365>),
    NumberRule("Size of stat file", FIELD(KALDURcfg, StatSize), Short16<0, 512>),
    NumberRule("UTC offset", FIELD(KALDURcfg, UTCofs), Short16<-12, 12>, kSigned),
    NumberRule("Max Msg Size", FIELD(KALDURcfg, MaxMsgSize), Short16<0, 64>),
    // Any number is taken whole.
    Number("Next invoice number", FIELD(KALDURcfg, InvoiceNr), 0, 0, kNoLimit),
    YesNo("Speech friendly", FIELD(KALDURcfg, SFImode)),
    YesNo("Disable auto clean up", FIELD(KALDURcfg, AutoCleanUp)),
    YesNo("Add tear and origin", FIELD(KALDURcfg, __Wc_AddOrig)),
};
const KeyTable kGlobal(Global_optionsKeys);

}  // namespace

void GlobalOut(Run& run) { WriteTableSection(run, kGlobalOptionsTitle, kGlobal, &run.stAF_CFG); }
void GlobalIn(Run& run) { ReadTableSection(run, kGlobal, &run.stAF_CFG); }
