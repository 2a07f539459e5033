// "Domain names": the domain name of each zone the system is in, up to 40.
//
// Custom code: the keys are numbered ("Domain  3"), and a value holds two
// parts, the word "Zone" with the zone number and then the quoted name.
#include <cstdio>

#include "text/title_line.h"
#include "text/keytable.h"
#include "text/line_reader.h"
#include "context/run.h"
#include "text/support.h"
#include "text/text_out.h"
#include "sections/config/numbered.h"
#include "sections/sections.h"

const char kDomainNamesTitle[] = "Domain names";

namespace {
constexpr const char* kDomain = "Domain";
constexpr const char* kZone = "Zone";  // Domain_namesKeys: the word that begins a value
constexpr unsigned kEntries = sizeof(KALDURcfg::Domains) / sizeof(DomainRec);  // 40

bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void DomainsOut(Run& run) {
    TextOut& out = *run.fpOutput;
    char title[64];
    out.line(TitleLine(kDomainNamesTitle, TitleForm::Plain, title));
    for (unsigned i = 0; i < kEntries; ++i) {
        const DomainRec& d = run.stAF_CFG.Domains[i];
        if (d.Zone == 0) continue;
        char zone[16];
        std::snprintf(zone, sizeof zone, "%s %2u \"", kZone, unsigned{d.Zone});
        PutKey(out, NumberedKey(kDomain, i + 1), zone + std::string(d.Name.view()) + "\"");
    }
    out.line("");
}

void DomainsIn(Run& run) {
    LineReader& in = *run.fpInput;
    // Each line replaces the entry its number names; entries without a
    // line keep their values. Zone 0 removes a domain.
    long given[kEntries] = {};  // the line each entry was given on
    for (; !in.atTitle(); in.GetLine()) {
        if (!equalsNoCase(in.szKey, kDomain)) {
            run.warn(KeyAsWritten(in) + ": unknown key, ignored");
            continue;
        }
        run.SetupChanged = true;
        long long n = in.szScndKey.empty() ? 0 : ReadNumber(in.szScndKey);
        if (n < 1 || n > kEntries) {
            run.warn(KeyAsWritten(in) + ": domain number must be 1 to 40, ignored");
            continue;
        }
        std::string_view v = in.szOption;
        if (v.size() < 4 || !equalsNoCase(v.substr(0, 4), kZone)) {
            run.warn(KeyAsWritten(in) + ": value must begin with \"Zone\", ignored");
            continue;
        }
        if (given[n - 1] != 0) GivenTwice(run, KeyAsWritten(in), given[n - 1]);
        given[n - 1] = in.lineNo();
        DomainRec& d = run.stAF_CFG.Domains[n - 1];
        std::size_t p = 0;
        while (p < v.size() && IsAlpha(v[p])) ++p;
        const long long zone = ReadNumber(v.substr(p));
        d.Zone = static_cast<std::uint16_t>(zone);
        if (zone != d.Zone)
            StoredOtherwise(run, KeyAsWritten(in), v, "names a zone outside 0..65535",
                            "zone " + std::to_string(d.Zone));
        while (p < v.size() && (IsDigit(v[p]) || v[p] == ' ')) ++p;
        ReadString(run, KeyAsWritten(in), v.substr(p), &d.Name, d.Name.capacity, false);
    }
}
