// The whole-record property (record_property.h): fillers for the sections of
// the main configuration whose own tests do not register one. They sit in
// one file because their order matters: the address table is filled first,
// and "AKA matching" and "Uplink manager" pick their own addresses from it.
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/sections/config/record_property.h"

namespace {

// A string of at most `max` characters (of the field's N), for the values
// whose import keeps fewer characters than the field holds.
template <std::size_t N>
void TextUpTo(RecordRandom& rnd, PString<N>& f, std::size_t max, bool upper = false) {
    std::string s(static_cast<std::size_t>(rnd.between(0, static_cast<long long>(max))), ' ');
    for (char& c : s) c = rnd.textChar(upper);
    SetP(f, s);
}

// An existing path, or now and then none (an empty value is allowed): one
// or two directory names joined by a backslash, the stored form, sometimes
// with a closing backslash. The directories are made in `dir`, where the
// import runs.
template <std::size_t N>
void ExistingPath(RecordRandom& rnd, PString<N>& f, const TempDir& dir) {
    if (rnd.between(0, 5) == 0) {
        SetP(f, "");
        return;
    }
    const auto name = [&rnd] {
        static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
        std::string n(static_cast<std::size_t>(rnd.between(1, 8)), 'A');
        for (char& c : n) c = kChars[rnd.between(0, sizeof kChars - 2)];
        return n;
    };
    std::string stored = name(), host = stored;
    if (rnd.flag()) {
        const std::string sub = name();
        stored += "\\" + sub;
        host += "/" + sub;
    }
    std::filesystem::create_directories(dir.path() / host);
    if (rnd.flag()) stored += "\\";
    SetP(f, stored);
}

std::uint8_t Byte(RecordRandom& rnd) { return static_cast<std::uint8_t>(rnd.between(0, 255)); }

// --- Network addresses, AKA matching, Uplink manager -----------------------

// An address or, now and then, an empty entry (all zeros: only a zone marks
// an entry in use, and an empty one is not written).
NetAddress AddressOrNone(RecordRandom& rnd) { return rnd.between(0, 3) ? rnd.address() : NetAddress{}; }

void FillNetwork(KALDURcfg& cfg, RecordRandom& rnd, const TempDir&) {
    cfg.FakeAka = AddressOrNone(rnd);
    for (NetAddress& a : cfg.Aka) a = AddressOrNone(rnd);
}
const bool kNetworkFiller = AddRecordFiller({"Network addresses", FillNetwork});

// An index into the address table that the import gives back for the
// address it names: an entry in use that is the first with its address.
// 0 when there is none, or by chance.
std::uint8_t OwnAddressIndex(const KALDURcfg& cfg, RecordRandom& rnd, bool zeroAllowed) {
    constexpr std::size_t kCount = sizeof cfg.Aka / sizeof cfg.Aka[0];
    const auto usable = [&cfg](std::size_t i) {
        if (cfg.Aka[i].Zone == 0) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (std::memcmp(&cfg.Aka[j], &cfg.Aka[i], sizeof(NetAddress)) == 0) return false;
        return true;
    };
    for (int tries = 0; tries < 64; ++tries) {
        const auto i = static_cast<std::size_t>(rnd.between(0, kCount - 1));
        if (usable(i)) return static_cast<std::uint8_t>(i);
    }
    for (std::size_t i = 0; i < kCount; ++i)
        if (usable(i)) return static_cast<std::uint8_t>(i);
    return zeroAllowed ? 0 : 255;
}

// The table is packed from its first entry.
void FillAkaMatch(KALDURcfg& cfg, RecordRandom& rnd, const TempDir&) {
    const long long used = rnd.between(0, 20);
    for (long long i = 0; i < used; ++i) {
        const std::uint8_t aka = OwnAddressIndex(cfg, rnd, false);
        if (aka == 255) break;  // no address in use to match with
        AkaMatchRec& m = cfg.AkaMatch[i];
        m.Zn.Zone = static_cast<std::uint16_t>(rnd.between(1, 65535));
        m.Zn.Net = static_cast<std::uint16_t>(rnd.between(0, 65535));
        m.Aka = aka;
    }
}
const bool kAkaMatchFiller = AddRecordFiller({"AKA matching", FillAkaMatch});

// The list is packed from slot 0; bits of Attrib without a key are cleared
// when the list is rebuilt.
void FillUplinks(KALDURcfg& cfg, RecordRandom& rnd, const TempDir&) {
    const long long used = rnd.between(0, 20);
    for (long long i = 0; i < used; ++i) {
        UplinkRec& u = cfg.Uplink[i];
        u.Aka = rnd.address();
        rnd.text(u.MgrProgram, true);
        rnd.text(u.MgrPassword, true);
        u.Attrib = static_cast<std::uint16_t>(rnd.between(0, 0x0F));
        rnd.groups(u.Groups);
        rnd.text(u.AreasFile);
        // An empty origin address keeps the 0 the rebuilt list starts with.
        u.UseAka = OwnAddressIndex(cfg, rnd, true);
    }
}
const bool kUplinksFiller = AddRecordFiller({"Uplink manager", FillUplinks});

// Both days are 1 to 30 (0 stores the default 30), the times at most 12.
void FillUplinkOptions(KALDURcfg& cfg, RecordRandom& rnd, const TempDir&) {
    cfg.UplinkOpts.RRrate = static_cast<std::uint8_t>(rnd.between(1, 30));
    cfg.UplinkOpts.RRtimes = static_cast<std::uint8_t>(rnd.between(0, 12));
    cfg.UplinkOpts.AutoRemove = rnd.flag();
    cfg.UplinkOpts.AAdelay = static_cast<std::uint8_t>(rnd.between(1, 30));
}
const bool kUplinkOptionsFiller = AddRecordFiller({"Uplink Options", FillUplinkOptions});

// --- Site information, Domain names, Origin lines ---------------------------

void FillSite(KALDURcfg& cfg, RecordRandom& rnd, const TempDir&) {
    rnd.text(cfg.BBSname);
    rnd.text(cfg.Pline1, true);
    rnd.text(cfg.Pline2, true);
    rnd.text(cfg.Pline3, true);
    rnd.text(cfg.Location);
    rnd.text(cfg.Sysop);
    rnd.text(cfg.Baud, true);
    rnd.text(cfg.Flags, true);
}
const bool kSiteFiller = AddRecordFiller({"Site information", FillSite});

// A domain of zone 0 is not written; its entry keeps what was loaded.
void FillDomains(KALDURcfg& cfg, RecordRandom& rnd, const TempDir&) {
    for (DomainRec& d : cfg.Domains) {
        if (rnd.between(0, 3) == 0) continue;
        d.Zone = static_cast<std::uint16_t>(rnd.between(1, 65535));
        rnd.text(d.Name);
    }
}
void KeepUnwrittenDomains(KALDURcfg& want, const KALDURcfg& loaded) {
    for (std::size_t i = 0; i < std::size(want.Domains); ++i)
        if (want.Domains[i].Zone == 0) want.Domains[i] = loaded.Domains[i];
}
const bool kDomainsFiller = AddRecordFiller({"Domain names", FillDomains, KeepUnwrittenDomains});

// An empty origin line is not written; it keeps what was loaded.
void FillOrigins(KALDURcfg& cfg, RecordRandom& rnd, const TempDir&) {
    for (auto& o : cfg.Origin) rnd.text(o);
}
void KeepUnwrittenOrigins(KALDURcfg& want, const KALDURcfg& loaded) {
    for (std::size_t i = 0; i < std::size(want.Origin); ++i)
        if (want.Origin[i].len == 0) want.Origin[i] = loaded.Origin[i];
}
const bool kOriginsFiller = AddRecordFiller({"Origin lines", FillOrigins, KeepUnwrittenOrigins});

// --- Pathnames, Filenames ----------------------------------------------------

void FillPaths(KALDURcfg& cfg, RecordRandom& rnd, const TempDir& dir) {
    for (PString<60>* p : {&cfg.WcBBSpath, &cfg.MSGpath, &cfg.inNETmail, &cfg.OutNetmail, &cfg.Inbound,
                           &cfg.SecInbound, &cfg.OutBound, &cfg.PktPath, &cfg.PktOut, &cfg.TicPath, &cfg.Queue,
                           &cfg.DBqueue, &cfg.FileBox, &cfg.ListPath, &cfg.RcvdPath, &cfg.BadPath, &cfg.DupePath,
                           &cfg.TagPath, &cfg.TmpDir, &cfg.TemplatePath, &cfg.BillPath, &cfg.OldBillsPath})
        ExistingPath(rnd, *p, dir);
}
const bool kPathsFiller = AddRecordFiller({"Pathnames", FillPaths});

// The alias and the lists of unwanted and wanted files must exist; logs and
// semaphores need not.
void FillFilenames(KALDURcfg& cfg, RecordRandom& rnd, const TempDir& dir) {
    ExistingPath(rnd, cfg.Alias, dir);
    ExistingPath(rnd, cfg.Unwanted, dir);
    ExistingPath(rnd, cfg.AddToArchive, dir);
    for (PString<60>* p : {&cfg.LOGfile, &cfg.AreaLog, &cfg.RPLog, &cfg.FixLogFile, &cfg.BadTics, &cfg.DupeTics,
                           &cfg.EchoToss, &cfg.Semaphore, &cfg.EchoSemaphore})
        rnd.text(*p);
}
const bool kFilenamesFiller = AddRecordFiller({"Filenames", FillFilenames});

// --- Archivers and programs, External program options -----------------------

// One program set: ten archivers, the programs (a program name keeps 12
// characters, the scanner's switches 50) and the reserved bytes.
void FillProgramSet(ExternalProgramRec& set, RecordRandom& rnd) {
    for (ArcRecord& a : set.Archivers) {
        rnd.text(a.Arc);
        rnd.text(a.UnArc);
        rnd.text(a.ArcCmd);
        rnd.text(a.UnArcCmd);
        rnd.text(a.BannerCmd);
        a.SigOfs = static_cast<std::uint16_t>(rnd.between(0, 65535));
        rnd.text(a.TICarc);
        rnd.text(a.Ext, true);
        rnd.text(a.Sig);
    }
    TextUpTo(rnd, set.Scan.Exe, 12);
    TextUpTo(rnd, set.Scan.Opts, 50);
    TextUpTo(rnd, set.EAC.Exe, 12);
    rnd.text(set.EAC.Opts);
    TextUpTo(rnd, set.GUS.Exe, 12);
    rnd.text(set.GUS.Opts);
    rnd.text(set.Editor);
    rnd.bytes(set.Extra, sizeof set.Extra);
}
void FillPrograms(KALDURcfg& cfg, RecordRandom& rnd, const TempDir&) {
    FillProgramSet(cfg.ExternalDOS, rnd);
    FillProgramSet(cfg.ExternalOS2, rnd);
}
const bool kProgramsFiller = AddRecordFiller({"Archivers and programs (DOS, OS/2)", FillPrograms});

// "Redirect output" is written Yes for 1 alone, so only 0 and 1 survive.
void FillExternalOptions(KALDURcfg& cfg, RecordRandom& rnd, const TempDir&) {
    cfg.Swap = Byte(rnd);
    cfg.RedirectOutput = rnd.flag();
    cfg.VirusErrorLvl = Byte(rnd);
    cfg.FilesToScan = Byte(rnd);
    cfg.MtaVirusLvl = Byte(rnd);
    cfg.MtaErrorLvl = Byte(rnd);
}
const bool kExternalOptionsFiller = AddRecordFiller({"External program options", FillExternalOptions});

// --- Global options, Log options ---------------------------------------------

// "Last hard drive": none (0) or a character that a value carries, neither
// blank nor control character.
void FillGlobal(KALDURcfg& cfg, RecordRandom& rnd, const TempDir&) {
    cfg.LogStyle = Byte(rnd);
    cfg.MailerMode = Byte(rnd);
    cfg.DateFormat = Byte(rnd);
    cfg.messagecomp = Byte(rnd);
    cfg.LocalRep = rnd.flag();
    cfg.ReplaceExt = rnd.flag();
    cfg.OldFilefind = Byte(rnd);
    cfg.Os2Priority = static_cast<std::int8_t>(rnd.between(-31, 31));
    cfg.OS2RpPriority = static_cast<std::uint8_t>(static_cast<std::int8_t>(rnd.between(-31, 31)));
    cfg.LastHD = static_cast<std::uint8_t>(rnd.between(0, 3) ? rnd.between(0x21, 0xFF) : 0);
    cfg.KeepNet = rnd.flag();
    cfg.KeepDays = static_cast<std::uint16_t>(rnd.between(0, 365));
    cfg.StatSize = static_cast<std::uint16_t>(rnd.between(0, 512));
    cfg.UTCofs = static_cast<std::int16_t>(rnd.between(-12, 12));
    cfg.MaxMsgSize = static_cast<std::uint8_t>(rnd.between(0, 64));
    cfg.InvoiceNr = static_cast<std::int32_t>(static_cast<std::uint32_t>(rnd.between(0, 0xFFFFFFFFLL)));
    cfg.SFImode = rnd.flag();
    cfg.AutoCleanUp = rnd.flag();
    cfg.__Wc_AddOrig = rnd.flag();
}
const bool kGlobalFiller = AddRecordFiller({"Global options", FillGlobal});

void FillLogOptions(KALDURcfg& cfg, RecordRandom& rnd, const TempDir&) {
    cfg.LogOptions = static_cast<std::int32_t>(static_cast<std::uint32_t>(rnd.between(0, 0xFFFFFFFFLL)));
}
// Bits 14 to 30 have no key, and bit 10 ("Dummy option") is never written.
void KeepLogBits(KALDURcfg& want, const KALDURcfg& loaded) {
    constexpr std::uint32_t kUnwritten = 0x7FFFC000u | 0x400u;
    want.LogOptions = static_cast<std::int32_t>((static_cast<std::uint32_t>(want.LogOptions) & ~kUnwritten) |
                                                (static_cast<std::uint32_t>(loaded.LogOptions) & kUnwritten));
}
const bool kLogOptionsFiller = AddRecordFiller({"Log options", FillLogOptions, KeepLogBits});

// --- Internet, Request processor ---------------------------------------------

// Each number's import stores a default outside its range: retries and
// delay 1 to 254, message size 1 to 16, spool age 5 to 30.
void FillInternet(KALDURcfg& cfg, RecordRandom& rnd, const TempDir& dir) {
    InternetRec& i = cfg.InternetRecord;
    rnd.text(i.Addrs);
    ExistingPath(rnd, i.InBox, dir);
    ExistingPath(rnd, i.OutBox, dir);
    ExistingPath(rnd, i.SentBox, dir);
    rnd.text(i.Ext, true);
    rnd.text(i.OutExt, true);
    i.MaxRetry = static_cast<std::uint8_t>(rnd.between(1, 254));
    i.ResendRate = static_cast<std::uint8_t>(rnd.between(1, 254));
    i.MessageSize = static_cast<std::uint8_t>(rnd.between(1, 16));
    i.SpoolAge = static_cast<std::uint8_t>(rnd.between(5, 30));
    i.Style = Byte(rnd);
    i.RouteNetmail = rnd.flag();
    rnd.text(i.UUCP_sitename);
    rnd.text(i.UUCP_hostname);
    i.NextSubMsgId = static_cast<std::int32_t>(static_cast<std::uint32_t>(rnd.between(0, 0xFFFFFFFFLL)));
}
// Kaldur's running message counter has no key.
void KeepSubMsgId(KALDURcfg& want, const KALDURcfg& loaded) {
    want.InternetRecord.NextSubMsgId = loaded.InternetRecord.NextSubMsgId;
}
const bool kInternetFiller = AddRecordFiller({"Internet", FillInternet, KeepSubMsgId});

// Written in its own export group. The unlisted alias is the record's Alias,
// which the "Filenames" filler sets. The three time limits have no key.
void FillRequestProcessor(KALDURcfg& cfg, RecordRandom& rnd, const TempDir& dir) {
    RPRec& rp = cfg.RP;
    const auto count = [&rnd] { return static_cast<std::uint16_t>(rnd.between(0, 9999)); };
    rp.Active = rnd.flag();
    rnd.text(rp.Report, true);
    rnd.text(rp.InetReport, true);
    rp.FlagMode = Byte(rnd);
    rp.CcToSysop = Byte(rnd);
    rnd.groups(rp.UknGroups);
    ExistingPath(rnd, rp.UknList, dir);
    rp.UknMaxFiles = count();
    rp.UknMaxSize = count();
    ExistingPath(rnd, rp.UnSecAlias, dir);
    rnd.groups(rp.Groups);
    ExistingPath(rnd, rp.List, dir);
    rp.MaxFiles = count();
    rp.MaxSize = count();
    ExistingPath(rnd, rp.SecAlias, dir);
    rnd.groups(rp.SecGroups);
    ExistingPath(rnd, rp.SecList, dir);
    rp.SecMaxFiles = count();
    rp.SecMaxSize = count();
    rp.MaxTime = Byte(rnd);
    rp.UknMaxTime = Byte(rnd);
    rp.SecMaxTime = Byte(rnd);
    rnd.bytes(rp.Extra, sizeof rp.Extra);
}
void KeepRequestTimes(KALDURcfg& want, const KALDURcfg& loaded) {
    want.RP.MaxTime = loaded.RP.MaxTime;
    want.RP.UknMaxTime = loaded.RP.UknMaxTime;
    want.RP.SecMaxTime = loaded.RP.SecMaxTime;
}
const bool kRequestProcessorFiller =
    AddRecordFiller({"Request processor", FillRequestProcessor, KeepRequestTimes, 512});

}  // namespace
