// Every section writer (…Out) and reader (…In) of the text, by family.
//
// A writer appends its section to run.fpOutput and returns 0, or 1 when a
// database file it needs cannot be opened. A reader is called with the line
// reader on the first line after its title; it reads up to the next title
// and returns 0, 2 when a new file cannot be created, or 3 when a record or
// value was rejected (reported through run.error).
#pragma once

struct Run;

// Main configuration sections, each with the title its module owns: the
// writer writes it, and the driver's import table searches for it.
extern const char kNetworkAddressesTitle[];
extern const char kSiteInformationTitle[];
extern const char kAkaMatchingTitle[];
extern const char kDomainNamesTitle[];
extern const char kUplinkManagerTitle[];
extern const char kUplinkOptionsTitle[];
extern const char kPathnamesTitle[];
extern const char kFilenamesTitle[];
extern const char kOriginLinesTitle[];
extern const char kArchiverTitles[10][4];  // slot n of each set: "ARC" ... "10"
extern const char kProgramTitles[4][7];    // programs 10 to 13: "SCAN", "EAC", "GUS", "Editor"
extern const char kExternalProgramOptionsTitle[];
extern const char kGlobalOptionsTitle[];
extern const char kLogOptionsTitle[];
extern const char kAreaManagerOptionsTitle[];
extern const char kAreaManagerStringsTitle[];
extern const char kInternetTitle[];
extern const char kMonthsTitle[];
extern const char kDaysTitle[];
extern const char kExcludeFilesTitle[];
extern const char kFileechoOptionsTitle[];
extern const char kRequestProcessorTitle[];

int NetworkOut(Run&);          int NetworkIn(Run&);
int SiteOut(Run&);             int SiteIn(Run&);
int AkaMatchOut(Run&);         int AkaMatchIn(Run&);
int DomainsOut(Run&);          int DomainsIn(Run&);
int OriginsOut(Run&);          int OriginsIn(Run&);
int PathsOut(Run&);            int PathsIn(Run&);
int FileNamesOut(Run&);        int FileNamesIn(Run&);
int ArcOutDos(Run&);           int ArcInDos(Run&, int slot);
int ArcOutOS2(Run&);           int ArcInOS2(Run&, int slot);
int OtherExternalOutDos(Run&); int OtherExternInDos(Run&, int program);
int OtherExternalOutOS2(Run&); int OtherExternInOS2(Run&, int program);
int ExternalPrgsOptsOut(Run&); int ExternalPrgsOptsIn(Run&);
int GlobalOut(Run&);           int GlobalIn(Run&);
int LogOptionsOut(Run&);       int LogOptionsIn(Run&);
int AreaMgrOptsOut(Run&);      int AreaMgrOptsIn(Run&);
int AreaMgrStringsOut(Run&);   int AreaMgrStringsIn(Run&);
int MonthsOut(Run&);           int MonthsIn(Run&);
int DaysOut(Run&);             int DaysIn(Run&);
int ExcludeOut(Run&);          int ExcludeIn(Run&);
int FileEchoAreaCfgOut(Run&);  int FileEchoAreaCfgIn(Run&);
int UplinksOut(Run&);          int UplinksIn(Run&);
int UplinkOptsOut(Run&);       int UplinkOptsIn(Run&);
int InternetOut(Run&);         int InternetIn(Run&);
int RPOut(Run&);               int RPIn(Run&);

// Database sections.
int FileEchoOut(Run&);          int FileEchoIn(Run&);
int GroupsOut(Run&);            int GroupsIn(Run&);
int FileFindOut(Run&);          int FileFindIn(Run&);
int AllFilesOut(Run&);          int AllFilesIn(Run&);
int NodesOut(Run&);             int NodeDefaultsIn(Run&);  int NodesIn(Run&);
int MagicOut(Run&);             int MagicIn(Run&);
int HatchOut(Run&);             int HatchIn(Run&);
int NewFileReportsOut(Run&);    int NewFileReportsIn(Run&);
int BbsNewFileReportsOut(Run&); int BbsNewFileReportsIn(Run&);

// The titles of the database sections, each defined with its database.
extern const char kFileEchoTitle[];
extern const char kGroupTitle[];
extern const char kFileFindTitle[];
extern const char kAllFilesTitle[];
extern const char kNodeDefaultsTitle[];
extern const char kNodeSystemTitle[];
extern const char kMagicTitle[];
extern const char kHatchTitle[];
extern const char kNewFileReportTitle[];
extern const char kBbsNewFilesTitle[];
