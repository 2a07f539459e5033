// The run's two tables: which writers each export group calls, and in which
// order the import looks for the section titles. Later searches see what
// earlier ones did to stAF_CFG: the address table of "Network addresses" is
// the one "AKA matching", "Uplink manager" and the databases look addresses
// up in, and "Number of systems" of "Fileecho options" sizes the databases.
#include "app/dispatch.h"

#include <cstddef>

#include "text/line_reader.h"
#include "context/run.h"
#include "text/text_out.h"
#include "sections/filearea_list.h"
#include "sections/sections.h"

// A title's place is a section number that other code counts on, so inserting one in the middle
// would shift every number after it. The ten archivers fill places 8 to 17, so the node manager's
// archiver 1 is 7 + 1 = 8, and the four programs fill 18 to 21. With the size spelt out, a title
// too many fails to compile, but one too few leaves a null pointer in the last place.
const char* const SectionKeys[45] = {
    kNetworkAddressesTitle, kSiteInformationTitle, kAkaMatchingTitle, kDomainNamesTitle,
    kUplinkManagerTitle, kPathnamesTitle, kFilenamesTitle, kOriginLinesTitle,
    kArchiverTitles[0], kArchiverTitles[1], kArchiverTitles[2], kArchiverTitles[3], kArchiverTitles[4],
    kArchiverTitles[5], kArchiverTitles[6], kArchiverTitles[7], kArchiverTitles[8], kArchiverTitles[9],
    kProgramTitles[0], kProgramTitles[1], kProgramTitles[2], kProgramTitles[3],
    kExternalProgramOptionsTitle, kGlobalOptionsTitle, kLogOptionsTitle,
    kAreaManagerOptionsTitle, kAreaManagerStringsTitle,
    kMonthsTitle, kDaysTitle, kExcludeFilesTitle, kFileechoOptionsTitle,
    kFileFindTitle, kFileEchoTitle, kHatchTitle, kMagicTitle, kGroupTitle,
    kNewFileReportTitle, kBbsNewFilesTitle, kAllFilesTitle,
    kRequestProcessorTitle, kNodeDefaultsTitle, kNodeSystemTitle,
    kFileAreaTitle, kInternetTitle, kUplinkOptionsTitle,
};

namespace {

// The order here is that of the export alone. The import may differ, because each of its searches
// names the title it wants: origin lines are written ninth but looked for third.
const SectionWriter kMainConfiguration[] = {
    NetworkOut, SiteOut, AkaMatchOut, DomainsOut, UplinksOut, UplinkOptsOut,
    PathsOut, FileNamesOut, OriginsOut, ArcOutDos, ArcOutOS2,
    OtherExternalOutDos, OtherExternalOutOS2, ExternalPrgsOptsOut, GlobalOut,
    LogOptionsOut, AreaMgrOptsOut, AreaMgrStringsOut, InternetOut, MonthsOut,
    DaysOut, ExcludeOut, FileEchoAreaCfgOut,
};
// A lone writer still goes into an array, because Group takes the count from the array's type.
const SectionWriter kFileFind[] = {FileFindOut};
const SectionWriter kFileEcho[] = {FileEchoOut};
const SectionWriter kHatch[] = {HatchOut};
const SectionWriter kMagic[] = {MagicOut};
const SectionWriter kGroups[] = {GroupsOut};
const SectionWriter kNewFileReports[] = {NewFileReportsOut};
const SectionWriter kBbsNewFiles[] = {BbsNewFileReportsOut};
const SectionWriter kAllFiles[] = {AllFilesOut};
const SectionWriter kRequestProcessor[] = {RPOut};
const SectionWriter kNodes[] = {NodesOut};
// An export group only: none of the entries in import_searches uses kFileAreaTitle.
const SectionWriter kFileAreas[] = {FileAreasOut};

template <std::size_t N>
constexpr ExportGroup Group(const char* title, const SectionWriter (&w)[N]) {
    // N is deduced, 23 for the main configuration and 1 for the other groups, so adding a writer
    // needs no count changed. Only a pointer is kept, hence the array must live as long as the
    // table.
    return {title, w, static_cast<int>(N)};
}

// A section of the main configuration record, or of the node manager's
// defaults, which live there too.
constexpr ImportSearch Plain(const char* title, SectionReader r) {
    // Exactly one of the two reader pointers is set in an entry, here the one without a number;
    // the 0 is then only a filler.
    return {title, TitleForm::Plain, r, nullptr, 0};
}
// The counterpart of Plain: the reader without a number is null, and `slot` has to go along with
// slotReader. `database` stays null by its default.
constexpr ImportSearch Slot(const char* title, TitleForm f, SlotReader r, int slot) {
    return {title, f, nullptr, r, slot};
}
// A database section: its reader writes the new files of `database`.
constexpr ImportSearch Database(const char* title, SectionReader r, const char* database) {
    // The name is the base name of the .FIX and .IDX pair, as app/repoint.cpp spells it too for
    // "AREAS" or "FAREAS".
    return {title, TitleForm::Plain, r, nullptr, 0, database};
}
// Archiver slot n of one set, read into slot n.
constexpr ImportSearch Archiver(TitleForm f, SlotReader r, int slot) {
    // The same number picks the title and is handed to the reader, so it must lie in 0 to 9.
    return Slot(kArchiverTitles[slot], f, r, slot);
}
// Program n of one set (10 "SCAN" to 13 "Editor"), read as program n.
constexpr ImportSearch Program(TitleForm f, SlotReader r, int program) {
    // The title table starts at 0 while programs count from 10: program 13 takes
    // kProgramTitles[3], yet the reader is still given 13. A number outside 10 to 13 would index
    // outside the titles.
    return Slot(kProgramTitles[program - 10], f, r, program);
}

}  // namespace

const ExportGroup export_strings[12] = {
    Group("Main configuration", kMainConfiguration),
    Group("FileFind areas", kFileFind),
    Group("Fileecho areas", kFileEcho),
    Group("Hatch configuration", kHatch),
    Group("Magic filenames", kMagic),
    Group("Groups configuration", kGroups),
    Group("New file reports", kNewFileReports),
    Group("BBS New file directories", kBbsNewFiles),
    Group("ALLFILES lists", kAllFiles),
    Group("Request processor configuration", kRequestProcessor),
    Group("Nodes configuration", kNodes),
    Group("BBS file areas", kFileAreas),
};

// Ten archivers and four programs appear twice, under the same titles, and only the TitleForm and
// the reader tell the DOS entry from the OS/2 one. An entry added or dropped needs the size
// changed here and in the header, since a missing one would be filled with null pointers.
const ImportSearch import_searches[58] = {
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
    Database(kFileFindTitle, FileFindIn, "AREAS"), Database(kFileEchoTitle, FileEchoIn, "FAREAS"),
    Database(kHatchTitle, HatchIn, "HATCH"), Database(kMagicTitle, MagicIn, "MGICFILE"),
    Database(kGroupTitle, GroupsIn, "GRPFILE"), Database(kNewFileReportTitle, NewFileReportsIn, "REPORTS"),
    Database(kBbsNewFilesTitle, BbsNewFileReportsIn, "NEWFILES"), Database(kAllFilesTitle, AllFilesIn, "ALLFILES"),
    Plain(kRequestProcessorTitle, RPIn), Plain(kNodeDefaultsTitle, NodeDefaultsIn),
    Database(kNodeSystemTitle, NodesIn, "NODEFILE"),
};

// The index goes unchecked into the table, so the caller must keep it within 0 to 44.
const char* TitleLine(int index, TitleForm form, char (&buf)[64]) {
    return TitleLine(SectionKeys[index], form, buf);
}
