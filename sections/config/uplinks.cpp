// "Uplink manager": the up to 20 systems new file echoes are requested from,
// and "Uplink Options": how those requests are repeated and timed.
//
// The uplink list is rebuilt whenever its section is present: the text
// defines the uplinks anew, in the order of their "Uplink system" lines, so a
// list with empty slots between uplinks comes back packed from slot 0.
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "driver/dispatch.h"
#include "driver/keytable.h"
#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/support.h"
#include "driver/text_out.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

namespace {

constexpr int kUplinkManagerTitle = 4;
constexpr int kUplinkOptionsTitle = 44;
constexpr int kMaxUplinks = 20;
// The own address towards an uplink is one of the address table's 41 entries.
constexpr std::size_t kAkaCount = sizeof(KALDURcfg::Aka) / sizeof(NetAddress);

// Bits of UplinkRec::Attrib; the other bits have no key and are cleared when
// the list is rebuilt.
constexpr std::uint16_t kAddPlus = 0x01;
constexpr std::uint16_t kUnconditional = 0x02;
constexpr std::uint16_t kDirect = 0x04;
constexpr std::uint16_t kFilebone = 0x08;

// The two names "File format" chooses between by bit kFilebone.
constexpr char kFileboneFormat[] = "FILEBONE.NA format";
constexpr char kTagFileFormat[] = "Tag file : <Area> <Description>";

// One uplink's keys, in the order they are written. Two keys have no codec
// of their own and are handled beside the table: "File format" shows one bit
// by the name of the list format, and "Origin address" shows an index into
// the address table as the address it selects.
constexpr KeyDef Uplink_managerKeys[] = {
    Address("Uplink system", FIELD(UplinkRec, Aka)),
    Quoted("AreaFix program", FIELD(UplinkRec, MgrProgram), kUpper),
    Quoted("\xC3\xC4" "Password", FIELD(UplinkRec, MgrPassword), kUpper),
    Bit("\xC0\xC4" "Add '+' prefix", FIELD(UplinkRec, Attrib), kAddPlus),
    Groups("Authorized groups", FIELD(UplinkRec, Groups)),
    Bit("Unconditional", FIELD(UplinkRec, Attrib), kUnconditional),
    Quoted("Areas filename", FIELD(UplinkRec, AreasFile)),
    Ignore("\xC0\xC4" "File format"),
    Ignore("Origin address"),
    Bit("Direct", FIELD(UplinkRec, Attrib), kDirect),
};
enum : std::size_t { kUplinkSystem = 0, kFileFormat = 7, kOriginAddress = 8 };
static_assert(std::string_view(Uplink_managerKeys[kUplinkSystem].key) == "Uplink system");
static_assert(std::string_view(Uplink_managerKeys[kFileFormat].key) == "\xC0\xC4" "File format");
static_assert(std::string_view(Uplink_managerKeys[kOriginAddress].key) == "Origin address");

const KeyTable& UplinkManager() {
    static const KeyTable t(Uplink_managerKeys);
    return t;
}

// Request rate and auto-add delay: 1 to 30 days; anything else, 0 included,
// is the default of 30. Only the low byte of the number counts.
long long DaysOneToThirty(long long v) {
    v &= 0xFF;
    return v >= 1 && v <= 30 ? v : 30;
}
// Re-request times: at most 12 (0 allowed). Only the low byte counts.
long long AtMostTwelve(long long v) {
    v &= 0xFF;
    return v > 12 ? 12 : v;
}

const KeyDef Uplink_optionKeys[] = {
    NumberRule("Re-request rate", FIELD(UplinkOptsRec, RRrate), DaysOneToThirty),
    NumberRule("Re-request times", FIELD(UplinkOptsRec, RRtimes), AtMostTwelve),
    YesNo("Auto remove passthru", FIELD(UplinkOptsRec, AutoRemove)),
    NumberRule("Auto-add delay", FIELD(UplinkOptsRec, AAdelay), DaysOneToThirty),
};

const KeyTable& UplinkOptions() {
    static const KeyTable t(Uplink_optionKeys);
    return t;
}

// The text of the own address selected by UseAka. An index outside the
// address table selects nothing: it is written empty, which reads back as
// the main address, and the export says so.
std::string OriginText(Run& run, const UplinkRec& u) {
    if (u.UseAka < kAkaCount) return OutputAddress(run.stAF_CFG.Aka[u.UseAka]);
    run.warn("Origin address: uplink " + OutputAddress(u.Aka) + " uses address number " +
             std::to_string(u.UseAka) + ", which the address table does not have; written empty");
    return {};
}

// "Origin address" names one of the system's own addresses; it is stored as
// the number of the first of addresses 0 to 39 that equals it, or 40. An
// address that is not address 40 either is most likely mistyped: it still
// selects 40, but is reported. An empty value keeps the number.
void ReadOrigin(Run& run, UplinkRec& u, std::string_view value) {
    if (value.empty()) return;
    const NetAddress* aka = run.stAF_CFG.Aka;
    NetAddress a{};
    ReadAddress(a, value);
    for (std::size_t i = 0; i + 1 < kAkaCount; ++i) {
        if (SameAddress(a, aka[i])) {
            u.UseAka = static_cast<std::uint8_t>(i);
            return;
        }
    }
    u.UseAka = static_cast<std::uint8_t>(kAkaCount - 1);
    if (!SameAddress(a, aka[kAkaCount - 1]))
        run.warn("Origin address: " + std::string(value) +
                 " is none of the system's addresses; address 40 used");
}

void WriteUplink(Run& run, TextOut& out, const UplinkRec& u) {
    for (std::size_t i = 0; i < std::size(Uplink_managerKeys); ++i) {
        const KeyDef& d = Uplink_managerKeys[i];
        if (i == kFileFormat)
            PutKey(out, d.key, (u.Attrib & kFilebone) ? kFileboneFormat : kTagFileFormat);
        else if (i == kOriginAddress)
            PutKey(out, d.key, OriginText(run, u));
        else
            WriteKey(run, out, d, &u);
    }
    out.endLine();
}

// Lines a reader stops applying are passed over, so that it returns with the
// next title current.
void SkipToTitle(LineReader& in) {
    in.SkipSection();
}

}  // namespace

int UplinksOut(Run& run) {
    TextOut& out = *run.fpOutput;
    char title[64];
    out.line(TitleLine(kUplinkManagerTitle, TitleForm::Plain, title));
    run.section = SectionKeys[kUplinkManagerTitle];  // names the section in a warning
    for (const UplinkRec& u : run.stAF_CFG.Uplink)
        if (u.Aka.Zone != 0) WriteUplink(run, out, u);
    out.endLine();
    return 0;
}

int UplinksIn(Run& run) {
    LineReader& in = *run.fpInput;
    KALDURcfg& cfg = run.stAF_CFG;
    const KeyTable& t = UplinkManager();
    KeyState hex(t);

    // The section replaces the whole list, even when it defines no uplink.
    std::memset(cfg.Uplink, 0, sizeof cfg.Uplink);
    run.SetupChanged = true;

    UplinkRec* current = nullptr;
    int started = 0;
    for (; !in.atTitle(); in.GetLine()) {
        const KeyDef* d = t.find(in.szKey);
        if (d == nullptr) {
            run.error(in.szKey + ": unknown key; SETUP.FIX left unchanged");
            run.BadSetup = true;
            SkipToTitle(in);
            return 3;
        }
        const std::size_t i = t.indexOf(d);
        if (i == kUplinkSystem) {
            if (started == kMaxUplinks) {
                run.warn("Uplink system: more than 20 uplinks; this one and the rest of the section ignored");
                SkipToTitle(in);
                return 0;
            }
            current = &cfg.Uplink[started++];
        } else if (current == nullptr) {
            run.warn(in.szKey + ": no \"Uplink system\" line before it, ignored");
            continue;
        }
        if (i == kFileFormat) {
            current->Attrib &= ~kFilebone;
            if (equalsNoCase(in.szOption, kFileboneFormat)) current->Attrib |= kFilebone;
        } else if (i == kOriginAddress) {
            ReadOrigin(run, *current, in.szOption);
        } else {
            ApplyKey(run, t, *d, current, hex);
        }
    }
    return 0;
}

int UplinkOptsOut(Run& run) {
    TextOut& out = *run.fpOutput;
    char title[64];
    out.line(TitleLine(kUplinkOptionsTitle, TitleForm::Plain, title));
    WriteKeys(run, out, UplinkOptions(), &run.stAF_CFG.UplinkOpts);
    out.endLine();
    return 0;
}

int UplinkOptsIn(Run& run) {
    return ReadTableSection(run, UplinkOptions(), &run.stAF_CFG.UplinkOpts);
}
