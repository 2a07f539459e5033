#include "sections/registry.h"

#include <string>
#include <string_view>

#include "formats/kaldurcfg.h"
#include "sections/databases/fechos.h"
#include "sections/sections.h"

namespace {

// The order in which the databases are put in place.
const char* const kCommitOrder[] = {"ALLFILES", "NEWFILES", "FAREAS", "AREAS", "GRPFILE",
                                    "HATCH", "MGICFILE", "REPORTS", "NODEFILE"};

// Each database's check that its two files are one pair, by base name.
Pair PairIsOneOf(Run& run, const char* base, const KALDURcfg& cfg, const std::string& fix, const std::string& idx) {
    static const struct {
        const char* base;
        Pair (*check)(Run&, const KALDURcfg&, const std::string&, const std::string&);
    } kChecks[] = {
        {"ALLFILES", AllFilesPairIsOne}, {"NEWFILES", BbsNewFileReportsPairIsOne}, {"FAREAS", FileEchoPairIsOne},
        {"AREAS", FileFindPairIsOne},    {"GRPFILE", GroupsPairIsOne},             {"HATCH", HatchPairIsOne},
        {"MGICFILE", MagicPairIsOne},    {"REPORTS", NewFileReportsPairIsOne},     {"NODEFILE", NodesPairIsOne},
    };
    for (const auto& c : kChecks)
        if (std::string_view(c.base) == base) return c.check(run, cfg, fix, idx);
    return Pair::One;
}

}  // namespace

const CommitRules& DatabaseCommitRules() {
    static const CommitRules rules{
        .order = kCommitOrder,
        .sized = "FAREAS",
        .recordSize = [](const KALDURcfg& cfg) { return FileEchoRecordSize(cfg.FEnumSystems); },
        .sizedBy = "\"Number of systems\"",
        .setupRefusal = [](const KALDURcfg& now, const KALDURcfg& was) -> std::string {
            if (now.FEnumSystems == was.FEnumSystems) return {};
            return "\"Number of systems\" changed from " + std::to_string(was.FEnumSystems) + " to " +
                   std::to_string(now.FEnumSystems) + " but the file echoes are not rewritten in this run";
        },
        .pairIsOne = PairIsOneOf,
    };
    return rules;
}
