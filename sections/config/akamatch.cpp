// "AKA matching": which of the system's addresses to use towards systems
// of a given zone and net. Each entry names a zone:net and one entry of
// the address table.
//
// Custom code: a line's value is a zone:net followed by an address that
// must be one of the system's own, and the entries are stored by the order
// of their lines, not by the numbers of their keys.
#include <cstdio>
#include <cstring>
#include <string>

#include "text/title_line.h"
#include "text/keytable.h"
#include "text/line_reader.h"
#include "context/run.h"
#include "text/support.h"
#include "text/text_out.h"
#include "sections/config/numbered.h"
#include "sections/sections.h"

const char kAkaMatchingTitle[] = "AKA matching";

namespace {
constexpr const char* kAkaMatch = "Aka Match";
constexpr std::size_t kEntries = sizeof(KALDURcfg::AkaMatch) / sizeof(AkaMatchRec);      // 20
constexpr std::size_t kAddresses = sizeof(KALDURcfg::Aka) / sizeof(NetAddress);         // 41

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void AkaMatchOut(Run& run) {
    TextOut& out = *run.fpOutput;
    const KALDURcfg& cfg = run.stAF_CFG;
    char title[64];
    out.line(TitleLine(kAkaMatchingTitle, TitleForm::Plain, title));
    if (out.failed()) return;
    for (std::size_t i = 0; i < kEntries; ++i) {
        const AkaMatchRec& m = cfg.AkaMatch[i];
        if (m.Zn.Zone == 0) continue;
        // An index outside the address table names no address: written empty.
        std::string addr = m.Aka < kAddresses ? OutputAddress(cfg.Aka[m.Aka]) : std::string();
        char zn[32];
        std::snprintf(zn, sizeof zn, "%u:%u ", unsigned{m.Zn.Zone}, unsigned{m.Zn.Net});
        PutKey(out, NumberedKey(kAkaMatch, static_cast<unsigned>(i + 1)), zn + addr);
        if (out.failed()) return;
    }
    out.line("");
}

void AkaMatchIn(Run& run) {
    LineReader& in = *run.fpInput;
    KALDURcfg& cfg = run.stAF_CFG;

    // The section replaces the whole table: entries are filled from the
    // first, in the order of their lines, and a line deleted from the text
    // removes its entry. A section that leaves the table different from
    // what was loaded changes SETUP.FIX even when it holds no line at all.
    AkaMatchRec before[kEntries];
    std::memcpy(before, cfg.AkaMatch, sizeof before);
    std::memset(cfg.AkaMatch, 0, sizeof cfg.AkaMatch);
    std::size_t next = 0;

    for (; !in.atTitle(); in.GetLine()) {
        if (!equalsNoCase(in.szKey, kAkaMatch)) {
            run.warn(KeyAsWritten(in) + ": unknown key, ignored");
            continue;
        }
        run.SetupChanged = true;

        // zone ":" net, blanks, then the address.
        std::string_view v = in.szOption;
        std::size_t p = 0;
        long long zone = ReadNumber(v);
        while (p < v.size() && IsDigit(v[p])) ++p;
        if (p < v.size() && v[p] == ':') ++p;
        long long net = ReadNumber(v.substr(p));
        while (p < v.size() && IsDigit(v[p])) ++p;
        while (p < v.size() && v[p] == ' ') ++p;
        std::string_view addrText = v.substr(p);
        if (addrText.empty()) {
            run.warn(KeyAsWritten(in) + ": no address after the zone and net, ignored");
            continue;
        }

        NetAddress addr;
        const bool whole = ReadAddress(addr, addrText);
        std::size_t found = kAddresses;
        for (std::size_t a = 0; a < kAddresses; ++a)
            if (SameAddress(cfg.Aka[a], addr)) {
                found = a;
                break;
            }
        if (found == kAddresses) {
            run.error(KeyAsWritten(in) + ": " + std::string(addrText) +
                      " is not one of this system's addresses; SETUP.FIX left unchanged");
            run.BadSetup = true;
            return;
        }
        if (next == kEntries) {
            run.warn(KeyAsWritten(in) + ": the table holds 20 entries, ignored");
            continue;
        }
        if (!whole)
            StoredOtherwise(run, KeyAsWritten(in), addrText, "is not an address zone:net/node[.point]",
                            OutputAddress(addr));
        AkaMatchRec& m = cfg.AkaMatch[next++];
        m.Zn.Zone = static_cast<std::uint16_t>(zone);
        m.Zn.Net = static_cast<std::uint16_t>(net);
        m.Aka = static_cast<std::uint8_t>(found);
    }

    if (std::memcmp(before, cfg.AkaMatch, sizeof before) != 0) run.SetupChanged = true;
}
