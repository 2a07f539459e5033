// Kaldur's main configuration record (SETUP.FIX) and the BBS file area list
// (FILEAREA.FIX, or FILEAREA.DAT on WildCat! systems).
//
// Every record is a byte-packed image of the file: fields follow each other
// without gaps, multi-byte numbers are little-endian, strings are
// length-prefixed. The whole record is read and written as one block, so the
// layouts below must match the files byte for byte; the assertions at the end
// of this header hold every size and offset to that.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/types.h"

#pragma pack(push, 1)

// ---------------------------------------------------------------------------
// Sub-records of the main configuration
// ---------------------------------------------------------------------------

// One archiver slot: the programs and command switches that pack and unpack,
// and the signature that recognises the archive type.
struct ArcRecord {
    PString<60> Arc;        // packing program
    PString<60> UnArc;      // unpacking program
    PString<20> ArcCmd;     // switches for packing
    PString<20> UnArcCmd;   // switches for unpacking
    PString<20> BannerCmd;  // switches for adding a banner
    std::uint16_t SigOfs;   // offset of the signature in the archive
    PString<18> TICarc;     // archive type name used in TIC files
    PString<3> Ext;         // archive file extension
    PString<29> Sig;        // signature bytes
};

// An external program: the executable and its command-line options.
struct ProgramEntry {
    PString<60> Exe;
    PString<128> Opts;
};

// Archivers and external programs for one operating system (DOS or OS/2).
struct ExternalProgramRec {
    ArcRecord Archivers[10];   // ARC, ARJ, LHA, PAK, ZIP, SQZ, 7, 8, 9, 10
    ProgramEntry GUS;          // general unpacking shell
    ProgramEntry Scan;         // virus scanner
    ProgramEntry EAC;          // external archive checker
    PString<60> Editor;        // text editor
    std::uint8_t Extra[105];   // reserved
};

// The Internet gateway: mail directories, message style and UUCP names.
struct InternetRec {
    PString<60> Addrs;
    PString<60> InBox;
    PString<60> OutBox;
    PString<60> SentBox;
    std::uint8_t Style;
    PString<3> Ext;
    std::int32_t NextSubMsgId;
    std::uint8_t MessageSize;
    std::uint8_t ResendRate;
    std::uint8_t MaxRetry;
    PString<30> UUCP_sitename;
    PString<30> UUCP_hostname;
    std::uint8_t SpoolAge;
    PString<3> OutExt;
    std::uint8_t RouteNetmail;
};

// A domain name for a zone; zone 0 marks an empty entry.
struct DomainRec {
    std::uint16_t Zone;
    PString<25> Name;
};

// A zone and net pair, the key of an AKA matching entry.
struct ZoneNet {
    std::uint16_t Zone;
    std::uint16_t Net;
};

// AKA matching: systems in zone:net use address number Aka; zone 0 marks an
// empty entry.
struct AkaMatchRec {
    ZoneNet Zn;
    std::uint8_t Aka;
};

// Options shared by all uplinks: how often and how many times a request is
// repeated, removal of passthru echoes and the auto-add delay.
struct UplinkOptsRec {
    std::uint8_t RRrate;
    std::uint8_t RRtimes;
    std::uint8_t AutoRemove;
    std::uint8_t AAdelay;
};

// One uplink: where new file echoes are requested from; a zone of 0 in Aka
// marks an empty entry.
struct UplinkRec {
    NetAddress Aka;            // the uplink's address
    PString<8> MgrProgram;     // name of its area manager
    PString<16> MgrPassword;   // password for its area manager
    std::uint16_t Attrib;      // option bits
    GroupSet Groups;           // groups that may be requested from it
    PString<12> AreasFile;     // file listing the echoes it carries
    std::uint8_t UseAka;       // index into Aka of our address towards it
};

// Values given to a system newly added to the node manager.
struct NodeDefaultsRec {
    std::uint8_t UseAka;
    std::uint8_t FileStat;
    std::uint8_t AreaMgrStat;
    std::uint8_t TicFile;
    std::uint8_t Message;
    std::uint8_t Notify;
    std::uint8_t Archiver;
    std::uint8_t Forward;
    std::uint8_t AutoAdd;
    std::uint8_t PackMode;
    std::uint8_t Remote;
    GroupSet Groups;
    std::uint8_t Extra1[44];   // reserved
};

// The request processor: limits, lists and groups for normal (unsecured),
// secure and unknown requesters.
struct RPRec {
    GroupSet Groups;
    GroupSet SecGroups;
    PString<8> InetReport;
    PString<8> Report;
    std::uint16_t MaxFiles;
    std::uint16_t MaxSize;
    PString<60> List;
    PString<60> SecList;
    std::uint8_t Active;
    PString<60> UknList;
    GroupSet UknGroups;
    std::uint16_t SecMaxFiles;
    std::uint16_t SecMaxSize;
    std::uint16_t UknMaxFiles;
    std::uint16_t UknMaxSize;
    PString<60> UnSecAlias;
    PString<60> SecAlias;
    std::uint8_t FlagMode;
    std::uint8_t MaxTime;
    std::uint8_t UknMaxTime;
    std::uint8_t SecMaxTime;
    std::uint8_t CcToSysop;
    std::uint8_t Extra[15];    // reserved
};

// ---------------------------------------------------------------------------
// The main configuration record: the whole of SETUP.FIX
// ---------------------------------------------------------------------------

struct KALDURcfg {
    std::uint8_t versionID;
    // Paths and files
    PString<60> WcBBSpath;       // WildCat! BBS directory (holds FILEAREA.DAT)
    PString<60> inNETmail;
    PString<60> MSGpath;
    PString<60> Inbound;
    PString<60> LOGfile;
    PString<60> PktPath;
    PString<60> PktOut;
    PString<60> Queue;
    PString<60> TicPath;
    PString<60> Alias;
    PString<60> EchoSemaphore;
    PString<60> RcvdPath;
    PString<60> FixLogFile;
    PString<60> BadPath;
    PString<60> AreaLog;
    PString<60> OutBound;
    PString<60> OutNetmail;
    PString<60> SecInbound;
    // Site information
    PString<30> Sysop;
    std::uint8_t Reserved1130[25];   // Kaldur's own; never touched
    PString<60> ListPath;
    PString<30> BBSname;
    PString<5> Baud;
    PString<30> Flags;
    PString<30> Location;
    PString<60> Comment;
    PString<30> Pline1;
    PString<30> Pline2;
    PString<30> Pline3;
    std::uint8_t Marker;
    std::uint8_t Reserved1470[25];   // Kaldur's own; never touched
    std::uint8_t Reserved1495[25];   // Kaldur's own; never touched
    std::uint8_t Ptr2External[4];
    // Archivers and external programs
    ExternalProgramRec ExternalDOS;
    ExternalProgramRec ExternalOS2;
    InternetRec InternetRecord;
    std::uint8_t NotUsed1[1321];
    std::uint16_t KALDURversion;     // version of Kaldur that wrote the file
    std::uint8_t KALDURbuild;
    std::uint8_t Reserved9444[25];   // Kaldur's own; never touched
    NetAddress FakeAka;
    PString<60> BadTics;
    PString<60> DupeTics;
    PString<40> TicArchiveExt;
    std::uint8_t SpacesAfterExChar;
    std::uint8_t NotUsed2[4];
    PString<60> Origin[20];          // origin lines
    PString<20> Days[7];             // weekday names
    PString<20> Month[12];           // month names
    DomainRec Domains[40];
    std::uint8_t NotUsed3[580];
    UplinkOptsRec UplinkOpts;
    UplinkRec Uplink[20];
    std::uint8_t KeepDate;
    std::uint8_t Rescan;
    std::uint8_t KeepNet;
    std::uint8_t KeepRec;
    std::uint8_t Swap;               // swapping method for external programs
    PString<12> Exclude[20];         // file names never processed
    PString<8> FileCnt;
    std::int8_t Os2Priority;
    std::uint8_t FilterAnsi;
    NodeDefaultsRec NodesDef;
    std::uint8_t LogStyle;
    std::uint8_t LocalRep;
    std::int32_t LogOptions;         // bit set of logged events
    AkaMatchRec AkaMatch[20];
    std::uint8_t ReplaceExt;
    std::uint8_t KeepMgr;
    std::uint16_t AreaMgrOpts;       // area manager option bits
    std::uint8_t AutoAddNodes;
    GroupSet PublicGroups;
    std::uint8_t UseXEMS;
    std::uint8_t MailerMode;
    std::uint8_t DaysToKeepHis;
    std::uint8_t MaxSizeOfHis;
    std::uint8_t FEnumSystems;       // export systems per file echo record
    std::int8_t ExtendedChar;
    std::uint8_t FilterFileID;
    std::uint8_t OneLineFileID;
    std::uint16_t KeepDays;
    std::uint8_t DateFormat;
    std::uint16_t StatSize;
    std::uint8_t _4DOSmode;          // keep DESCRIPT.ION up to date
    PString<20> AreaMgrStr[5];       // names the area manager answers to
    std::uint8_t NotUsed4[64];
    PString<60> DBqueue;
    PString<60> TagPath;
    std::uint8_t AutoCleanUp;
    std::uint8_t SortByGroup;        // file echo index ordered by group first
    std::uint8_t NotUsed5[30];
    std::uint8_t RedirectOutput;
    std::uint8_t VirusErrorLvl;
    std::uint8_t FilesToScan;
    std::uint8_t MaxLineFileID;
    std::uint8_t FileIDindent;
    std::int32_t InitDate;
    PString<60> EchoToss;
    std::uint16_t MaxTicPackSize;
    std::uint8_t OldFilefind;
    PString<60> TmpDir;
    std::uint8_t NotUsed6[141];
    std::uint8_t SetUploaderTo;
    std::uint8_t AddArea;
    PString<60> TemplatePath;
    std::int16_t UTCofs;
    std::uint8_t MtaVirusLvl;
    std::uint8_t MtaErrorLvl;
    std::uint16_t MinSpace;
    PString<40> Colors;
    PString<60> FileBox;
    std::uint8_t NotUsed7[61];
    PString<60> RPLog;
    PString<20> FilterString1;
    PString<20> FilterString2;
    PString<20> FilterString3;
    std::uint8_t OS2RpPriority;
    PString<3> InvalidFloExt;
    std::uint8_t LastHD;
    std::uint8_t NotUsed8[4];
    std::uint8_t DupeCheck;
    std::uint16_t MaxSizeToPack;
    std::uint8_t messagecomp;
    PString<60> BillPath;
    PString<60> DupePath;
    std::uint8_t NotUsed9[492];
    PString<60> Unwanted;
    std::uint8_t MaxMsgSize;
    PString<60> OldBillsPath;
    std::int32_t InvoiceNr;
    PString<60> AddToArchive;
    PString<60> Semaphore;
    std::uint8_t LongDescWidth;
    std::uint8_t NotUsed10[142];
    std::uint8_t __Wc_AddOrig;
    std::uint8_t SFImode;
    NetAddress Aka[41];              // main address, then AKAs 1 to 40
    RPRec RP;
};

// ---------------------------------------------------------------------------
// The BBS file area list (read only)
// ---------------------------------------------------------------------------

// Header of FILEAREA.FIX; only BBStype is used.
struct FileAreaHeader {
    std::uint8_t BBStype;        // index into BBS_types; 28 = WildCat!
    PString<60> SysPath;
    PString<60> BBSPath;
    PString<60> FilePath;
    PString<60> ParentFile;
    std::uint8_t UseFDB;
    std::int32_t LastMod;
    std::uint8_t aBBStype;
    std::uint16_t HighArea;
    std::uint16_t Data1;
    std::uint16_t Data2;
    std::uint8_t Extra[255];     // reserved
};

// One file area of FILEAREA.FIX; area n is the n-th record after the header.
struct FileAreaRecord {
    PString<60> Path;            // the area's directory
    PString<80> Name;            // the area's name
    PString<60> List;            // the area's files list
    PString<9> Fnum;
    std::uint16_t Fbrd;          // the area's number as the BBS numbers it
    std::uint16_t Sbrd;
    std::int32_t PathCRC;
    std::int32_t Fosf;
    std::int32_t Sosf;
    std::uint8_t Attrib;         // 0x01 CD-ROM area, 0x02 force FILES.BBS
};

// One file area of WildCat!'s FILEAREA.DAT; area n is the n-th record.
struct FileAreaDat {
    PString<30> AreaName;        // the area's name
    PString<67> AreaPath;        // the area's directory
    PString<8> FileDatabase;     // the area's file database
    std::uint8_t reserved[11];
};

#pragma pack(pop)

// ---------------------------------------------------------------------------
// Layout checks: every size and every field offset as the files have them
// ---------------------------------------------------------------------------

inline constexpr std::size_t kKaldurCfgSize = 17884;

static_assert(sizeof(KALDURcfg) == kKaldurCfgSize);
static_assert(offsetof(KALDURcfg, versionID) == 0);
static_assert(offsetof(KALDURcfg, WcBBSpath) == 1);
static_assert(offsetof(KALDURcfg, inNETmail) == 62);
static_assert(offsetof(KALDURcfg, MSGpath) == 123);
static_assert(offsetof(KALDURcfg, Inbound) == 184);
static_assert(offsetof(KALDURcfg, LOGfile) == 245);
static_assert(offsetof(KALDURcfg, PktPath) == 306);
static_assert(offsetof(KALDURcfg, PktOut) == 367);
static_assert(offsetof(KALDURcfg, Queue) == 428);
static_assert(offsetof(KALDURcfg, TicPath) == 489);
static_assert(offsetof(KALDURcfg, Alias) == 550);
static_assert(offsetof(KALDURcfg, EchoSemaphore) == 611);
static_assert(offsetof(KALDURcfg, RcvdPath) == 672);
static_assert(offsetof(KALDURcfg, FixLogFile) == 733);
static_assert(offsetof(KALDURcfg, BadPath) == 794);
static_assert(offsetof(KALDURcfg, AreaLog) == 855);
static_assert(offsetof(KALDURcfg, OutBound) == 916);
static_assert(offsetof(KALDURcfg, OutNetmail) == 977);
static_assert(offsetof(KALDURcfg, SecInbound) == 1038);
static_assert(offsetof(KALDURcfg, Sysop) == 1099);
static_assert(offsetof(KALDURcfg, Reserved1130) == 1130);
static_assert(offsetof(KALDURcfg, ListPath) == 1155);
static_assert(offsetof(KALDURcfg, BBSname) == 1216);
static_assert(offsetof(KALDURcfg, Baud) == 1247);
static_assert(offsetof(KALDURcfg, Flags) == 1253);
static_assert(offsetof(KALDURcfg, Location) == 1284);
static_assert(offsetof(KALDURcfg, Comment) == 1315);
static_assert(offsetof(KALDURcfg, Pline1) == 1376);
static_assert(offsetof(KALDURcfg, Pline2) == 1407);
static_assert(offsetof(KALDURcfg, Pline3) == 1438);
static_assert(offsetof(KALDURcfg, Marker) == 1469);
static_assert(offsetof(KALDURcfg, Reserved1470) == 1470);
static_assert(offsetof(KALDURcfg, Reserved1495) == 1495);
static_assert(offsetof(KALDURcfg, Ptr2External) == 1520);
static_assert(offsetof(KALDURcfg, ExternalDOS) == 1524);
static_assert(offsetof(KALDURcfg, ExternalOS2) == 4660);
static_assert(offsetof(KALDURcfg, InternetRecord) == 7796);
static_assert(offsetof(KALDURcfg, NotUsed1) == 8120);
static_assert(offsetof(KALDURcfg, KALDURversion) == 9441);
static_assert(offsetof(KALDURcfg, KALDURbuild) == 9443);
static_assert(offsetof(KALDURcfg, Reserved9444) == 9444);
static_assert(offsetof(KALDURcfg, FakeAka) == 9469);
static_assert(offsetof(KALDURcfg, BadTics) == 9477);
static_assert(offsetof(KALDURcfg, DupeTics) == 9538);
static_assert(offsetof(KALDURcfg, TicArchiveExt) == 9599);
static_assert(offsetof(KALDURcfg, SpacesAfterExChar) == 9640);
static_assert(offsetof(KALDURcfg, NotUsed2) == 9641);
static_assert(offsetof(KALDURcfg, Origin) == 9645);
static_assert(offsetof(KALDURcfg, Days) == 10865);
static_assert(offsetof(KALDURcfg, Month) == 11012);
static_assert(offsetof(KALDURcfg, Domains) == 11264);
static_assert(offsetof(KALDURcfg, NotUsed3) == 12384);
static_assert(offsetof(KALDURcfg, UplinkOpts) == 12964);
static_assert(offsetof(KALDURcfg, Uplink) == 12968);
static_assert(offsetof(KALDURcfg, KeepDate) == 14608);
static_assert(offsetof(KALDURcfg, Rescan) == 14609);
static_assert(offsetof(KALDURcfg, KeepNet) == 14610);
static_assert(offsetof(KALDURcfg, KeepRec) == 14611);
static_assert(offsetof(KALDURcfg, Swap) == 14612);
static_assert(offsetof(KALDURcfg, Exclude) == 14613);
static_assert(offsetof(KALDURcfg, FileCnt) == 14873);
static_assert(offsetof(KALDURcfg, Os2Priority) == 14882);
static_assert(offsetof(KALDURcfg, FilterAnsi) == 14883);
static_assert(offsetof(KALDURcfg, NodesDef) == 14884);
static_assert(offsetof(KALDURcfg, LogStyle) == 14971);
static_assert(offsetof(KALDURcfg, LocalRep) == 14972);
static_assert(offsetof(KALDURcfg, LogOptions) == 14973);
static_assert(offsetof(KALDURcfg, AkaMatch) == 14977);
static_assert(offsetof(KALDURcfg, ReplaceExt) == 15077);
static_assert(offsetof(KALDURcfg, KeepMgr) == 15078);
static_assert(offsetof(KALDURcfg, AreaMgrOpts) == 15079);
static_assert(offsetof(KALDURcfg, AutoAddNodes) == 15081);
static_assert(offsetof(KALDURcfg, PublicGroups) == 15082);
static_assert(offsetof(KALDURcfg, UseXEMS) == 15114);
static_assert(offsetof(KALDURcfg, MailerMode) == 15115);
static_assert(offsetof(KALDURcfg, DaysToKeepHis) == 15116);
static_assert(offsetof(KALDURcfg, MaxSizeOfHis) == 15117);
static_assert(offsetof(KALDURcfg, FEnumSystems) == 15118);
static_assert(offsetof(KALDURcfg, ExtendedChar) == 15119);
static_assert(offsetof(KALDURcfg, FilterFileID) == 15120);
static_assert(offsetof(KALDURcfg, OneLineFileID) == 15121);
static_assert(offsetof(KALDURcfg, KeepDays) == 15122);
static_assert(offsetof(KALDURcfg, DateFormat) == 15124);
static_assert(offsetof(KALDURcfg, StatSize) == 15125);
static_assert(offsetof(KALDURcfg, _4DOSmode) == 15127);
static_assert(offsetof(KALDURcfg, AreaMgrStr) == 15128);
static_assert(offsetof(KALDURcfg, NotUsed4) == 15233);
static_assert(offsetof(KALDURcfg, DBqueue) == 15297);
static_assert(offsetof(KALDURcfg, TagPath) == 15358);
static_assert(offsetof(KALDURcfg, AutoCleanUp) == 15419);
static_assert(offsetof(KALDURcfg, SortByGroup) == 15420);
static_assert(offsetof(KALDURcfg, NotUsed5) == 15421);
static_assert(offsetof(KALDURcfg, RedirectOutput) == 15451);
static_assert(offsetof(KALDURcfg, VirusErrorLvl) == 15452);
static_assert(offsetof(KALDURcfg, FilesToScan) == 15453);
static_assert(offsetof(KALDURcfg, MaxLineFileID) == 15454);
static_assert(offsetof(KALDURcfg, FileIDindent) == 15455);
static_assert(offsetof(KALDURcfg, InitDate) == 15456);
static_assert(offsetof(KALDURcfg, EchoToss) == 15460);
static_assert(offsetof(KALDURcfg, MaxTicPackSize) == 15521);
static_assert(offsetof(KALDURcfg, OldFilefind) == 15523);
static_assert(offsetof(KALDURcfg, TmpDir) == 15524);
static_assert(offsetof(KALDURcfg, NotUsed6) == 15585);
static_assert(offsetof(KALDURcfg, SetUploaderTo) == 15726);
static_assert(offsetof(KALDURcfg, AddArea) == 15727);
static_assert(offsetof(KALDURcfg, TemplatePath) == 15728);
static_assert(offsetof(KALDURcfg, UTCofs) == 15789);
static_assert(offsetof(KALDURcfg, MtaVirusLvl) == 15791);
static_assert(offsetof(KALDURcfg, MtaErrorLvl) == 15792);
static_assert(offsetof(KALDURcfg, MinSpace) == 15793);
static_assert(offsetof(KALDURcfg, Colors) == 15795);
static_assert(offsetof(KALDURcfg, FileBox) == 15836);
static_assert(offsetof(KALDURcfg, NotUsed7) == 15897);
static_assert(offsetof(KALDURcfg, RPLog) == 15958);
static_assert(offsetof(KALDURcfg, FilterString1) == 16019);
static_assert(offsetof(KALDURcfg, FilterString2) == 16040);
static_assert(offsetof(KALDURcfg, FilterString3) == 16061);
static_assert(offsetof(KALDURcfg, OS2RpPriority) == 16082);
static_assert(offsetof(KALDURcfg, InvalidFloExt) == 16083);
static_assert(offsetof(KALDURcfg, LastHD) == 16087);
static_assert(offsetof(KALDURcfg, NotUsed8) == 16088);
static_assert(offsetof(KALDURcfg, DupeCheck) == 16092);
static_assert(offsetof(KALDURcfg, MaxSizeToPack) == 16093);
static_assert(offsetof(KALDURcfg, messagecomp) == 16095);
static_assert(offsetof(KALDURcfg, BillPath) == 16096);
static_assert(offsetof(KALDURcfg, DupePath) == 16157);
static_assert(offsetof(KALDURcfg, NotUsed9) == 16218);
static_assert(offsetof(KALDURcfg, Unwanted) == 16710);
static_assert(offsetof(KALDURcfg, MaxMsgSize) == 16771);
static_assert(offsetof(KALDURcfg, OldBillsPath) == 16772);
static_assert(offsetof(KALDURcfg, InvoiceNr) == 16833);
static_assert(offsetof(KALDURcfg, AddToArchive) == 16837);
static_assert(offsetof(KALDURcfg, Semaphore) == 16898);
static_assert(offsetof(KALDURcfg, LongDescWidth) == 16959);
static_assert(offsetof(KALDURcfg, NotUsed10) == 16960);
static_assert(offsetof(KALDURcfg, __Wc_AddOrig) == 17102);
static_assert(offsetof(KALDURcfg, SFImode) == 17103);
static_assert(offsetof(KALDURcfg, Aka) == 17104);
static_assert(offsetof(KALDURcfg, RP) == 17432);

static_assert(sizeof(ExternalProgramRec) == 3136);
static_assert(offsetof(ExternalProgramRec, Archivers) == 0);
static_assert(offsetof(ExternalProgramRec, GUS) == 2400);
static_assert(offsetof(ExternalProgramRec, Scan) == 2590);
static_assert(offsetof(ExternalProgramRec, EAC) == 2780);
static_assert(offsetof(ExternalProgramRec, Editor) == 2970);
static_assert(offsetof(ExternalProgramRec, Extra) == 3031);

static_assert(sizeof(ArcRecord) == 240);
static_assert(offsetof(ArcRecord, Arc) == 0);
static_assert(offsetof(ArcRecord, UnArc) == 61);
static_assert(offsetof(ArcRecord, ArcCmd) == 122);
static_assert(offsetof(ArcRecord, UnArcCmd) == 143);
static_assert(offsetof(ArcRecord, BannerCmd) == 164);
static_assert(offsetof(ArcRecord, SigOfs) == 185);
static_assert(offsetof(ArcRecord, TICarc) == 187);
static_assert(offsetof(ArcRecord, Ext) == 206);
static_assert(offsetof(ArcRecord, Sig) == 210);

static_assert(sizeof(ProgramEntry) == 190);
static_assert(offsetof(ProgramEntry, Exe) == 0);
static_assert(offsetof(ProgramEntry, Opts) == 61);

static_assert(sizeof(InternetRec) == 324);
static_assert(offsetof(InternetRec, Addrs) == 0);
static_assert(offsetof(InternetRec, InBox) == 61);
static_assert(offsetof(InternetRec, OutBox) == 122);
static_assert(offsetof(InternetRec, SentBox) == 183);
static_assert(offsetof(InternetRec, Style) == 244);
static_assert(offsetof(InternetRec, Ext) == 245);
static_assert(offsetof(InternetRec, NextSubMsgId) == 249);
static_assert(offsetof(InternetRec, MessageSize) == 253);
static_assert(offsetof(InternetRec, ResendRate) == 254);
static_assert(offsetof(InternetRec, MaxRetry) == 255);
static_assert(offsetof(InternetRec, UUCP_sitename) == 256);
static_assert(offsetof(InternetRec, UUCP_hostname) == 287);
static_assert(offsetof(InternetRec, SpoolAge) == 318);
static_assert(offsetof(InternetRec, OutExt) == 319);
static_assert(offsetof(InternetRec, RouteNetmail) == 323);

static_assert(sizeof(DomainRec) == 28);
static_assert(offsetof(DomainRec, Zone) == 0);
static_assert(offsetof(DomainRec, Name) == 2);

static_assert(sizeof(AkaMatchRec) == 5);
static_assert(offsetof(AkaMatchRec, Zn) == 0);
static_assert(offsetof(AkaMatchRec, Aka) == 4);

static_assert(sizeof(ZoneNet) == 4);
static_assert(offsetof(ZoneNet, Zone) == 0);
static_assert(offsetof(ZoneNet, Net) == 2);

static_assert(sizeof(UplinkOptsRec) == 4);
static_assert(offsetof(UplinkOptsRec, RRrate) == 0);
static_assert(offsetof(UplinkOptsRec, RRtimes) == 1);
static_assert(offsetof(UplinkOptsRec, AutoRemove) == 2);
static_assert(offsetof(UplinkOptsRec, AAdelay) == 3);

static_assert(sizeof(UplinkRec) == 82);
static_assert(offsetof(UplinkRec, Aka) == 0);
static_assert(offsetof(UplinkRec, MgrProgram) == 8);
static_assert(offsetof(UplinkRec, MgrPassword) == 17);
static_assert(offsetof(UplinkRec, Attrib) == 34);
static_assert(offsetof(UplinkRec, Groups) == 36);
static_assert(offsetof(UplinkRec, AreasFile) == 68);
static_assert(offsetof(UplinkRec, UseAka) == 81);

static_assert(sizeof(NodeDefaultsRec) == 87);
static_assert(offsetof(NodeDefaultsRec, UseAka) == 0);
static_assert(offsetof(NodeDefaultsRec, FileStat) == 1);
static_assert(offsetof(NodeDefaultsRec, AreaMgrStat) == 2);
static_assert(offsetof(NodeDefaultsRec, TicFile) == 3);
static_assert(offsetof(NodeDefaultsRec, Message) == 4);
static_assert(offsetof(NodeDefaultsRec, Notify) == 5);
static_assert(offsetof(NodeDefaultsRec, Archiver) == 6);
static_assert(offsetof(NodeDefaultsRec, Forward) == 7);
static_assert(offsetof(NodeDefaultsRec, AutoAdd) == 8);
static_assert(offsetof(NodeDefaultsRec, PackMode) == 9);
static_assert(offsetof(NodeDefaultsRec, Remote) == 10);
static_assert(offsetof(NodeDefaultsRec, Groups) == 11);
static_assert(offsetof(NodeDefaultsRec, Extra1) == 43);

static_assert(sizeof(RPRec) == 452);
static_assert(offsetof(RPRec, Groups) == 0);
static_assert(offsetof(RPRec, SecGroups) == 32);
static_assert(offsetof(RPRec, InetReport) == 64);
static_assert(offsetof(RPRec, Report) == 73);
static_assert(offsetof(RPRec, MaxFiles) == 82);
static_assert(offsetof(RPRec, MaxSize) == 84);
static_assert(offsetof(RPRec, List) == 86);
static_assert(offsetof(RPRec, SecList) == 147);
static_assert(offsetof(RPRec, Active) == 208);
static_assert(offsetof(RPRec, UknList) == 209);
static_assert(offsetof(RPRec, UknGroups) == 270);
static_assert(offsetof(RPRec, SecMaxFiles) == 302);
static_assert(offsetof(RPRec, SecMaxSize) == 304);
static_assert(offsetof(RPRec, UknMaxFiles) == 306);
static_assert(offsetof(RPRec, UknMaxSize) == 308);
static_assert(offsetof(RPRec, UnSecAlias) == 310);
static_assert(offsetof(RPRec, SecAlias) == 371);
static_assert(offsetof(RPRec, FlagMode) == 432);
static_assert(offsetof(RPRec, MaxTime) == 433);
static_assert(offsetof(RPRec, UknMaxTime) == 434);
static_assert(offsetof(RPRec, SecMaxTime) == 435);
static_assert(offsetof(RPRec, CcToSysop) == 436);
static_assert(offsetof(RPRec, Extra) == 437);

static_assert(sizeof(FileAreaHeader) == 512);
static_assert(offsetof(FileAreaHeader, BBStype) == 0);
static_assert(offsetof(FileAreaHeader, SysPath) == 1);
static_assert(offsetof(FileAreaHeader, BBSPath) == 62);
static_assert(offsetof(FileAreaHeader, FilePath) == 123);
static_assert(offsetof(FileAreaHeader, ParentFile) == 184);
static_assert(offsetof(FileAreaHeader, UseFDB) == 245);
static_assert(offsetof(FileAreaHeader, LastMod) == 246);
static_assert(offsetof(FileAreaHeader, aBBStype) == 250);
static_assert(offsetof(FileAreaHeader, HighArea) == 251);
static_assert(offsetof(FileAreaHeader, Data1) == 253);
static_assert(offsetof(FileAreaHeader, Data2) == 255);
static_assert(offsetof(FileAreaHeader, Extra) == 257);

static_assert(sizeof(FileAreaRecord) == 230);
static_assert(offsetof(FileAreaRecord, Path) == 0);
static_assert(offsetof(FileAreaRecord, Name) == 61);
static_assert(offsetof(FileAreaRecord, List) == 142);
static_assert(offsetof(FileAreaRecord, Fnum) == 203);
static_assert(offsetof(FileAreaRecord, Fbrd) == 213);
static_assert(offsetof(FileAreaRecord, Sbrd) == 215);
static_assert(offsetof(FileAreaRecord, PathCRC) == 217);
static_assert(offsetof(FileAreaRecord, Fosf) == 221);
static_assert(offsetof(FileAreaRecord, Sosf) == 225);
static_assert(offsetof(FileAreaRecord, Attrib) == 229);

static_assert(sizeof(FileAreaDat) == 119);
static_assert(offsetof(FileAreaDat, AreaName) == 0);
static_assert(offsetof(FileAreaDat, AreaPath) == 31);
static_assert(offsetof(FileAreaDat, FileDatabase) == 99);
static_assert(offsetof(FileAreaDat, reserved) == 108);

// BBS type names, indexed by the BBStype of the file area list header.
inline constexpr const char* BBS_types[29] = {
    "RemoteAccess 1.11",  // 0
    "SuperBBS",  // 1
    "QuickBBS",  // 2
    "Maximus 2.0x",  // 3
    "EzyCom",  // 4
    "ProBoard",  // 5
    "RemoteAccess 2.0x",  // 6
    "Renegade 4.16",  // 7
    "PCBoard 15.x",  // 8
    "SpitFire",  // 9
    "Telegard 2.7",  // 10
    "TriBBS 5.x",  // 11
    "ExyCom 1.2",  // 12
    "TAG",  // 13
    "Renegade v04-05",  // 14
    "RemoteAccess 2.5x",  // 15
    "SearchLight",  // 16
    "TBBS",  // 17
    "LoraBBS 2.40",  // 18
    "Telegard 3.0",  // 19
    "TriBBS 10.x",  // 20
    "SynchroNet BBS 2.x",  // 21
    "Maximus 3.0x",  // 22
    "Concord 0.01 gamma 3",  // 23
    "QuickBBS 2.8x",  // 24
    "ShotGun Professional 1.38",  // 25
    "Terminate BBS",  // 26
    "Magic BBS",  // 27
    "WildCat!",  // 28
};

// The BBS type whose file area list is FILEAREA.DAT in the WildCat! BBS
// directory rather than FILEAREA.FIX.
inline constexpr int kWildCatBBS = 28;
