#include "sections/registry.h"

#include <algorithm>
#include <string_view>

#include "formats/kaldurcfg.h"
#include "sections/databases/fechos.h"
#include "sections/filearea_list.h"
#include "sections/sections.h"

// The databases, each described in its file of sections/databases/.
extern const DatabaseEntry kFileFindDatabase, kFileEchoDatabase, kHatchDatabase, kMagicDatabase, kGroupDatabase,
    kReportDatabase, kBbsNewFileDatabase, kAllFilesDatabase, kNodeDatabase;

namespace {

// The sections of SETUP.FIX a database's group reads before it: the node
// manager's defaults, read before the systems.
const ImportSearch kNodeSearches[] = {{kNodeDefaultsTitle, TitleForm::Plain, NodeDefaultsIn, nullptr, 0}};

// One line per database, in the order of their groups' bits.
struct DatabaseLine {
    const DatabaseEntry* database;
    std::span<const ImportSearch> before = {};
};
const DatabaseLine kDatabaseLines[] = {
    {&kFileFindDatabase}, {&kFileEchoDatabase}, {&kHatchDatabase}, {&kMagicDatabase}, {&kGroupDatabase},
    {&kReportDatabase}, {&kBbsNewFileDatabase}, {&kAllFilesDatabase}, {&kNodeDatabase, kNodeSearches},
};

// The sections of the main configuration, as written and as looked for.
const SectionWriter kMainConfiguration[] = {
    NetworkOut, SiteOut, AkaMatchOut, DomainsOut, UplinksOut, UplinkOptsOut,
    PathsOut, FileNamesOut, OriginsOut, ArcOutDos, ArcOutOS2,
    OtherExternalOutDos, OtherExternalOutOS2, ExternalPrgsOptsOut, GlobalOut,
    LogOptionsOut, AreaMgrOptsOut, AreaMgrStringsOut, InternetOut, MonthsOut,
    DaysOut, ExcludeOut, FileEchoAreaCfgOut,
};

// A section of the main configuration record, or of the node manager's
// defaults, which live there too.
constexpr ImportSearch Plain(const char* title, SectionReader r) {
    return {title, TitleForm::Plain, r, nullptr, 0};
}
constexpr ImportSearch Slot(const char* title, TitleForm f, SlotReader r, int slot) {
    return {title, f, nullptr, r, slot};
}
// Archiver slot n of one set, read into slot n.
constexpr ImportSearch Archiver(TitleForm f, SlotReader r, int slot) {
    return Slot(kArchiverTitles[slot], f, r, slot);
}
// Program n of one set (10 "SCAN" to 13 "Editor"), read as program n.
constexpr ImportSearch Program(TitleForm f, SlotReader r, int program) {
    return Slot(kProgramTitles[program - 10], f, r, program);
}

const ImportSearch kMainSearches[] = {
    Plain(kNetworkAddressesTitle, NetworkIn), Plain(kAkaMatchingTitle, AkaMatchIn),
    Plain(kOriginLinesTitle, OriginsIn), Plain(kDomainNamesTitle, DomainsIn),
    Archiver(TitleForm::Dos, ArcInDos, 0), Archiver(TitleForm::Dos, ArcInDos, 1),
    Archiver(TitleForm::Dos, ArcInDos, 2), Archiver(TitleForm::Dos, ArcInDos, 3),
    Archiver(TitleForm::Dos, ArcInDos, 4), Archiver(TitleForm::Dos, ArcInDos, 5),
    Archiver(TitleForm::Dos, ArcInDos, 6), Archiver(TitleForm::Dos, ArcInDos, 7),
    Archiver(TitleForm::Dos, ArcInDos, 8), Archiver(TitleForm::Dos, ArcInDos, 9),
    Archiver(TitleForm::Os2, ArcInOS2, 0), Archiver(TitleForm::Os2, ArcInOS2, 1),
    Archiver(TitleForm::Os2, ArcInOS2, 2), Archiver(TitleForm::Os2, ArcInOS2, 3),
    Archiver(TitleForm::Os2, ArcInOS2, 4), Archiver(TitleForm::Os2, ArcInOS2, 5),
    Archiver(TitleForm::Os2, ArcInOS2, 6), Archiver(TitleForm::Os2, ArcInOS2, 7),
    Archiver(TitleForm::Os2, ArcInOS2, 8), Archiver(TitleForm::Os2, ArcInOS2, 9),
    Plain(kSiteInformationTitle, SiteIn), Plain(kUplinkManagerTitle, UplinksIn),
    Plain(kUplinkOptionsTitle, UplinkOptsIn), Plain(kPathnamesTitle, PathsIn),
    Plain(kFilenamesTitle, FileNamesIn),
    Program(TitleForm::Dos, OtherExternInDos, 10), Program(TitleForm::Dos, OtherExternInDos, 11),
    Program(TitleForm::Dos, OtherExternInDos, 12), Program(TitleForm::Dos, OtherExternInDos, 13),
    Program(TitleForm::Os2, OtherExternInOS2, 10), Program(TitleForm::Os2, OtherExternInOS2, 11),
    Program(TitleForm::Os2, OtherExternInOS2, 12), Program(TitleForm::Os2, OtherExternInOS2, 13),
    Plain(kExternalProgramOptionsTitle, ExternalPrgsOptsIn), Plain(kGlobalOptionsTitle, GlobalIn),
    Plain(kLogOptionsTitle, LogOptionsIn), Plain(kAreaManagerOptionsTitle, AreaMgrOptsIn),
    Plain(kAreaManagerStringsTitle, AreaMgrStringsIn), Plain(kInternetTitle, InternetIn),
    Plain(kMonthsTitle, MonthsIn), Plain(kDaysTitle, DaysIn), Plain(kExcludeFilesTitle, ExcludeIn),
    Plain(kFileechoOptionsTitle, FileEchoAreaCfgIn),
};

const SectionWriter kRequestProcessor[] = {RPOut};
const ImportSearch kRequestProcessorSearches[] = {Plain(kRequestProcessorTitle, RPIn)};
const SectionWriter kFileAreas[] = {FileAreasOut};

// The groups that write no database, with their bits.
struct OtherGroup {
    int bit;
    ExportGroup group;
};
const OtherGroup kOtherGroups[] = {
    {0, {"SETUP", "Main configuration", kMainConfiguration, kMainSearches, nullptr}},
    {9, {"REQPROC", "Request processor configuration", kRequestProcessor, kRequestProcessorSearches, nullptr}},
    {11, {"FILEAREA", "BBS file areas", kFileAreas, {}, nullptr}},
};

// The order in which the commit puts the databases in place.
std::vector<const char*> CommitOrder() {
    std::vector<const DatabaseEntry*> byRank(Databases().begin(), Databases().end());
    std::sort(byRank.begin(), byRank.end(),
              [](const DatabaseEntry* a, const DatabaseEntry* b) { return a->commitRank < b->commitRank; });
    std::vector<const char*> order;
    for (const DatabaseEntry* d : byRank) order.push_back(d->base);
    return order;
}

}  // namespace

std::span<const DatabaseEntry* const> Databases() {
    static const std::vector<const DatabaseEntry*> databases = [] {
        std::vector<const DatabaseEntry*> d;
        for (const DatabaseLine& l : kDatabaseLines) d.push_back(l.database);
        return d;
    }();
    return databases;
}

const DatabaseEntry* FindDatabase(std::string_view base) {
    for (const DatabaseEntry* d : Databases())
        if (base == d->base) return d;
    return nullptr;
}

const std::vector<ExportGroup>& ExportGroups() {
    static const std::vector<ExportGroup> groups = [] {
        std::vector<ExportGroup> g(std::size(kDatabaseLines) + std::size(kOtherGroups));
        for (const OtherGroup& o : kOtherGroups) g.at(static_cast<std::size_t>(o.bit)) = o.group;
        for (const DatabaseLine& l : kDatabaseLines) {
            const DatabaseEntry* d = l.database;
            g.at(static_cast<std::size_t>(d->bit)) = {d->base, d->group, {&d->out, 1}, l.before, d};
        }
        return g;
    }();
    return groups;
}

std::int32_t AllGroupsMask() { return static_cast<std::int32_t>((1u << ExportGroups().size()) - 1); }

const std::vector<ImportSearch>& ImportSearches() {
    static const std::vector<ImportSearch> searches = [] {
        std::vector<ImportSearch> s;
        for (const ExportGroup& g : ExportGroups()) {
            s.insert(s.end(), g.searches.begin(), g.searches.end());
            if (const DatabaseEntry* d = g.database)
                s.push_back({d->title, TitleForm::Plain, d->in, nullptr, 0, d->base});
        }
        return s;
    }();
    return searches;
}

const CommitRules& DatabaseCommitRules() {
    static const std::vector<const char*> order = CommitOrder();
    static const CommitRules rules{
        .order = order,
        .sized = kFileEchoDatabase.base,
        .recordSize = [](const KALDURcfg& cfg) { return FileEchoRecordSize(cfg.FEnumSystems); },
        .sizedBy = kFileEchoesSizedBy,
        .setupRefusal = FileEchoesMisreadUnder,
        .pairIsOne = [](Run& run, const char* base, const KALDURcfg& cfg, const std::string& fix,
                        const std::string& idx) {
            const DatabaseEntry* d = FindDatabase(base);
            return d ? d->pairIsOne(run, cfg, fix, idx) : Pair::One;
        },
    };
    return rules;
}
