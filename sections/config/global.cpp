// "Global options": Kaldur's general settings (log style, mailer, date
// format, priorities, time zone, limits, the next invoice number).
//
// The table below is in the order the keys are written. One key does not
// fit a table codec: "Last hard drive" holds a single character, written
// as itself; the writer and reader treat it beside the table.
#include <cstdint>

#include "driver/dispatch.h"
#include "driver/keytable.h"
#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/support.h"
#include "driver/text_out.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

namespace {

constexpr int kTitle = 23;  // "Global options" in SectionKeys

const char* const Log_styleKeys[] = {"FrontDoor", "D'Bridge", "RemoteAccess", "SuperBBS",
                                     "BinkleyTerm", "Portal Of Power"};
const char* const Mailer_modeKeys[] = {"FrontDoor", "BinkleyTerm", "D'Bridge", "Portal Of Power",
                                       "McMail", "T-Mail", "MainDoor"};
const char* const Date_formatKeys[] = {"European", "American", "Military"};
const char* const MSG_compKeys[] = {"Fido", "Opus", "None"};

constexpr const char* kLastHD = "Last hard drive";

// Marks the place of "Last hard drive" in the written order; never applied.
constexpr KeyDef LastDrive() { return {kLastHD, Codec::Ignore}; }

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
    LastDrive(),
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

bool IsLastDrive(const KeyDef& d) { return d.codec == Codec::Ignore && d.key == kLastHD; }

// The drive letter as written. No drive (0) is an empty value. A control
// character or a blank could not survive a text line (a line break would
// split it; blanks are trimmed from values), so it is written empty too,
// which reads back as the 0 it would have become anyway.
std::string DriveText(std::uint8_t c) {
    if (c <= ' ') return {};
    return std::string(1, static_cast<char>(c));
}

}  // namespace

int GlobalOut(Run& run) {
    TextOut& out = *run.fpOutput;
    char title[64];
    out.line(TitleLine(kTitle, TitleForm::Plain, title));
    const KALDURcfg& cfg = run.stAF_CFG;
    for (const KeyDef& d : kGlobal.defs()) {
        if (IsLastDrive(d))
            PutKey(out, d.key, DriveText(cfg.LastHD));
        else
            WriteKey(run, out, d, &cfg);
    }
    out.endLine();
    return 0;
}

int GlobalIn(Run& run) {
    LineReader& in = *run.fpInput;
    KALDURcfg& cfg = run.stAF_CFG;
    KeyState hex(kGlobal);
    while (!in.atTitle()) {
        const KeyDef* d = kGlobal.find(in.szKey);
        if (!d) {
            run.warn(in.szKey + ": unknown key, ignored");
        } else if (IsLastDrive(*d)) {
            // The first character of the value; an empty value is no drive.
            cfg.LastHD = in.szOption.empty() ? 0 : static_cast<std::uint8_t>(in.szOption[0]);
            run.SetupChanged = true;
        } else {
            ApplyKey(run, kGlobal, *d, &cfg, hex);
            run.SetupChanged = true;
        }
        in.GetLine();
    }
    return 0;
}
