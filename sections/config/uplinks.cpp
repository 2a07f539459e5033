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

#include "text/title_line.h"
#include "text/keytable.h"
#include "text/line_reader.h"
#include "context/run.h"
#include "text/support.h"
#include "text/text_out.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

const char kUplinkManagerTitle[] = "Uplink manager";
const char kUplinkOptionsTitle[] = "Uplink Options";

namespace {

constexpr int kMaxUplinks = 20;

// Bits of UplinkRec::Attrib; the other bits have no key and are cleared when
// the list is rebuilt.
constexpr std::uint16_t kAddPlus = 0x01;
constexpr std::uint16_t kUnconditional = 0x02;
constexpr std::uint16_t kDirect = 0x04;
constexpr std::uint16_t kFilebone = 0x08;

// "└─File format": one bit (`mask` of an unsigned field of 1, 2 or 4
// bytes) shown as the name of the list format it selects. Only the name of
// the set bit (in any letter case) sets it; any other text clears it.
class FormatBitCodec final : public KeyCodec {
public:
    constexpr FormatBitCodec(std::uint32_t mask, const char* set, const char* clear)
        : mask_(mask), set_(set), clear_(clear) {}
    void write(Run&, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override {
        const auto* f = static_cast<const std::uint8_t*>(rec) + d.off;
        PutKey(out, key, (LoadInt(f, d.size, false) & mask_) ? set_ : clear_);
    }
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState&) const override {
        auto* f = static_cast<std::uint8_t*>(rec) + d.off;
        const std::uint32_t bits = static_cast<std::uint32_t>(LoadInt(f, d.size, false)) & ~mask_;
        const bool set = equalsNoCase(value, set_);
        const std::uint32_t v = bits | (set ? mask_ : 0);
        if (!set && !equalsNoCase(value, clear_))
            StoredOtherwise(run, d.key, value, std::string("is neither \"") + set_ + "\" nor \"" + clear_ + "\"",
                            clear_);
        for (std::uint32_t i = 0; i < d.size; ++i) f[i] = static_cast<std::uint8_t>(v >> (8 * i));
        return {};
    }

private:
    std::uint32_t mask_;
    const char* set_;
    const char* clear_;
};
constexpr FormatBitCodec kFileFormat(kFilebone, "FILEBONE.NA format", "Tag file : <Area> <Description>");

// "Origin address": the own address used towards the uplink, the number of
// an entry of the address table. A value that is none of the table's
// addresses selects address 40, with a warning; an empty value keeps the
// number (0 once the list is cleared). A stored number outside the table
// is written empty, and the warning names the uplink.
class OriginCodec final : public KeyCodec {
public:
    constexpr OriginCodec() = default;
    void write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override {
        const UplinkRec& u = *static_cast<const UplinkRec*>(rec);
        if (u.UseAka < std::size(run.stAF_CFG.Aka)) return own_.write(run, out, d, key, rec);
        run.warn("Origin address: uplink " + OutputAddress(u.Aka) + " uses address number " +
                 std::to_string(u.UseAka) + ", which the address table does not have; written empty");
        PutKey(out, key, "");
    }
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState& st) const override {
        return own_.read(run, d, value, rec, st);
    }

private:
    OwnAddressCodec own_{nullptr, AkaChoice::Keep, AkaChoice::Address40};
};
constexpr OriginCodec kOrigin;

// One uplink's keys, in the order they are written. "Uplink system" starts
// the next uplink.
constexpr KeyDef Uplink_managerKeys[] = {
    Address("Uplink system", FIELD(UplinkRec, Aka)),
    Quoted("AreaFix program", FIELD(UplinkRec, MgrProgram), kUpper),
    Quoted("\xC3\xC4" "Password", FIELD(UplinkRec, MgrPassword), kUpper),
    Bit("\xC0\xC4" "Add '+' prefix", FIELD(UplinkRec, Attrib), kAddPlus),
    Groups("Authorized groups", FIELD(UplinkRec, Groups)),
    Bit("Unconditional", FIELD(UplinkRec, Attrib), kUnconditional),
    Quoted("Areas filename", FIELD(UplinkRec, AreasFile)),
    Custom("\xC0\xC4" "File format", FIELD(UplinkRec, Attrib), kFileFormat),
    Custom("Origin address", FIELD(UplinkRec, UseAka), kOrigin),
    Bit("Direct", FIELD(UplinkRec, Attrib), kDirect),
};
constexpr const KeyDef& kUplinkSystem = Uplink_managerKeys[0];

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

}  // namespace

void UplinksOut(Run& run) {
    TextOut& out = *run.fpOutput;
    char title[64];
    out.line(TitleLine(kUplinkManagerTitle, TitleForm::Plain, title));
    run.section = kUplinkManagerTitle;  // names the section in a warning
    for (const UplinkRec& u : run.stAF_CFG.Uplink) {
        if (u.Aka.Zone == 0) continue;
        WriteKeys(run, out, UplinkManager(), &u);
        out.endLine();
    }
    out.endLine();
}

void UplinksIn(Run& run) {
    LineReader& in = *run.fpInput;
    KALDURcfg& cfg = run.stAF_CFG;
    const KeyTable& t = UplinkManager();
    KeyState st(t);

    // The section replaces the whole list, even when it defines no uplink.
    UplinkRec before[kMaxUplinks];
    std::memcpy(before, cfg.Uplink, sizeof before);
    std::memset(cfg.Uplink, 0, sizeof cfg.Uplink);
    run.SetupChanged = true;
    // Names every uplink the rebuilt list no longer holds.
    auto removed = [&] {
        for (const UplinkRec& was : before) {
            if (was.Aka.Zone == 0) continue;
            bool kept = false;
            for (const UplinkRec& now : cfg.Uplink) kept = kept || SameAddress(now.Aka, was.Aka);
            if (!kept)
                run.warnAt(0, "Uplink system: " + OutputAddress(was.Aka) +
                                  " has no block in the section and is removed from the uplinks");
        }
    };

    UplinkRec* current = nullptr;
    int started = 0;
    for (; !in.atTitle(); in.GetLine()) {
        const KeyDef* d = t.find(in.szKey);
        if (d == nullptr) {
            run.error(std::string(in.szKey) + ": unknown key; SETUP.FIX left unchanged");
            run.BadSetup = true;
            in.SkipSection();  // returns with the next title current
            return;
        }
        if (d == &kUplinkSystem) {
            if (started == kMaxUplinks) {
                run.warn("Uplink system: more than 20 uplinks; this one and the rest of the section ignored");
                in.SkipSection();  // returns with the next title current
                removed();
                return;
            }
            current = &cfg.Uplink[started++];
            st.reset();  // each uplink may give each of its keys once
        } else if (current == nullptr) {
            run.warn(std::string(in.szKey) + ": no \"Uplink system\" line before it, ignored");
            continue;
        }
        ApplyKey(run, t, *d, in.szOption, current, st);
    }
    removed();
}

void UplinkOptsOut(Run& run) {
    WriteTableSection(run, kUplinkOptionsTitle, UplinkOptions(), &run.stAF_CFG.UplinkOpts);
}

void UplinkOptsIn(Run& run) {
    ReadTableSection(run, UplinkOptions(), &run.stAF_CFG.UplinkOpts);
}
