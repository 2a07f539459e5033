// "Network addresses": the system's main address, its fake address and its
// 40 AKAs, i.e. the address table that every later section looks
// addresses up in.
//
// Custom code rather than a key table: the AKA keys are numbered, and the
// section replaces the whole table, but only when it holds a line for the
// main address or an AKA. Keys are matched in any letter case.
#include <algorithm>
#include <iterator>

#include "text/title_line.h"
#include "text/keytable.h"
#include "text/line_reader.h"
#include "context/run.h"
#include "text/support.h"
#include "text/text_out.h"
#include "sections/config/numbered.h"
#include "sections/sections.h"

const char kNetworkAddressesTitle[] = "Network addresses";

namespace {
constexpr unsigned kMaxAka = 40;

// Network_addressesKeys
constexpr const char* kMain = "Main";
constexpr const char* kFake = "Fake";
constexpr const char* kAka = "Aka";

}  // namespace

void NetworkOut(Run& run) {
    TextOut& out = *run.fpOutput;
    const KALDURcfg& cfg = run.stAF_CFG;
    char title[64];
    out.line(TitleLine(kNetworkAddressesTitle, TitleForm::Plain, title));
    // "Fake" and "Main" are always written, empty for zone 0; AKAs only
    // where an entry is in use, numbered by their place in the table.
    PutKey(out, kFake, OutputAddress(cfg.FakeAka));
    PutKey(out, kMain, OutputAddress(cfg.Aka[0]));
    for (unsigned n = 1; n <= kMaxAka; ++n)
        if (cfg.Aka[n].Zone != 0) PutKey(out, NumberedKey(kAka, n), OutputAddress(cfg.Aka[n]));
    out.line("");
}

void NetworkIn(Run& run) {
    LineReader& in = *run.fpInput;
    KALDURcfg& cfg = run.stAF_CFG;

    // The section rebuilds the table from empty: an AKA without a line is
    // removed. The new table replaces the loaded one only once a line for
    // the main address or an AKA has been recognised, so a section whose
    // keys are all misspelt, or that gives only the fake address, cannot
    // wipe the system's addresses.
    NetAddress table[kMaxAka + 1] = {};
    bool rebuilds = false;
    // The line each entry of the table, and the fake address, was given on.
    long given[kMaxAka + 2] = {};
    auto read = [&](NetAddress& a, long& line) {
        if (line != 0) GivenTwice(run, KeyAsWritten(in), line);
        line = in.lineNo();
        ReadAddressValue(run, KeyAsWritten(in), a, in.szOption);
        run.SetupChanged = true;
    };

    for (; !in.atTitle(); in.GetLine()) {
        if (equalsNoCase(in.szKey, kMain)) {
            read(table[0], given[0]);
            rebuilds = true;
        } else if (equalsNoCase(in.szKey, kFake)) {
            read(cfg.FakeAka, given[kMaxAka + 1]);
        } else if (equalsNoCase(in.szKey, kAka)) {
            // No number, or 0, names entry 0: the main address.
            long long n = in.szScndKey.empty() ? 0 : ReadNumber(in.szScndKey);
            if (n > static_cast<long long>(kMaxAka)) {
                run.warn(KeyAsWritten(in) + ": AKA number must be 1 to 40, ignored");
            } else {
                read(table[n], given[n]);
            }
            rebuilds = true;
        } else {
            run.warn(KeyAsWritten(in) + ": unknown key, ignored");
        }
    }
    if (!rebuilds) return;

    // A table without a line for its main address lost it by a slip (a
    // deleted or misspelt line), not by intent: "Main=" says so.
    if (given[0] == 0) {
        run.errorAt(0, "no line gives the main address (\"Main\", or \"Aka\" without a number); write \"Main=\" for "
                       "none. SETUP.FIX left unchanged");
        run.BadSetup = true;
        return;
    }
    // Every address the rebuilt table drops without a line saying so.
    for (unsigned n = 1; n <= kMaxAka; ++n)
        if (given[n] == 0 && cfg.Aka[n].Zone != 0)
            run.warnAt(0, std::string(kAka) + " " + std::to_string(n) + ": " + OutputAddress(cfg.Aka[n]) +
                              " has no line in the section and is removed from the address table (write \"" +
                              NumberedKey(kAka, n) + "=\" to remove it without this warning)");
    std::copy(std::begin(table), std::end(table), std::begin(cfg.Aka));
}
