#include "sections/registry.h"

#include <string>

#include "formats/kaldurcfg.h"
#include "sections/databases/fechos.h"

namespace {

// The order in which the databases are put in place.
const char* const kCommitOrder[] = {"ALLFILES", "NEWFILES", "FAREAS", "AREAS", "GRPFILE",
                                    "HATCH", "MGICFILE", "REPORTS", "NODEFILE"};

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
    };
    return rules;
}
