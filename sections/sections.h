// Every section writer (…Out) and reader (…In) of the text, by family.
//
// A writer appends its section to run.fpOutput. A reader is called with
// the line reader on the first line after its title and reads up to the
// next title. What either cannot do (a database file that cannot be
// opened, a new file that cannot be created, a record or value rejected)
// it reports through the run.
#pragma once

#include <string>

struct Run;
struct KALDURcfg;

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

void NetworkOut(Run&);          void NetworkIn(Run&);
void SiteOut(Run&);             void SiteIn(Run&);
void AkaMatchOut(Run&);         void AkaMatchIn(Run&);
void DomainsOut(Run&);          void DomainsIn(Run&);
void OriginsOut(Run&);          void OriginsIn(Run&);
void PathsOut(Run&);            void PathsIn(Run&);
void FileNamesOut(Run&);        void FileNamesIn(Run&);
void ArcOutDos(Run&);           void ArcInDos(Run&, int slot);
void ArcOutOS2(Run&);           void ArcInOS2(Run&, int slot);
void OtherExternalOutDos(Run&); void OtherExternInDos(Run&, int program);
void OtherExternalOutOS2(Run&); void OtherExternInOS2(Run&, int program);
void ExternalPrgsOptsOut(Run&); void ExternalPrgsOptsIn(Run&);
void GlobalOut(Run&);           void GlobalIn(Run&);
void LogOptionsOut(Run&);       void LogOptionsIn(Run&);
void AreaMgrOptsOut(Run&);      void AreaMgrOptsIn(Run&);
void AreaMgrStringsOut(Run&);   void AreaMgrStringsIn(Run&);
void MonthsOut(Run&);           void MonthsIn(Run&);
void DaysOut(Run&);             void DaysIn(Run&);
void ExcludeOut(Run&);          void ExcludeIn(Run&);
void FileEchoAreaCfgOut(Run&);  void FileEchoAreaCfgIn(Run&);
void UplinksOut(Run&);          void UplinksIn(Run&);
void UplinkOptsOut(Run&);       void UplinkOptsIn(Run&);
void InternetOut(Run&);         void InternetIn(Run&);
void RPOut(Run&);               void RPIn(Run&);

// Database sections.
void FileEchoOut(Run&);          void FileEchoIn(Run&);
void GroupsOut(Run&);            void GroupsIn(Run&);
void FileFindOut(Run&);          void FileFindIn(Run&);
void AllFilesOut(Run&);          void AllFilesIn(Run&);
void NodesOut(Run&);             void NodeDefaultsIn(Run&);  void NodesIn(Run&);
void MagicOut(Run&);             void MagicIn(Run&);
void HatchOut(Run&);             void HatchIn(Run&);
void NewFileReportsOut(Run&);    void NewFileReportsIn(Run&);
void BbsNewFileReportsOut(Run&); void BbsNewFileReportsIn(Run&);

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
