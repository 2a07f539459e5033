// "Network addresses": the system's main address, its fake address and its
// 40 AKAs, i.e. the address table that every later section looks
// addresses up in.
//
// Custom code rather than a key table: the AKA keys are numbered, the keys
// compare exactly (letter case included), and the section replaces the
// whole table, but only when it holds a key that it recognises.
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

int NetworkOut(Run& run) {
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
    return 0;
}

int NetworkIn(Run& run) {
    LineReader& in = *run.fpInput;
    KALDURcfg& cfg = run.stAF_CFG;

    // The section rebuilds the table from empty: an AKA without a line is
    // removed. The new table replaces the loaded one only once a key has
    // been recognised, so a section whose keys are all misspelt (or written
    // in another letter case) cannot wipe the system's addresses.
    NetAddress table[kMaxAka + 1] = {};
    bool recognised = false;
    // The line each entry of the table, and the fake address, was given on.
    long given[kMaxAka + 2] = {};
    auto read = [&](NetAddress& a, long& line) {
        if (line != 0) GivenTwice(run, KeyAsWritten(in), line);
        line = in.lineNo();
        ReadAddressValue(run, KeyAsWritten(in), a, in.szOption);
    };

    for (; !in.atTitle(); in.GetLine()) {
        if (in.szKey == kMain) {
            read(table[0], given[0]);
        } else if (in.szKey == kFake) {
            read(cfg.FakeAka, given[kMaxAka + 1]);  // a recognised key itself
        } else if (in.szKey == kAka) {
            // No number, or 0, names entry 0: the main address.
            long long n = in.szScndKey.empty() ? 0 : ReadNumber(in.szScndKey);
            if (n > static_cast<long long>(kMaxAka)) {
                run.warn(KeyAsWritten(in) + ": AKA number must be 1 to 40, ignored");
            } else {
                read(table[n], given[n]);
            }
        } else {
            run.warn(UnknownExactKey(in, {kMain, kFake, kAka}));
            continue;
        }
        recognised = true;
        run.SetupChanged = true;
    }

    if (recognised) {
        std::copy(std::begin(table), std::end(table), std::begin(cfg.Aka));
    }
    return 0;
}
