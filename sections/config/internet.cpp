// "Internet": the settings of the Internet gateway, the mail queue
// directories, the message style and the UUCP names.
#include "text/keytable.h"
#include "context/run.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

const char kInternetTitle[] = "Internet";

namespace {

const char* const StyleKeys[] = {
    "Standard (RFC 822)", "Post Road style", "Net-Tamer", "PMMail", "UUCP",
    "Soup/Yarn", "Eudora", "KA9Q", "MR/2 ICE",
};

// Each limit below tests and stores only the low byte of the number read:
// 260 counts as 4. A value outside the field's range stores its default.

// Message size: 1 to 16, else 16.
long long MessageSizeRule(long long v) {
    v &= 0xFF;
    return v >= 1 && v <= 16 ? v : 16;
}
// Resend delay: 1 to 254; 0 and 255 store 1.
long long ResendDelayRule(long long v) {
    v &= 0xFF;
    return v == 0 || v == 255 ? 1 : v;
}
// Resend retry: 1 to 254; 0 and 255 store 3.
long long ResendRetryRule(long long v) {
    v &= 0xFF;
    return v == 0 || v == 255 ? 3 : v;
}
// Age of the spool: 5 to 30 days, else 14.
long long SpoolAgeRule(long long v) {
    v &= 0xFF;
    return v >= 5 && v <= 30 ? v : 14;
}

// In the order the keys are written. The queue directories must exist; the
// gateway's own address is a mail address, not a path, and is never tested.
// NextSubMsgId is Kaldur's running counter and has no key.
const KeyDef InternetKeys[] = {
    Quoted("Address", FIELD(InternetRec, Addrs)),
    Quoted("In Queue", FIELD(InternetRec, InBox), kValidatePath),
    Quoted("Out Queue", FIELD(InternetRec, OutBox), kValidatePath),
    Quoted("Sent Queue", FIELD(InternetRec, SentBox), kValidatePath),
    Quoted("In SMTP ext", FIELD(InternetRec, Ext), kUpper),
    Quoted("Out SMTP ext", FIELD(InternetRec, OutExt), kUpper),
    NumberRule("Resend retry", FIELD(InternetRec, MaxRetry), ResendRetryRule),
    NumberRule("Resend delay", FIELD(InternetRec, ResendRate), ResendDelayRule),
    NumberRule("Message Size", FIELD(InternetRec, MessageSize), MessageSizeRule),
    NumberRule("Age of Spool", FIELD(InternetRec, SpoolAge), SpoolAgeRule),
    Option("Style", FIELD(InternetRec, Style), StyleKeys),
    YesNo("Route Netmail", FIELD(InternetRec, RouteNetmail)),
    Quoted("UUCP Sitename", FIELD(InternetRec, UUCP_sitename)),
    Quoted("UUCP Hostname", FIELD(InternetRec, UUCP_hostname)),
};

const KeyTable& Internet() {
    static const KeyTable t(InternetKeys);
    return t;
}

}  // namespace

void InternetOut(Run& run) {
    WriteTableSection(run, kInternetTitle, Internet(), &run.stAF_CFG.InternetRecord);
}

void InternetIn(Run& run) {
    ReadTableSection(run, Internet(), &run.stAF_CFG.InternetRecord);
}
