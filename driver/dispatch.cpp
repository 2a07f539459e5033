// The run's two tables: which writers each export group calls, and in which
// order the import looks for the section titles. Later searches see what
// earlier ones did to stAF_CFG: the address table of "Network addresses" is
// the one "AKA matching", "Uplink manager" and the databases look addresses
// up in, and "Number of systems" of "Fileecho options" sizes the databases.
#include "driver/dispatch.h"

#include <cstdio>
#include <cstring>

#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/text_out.h"
#include "sections/sections.h"

// Section titles, addressed by position: import_searches and TitleLine hold bare indexes into this
// table, so a title inserted or moved here shifts the later ones and silently points searches at
// the wrong sections. New titles belong at the end, as "Uplink Options" (44) stands apart from
// "Uplink manager" (4). With the size fixed at 45, a dropped string would leave a null pointer in
// the last place.
const char* const SectionKeys[45] = {
    "Network addresses", "Site information", "AKA matching", "Domain names",
    "Uplink manager", "Pathnames", "Filenames", "Origin lines",
    "ARC", "ARJ", "LHA", "PAK", "ZIP", "SQZ", "7", "8", "9", "10",
    "SCAN", "EAC", "GUS", "Editor",
    "External program options", "Global options", "Log options",
    "Area manager options", "Area manager recognition strings",
    "Months", "Days", "Exclude files", "Fileecho options",
    kFileFindTitle, kFileEchoTitle, kHatchTitle, kMagicTitle, kGroupTitle,
    kNewFileReportTitle, kBbsNewFilesTitle, kAllFilesTitle,
    "Request processor", kNodeDefaultsTitle, kNodeSystemTitle,
    "File area", "Internet", "Uplink Options",
};

namespace {

// The order here is not that of the import: OriginsOut stands ninth, while origin lines are the
// third search in import_searches. The archiver writers appear once for DOS and once for OS/2,
// whereas the import has a search for each archiver title in each form.
const SectionWriter kMainConfiguration[] = {
    NetworkOut, SiteOut, AkaMatchOut, DomainsOut, UplinksOut, UplinkOptsOut,
    PathsOut, FileNamesOut, OriginsOut, ArcOutDos, ArcOutOS2,
    OtherExternalOutDos, OtherExternalOutOS2, ExternalPrgsOptsOut, GlobalOut,
    LogOptionsOut, AreaMgrOptsOut, AreaMgrStringsOut, InternetOut, MonthsOut,
    DaysOut, ExcludeOut, FileEchoAreaCfgOut,
};
// Groups with a single writer still use an array, because Group takes its count from the array's
// type.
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
// No search in import_searches uses the title "File area" (42), so this group has no counterpart
// there.
const SectionWriter kFileAreas[] = {FileAreasOut};

// N is deduced from the array reference, so the count follows the initializer list:
// kMainConfiguration gives 23 with no number to maintain. The result keeps only a pointer to the
// array, which must therefore outlive it, as the namespace-scope tables do.
template <std::size_t N>
constexpr ExportGroup Group(const char* title, const SectionWriter (&w)[N]) {
    return {title, w, static_cast<int>(N)};
}

// A search carries either a section reader or a slot reader, and the other pointer is null. The
// slot of 0 is only a filler here, since no slot reader goes with it.
constexpr ImportSearch Plain(int title, SectionReader r) { return {title, TitleForm::Plain, r, nullptr, 0}; }
// Like Plain, but also names the database the section fills, by its base name without an
// extension.
constexpr ImportSearch Db(int title, SectionReader r, const char* database) {
    return {title, TitleForm::Plain, r, nullptr, 0, database};
}
constexpr ImportSearch Slot(int title, TitleForm f, SlotReader r, int slot) { return {title, f, nullptr, r, slot}; }

}  // namespace

// These group titles are separate from SectionKeys; changing one does not alter a section title.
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

// The first number is an index into SectionKeys, and in the slot searches the last is that index
// less 8: ARC is title 8 and slot 0, SCAN is title 18 and slot 10. The DOS and OS/2 searches share
// slot numbers and differ in form and reader. "Fileecho options" (30) must stay ahead of the Db
// entries, whose sizes depend on it.
const ImportSearch import_searches[58] = {
    Plain(0, NetworkIn), Plain(2, AkaMatchIn), Plain(7, OriginsIn), Plain(3, DomainsIn),
    Slot(8, TitleForm::Dos, ArcInDos, 0), Slot(9, TitleForm::Dos, ArcInDos, 1),
    Slot(10, TitleForm::Dos, ArcInDos, 2), Slot(11, TitleForm::Dos, ArcInDos, 3),
    Slot(12, TitleForm::Dos, ArcInDos, 4), Slot(13, TitleForm::Dos, ArcInDos, 5),
    Slot(14, TitleForm::Dos, ArcInDos, 6), Slot(15, TitleForm::Dos, ArcInDos, 7),
    Slot(16, TitleForm::Dos, ArcInDos, 8), Slot(17, TitleForm::Dos, ArcInDos, 9),
    Slot(8, TitleForm::Os2, ArcInOS2, 0), Slot(9, TitleForm::Os2, ArcInOS2, 1),
    Slot(10, TitleForm::Os2, ArcInOS2, 2), Slot(11, TitleForm::Os2, ArcInOS2, 3),
    Slot(12, TitleForm::Os2, ArcInOS2, 4), Slot(13, TitleForm::Os2, ArcInOS2, 5),
    Slot(14, TitleForm::Os2, ArcInOS2, 6), Slot(15, TitleForm::Os2, ArcInOS2, 7),
    Slot(16, TitleForm::Os2, ArcInOS2, 8), Slot(17, TitleForm::Os2, ArcInOS2, 9),
    Plain(1, SiteIn), Plain(4, UplinksIn), Plain(44, UplinkOptsIn),
    Plain(5, PathsIn), Plain(6, FileNamesIn),
    Slot(18, TitleForm::Dos, OtherExternInDos, 10), Slot(19, TitleForm::Dos, OtherExternInDos, 11),
    Slot(20, TitleForm::Dos, OtherExternInDos, 12), Slot(21, TitleForm::Dos, OtherExternInDos, 13),
    Slot(18, TitleForm::Os2, OtherExternInOS2, 10), Slot(19, TitleForm::Os2, OtherExternInOS2, 11),
    Slot(20, TitleForm::Os2, OtherExternInOS2, 12), Slot(21, TitleForm::Os2, OtherExternInOS2, 13),
    Plain(22, ExternalPrgsOptsIn), Plain(23, GlobalIn), Plain(24, LogOptionsIn),
    Plain(25, AreaMgrOptsIn), Plain(26, AreaMgrStringsIn), Plain(43, InternetIn),
    Plain(27, MonthsIn), Plain(28, DaysIn), Plain(29, ExcludeIn), Plain(30, FileEchoAreaCfgIn),
    Db(31, FileFindIn, "AREAS"), Db(32, FileEchoIn, "FAREAS"), Db(33, HatchIn, "HATCH"),
    Db(34, MagicIn, "MGICFILE"), Db(35, GroupsIn, "GRPFILE"), Db(36, NewFileReportsIn, "REPORTS"),
    Db(37, BbsNewFileReportsIn, "NEWFILES"), Db(38, AllFilesIn, "ALLFILES"),
    Plain(39, RPIn), Plain(40, NodeDefaultsIn), Db(41, NodesIn, "NODEFILE"),
};

// Title 8 in the DOS form gives "[ARC (DOS)]". The title must lie within 0 to 44, as it is not
// checked. The result is the caller's own buffer, so it lasts as long as that buffer and the next
// call with it overwrites the text.
const char* TitleLine(int title, TitleForm form, char (&buf)[64]) {
    // Indexed by the value of TitleForm, so the order must match the enumerators.
    static const char* const kForms[] = {"[%s]", "[%s (DOS)]", "[%s (OS/2)]"};
    // A title too long for the buffer is cut to 63 characters and still ends in a NUL.
    std::snprintf(buf, sizeof buf, kForms[static_cast<int>(form)], SectionKeys[title]);
    return buf;
}
