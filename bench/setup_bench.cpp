// Export and import of the main configuration (SETUP.FIX) with every
// string full and every table entry in use, beside a plain copy of the same
// bytes.
#include <cstring>
#include <string>

#include "bench/bench_db.h"

namespace {

using namespace bench;

const std::string kPath(60, 'p');  // a directory of the scratch directory: the path tests pass

// The 60 characters fill the field to its capacity, so the string is full and yet names a
// directory that MakeSetup creates. kPath must not be shorter than 60, as the copy reads that many
// bytes.
void Dir60(PString<60>& f) {
    f.len = 60;
    std::memcpy(f.s, kPath.data(), 60);
}

// Spreads n over net and node, with nodes from 1 to 100, so different n give different addresses:
// 0 gives 2:280/1, 99 gives 2:280/100 and 100 gives 2:281/1.
NetAddress Addr(int n) { return {2, static_cast<std::uint16_t>(280 + n / 100), static_cast<std::uint16_t>(n % 100 + 1), 0}; }

// Serves both the DOS and the OS/2 record of the configuration, which therefore end up with the
// same contents.
void FillArchivers(ExternalProgramRec& e) {
    for (ArcRecord& a : e.Archivers) {
        Full(a.Arc, 'a');
        Full(a.UnArc, 'u');
        Full(a.ArcCmd, 'c');
        Full(a.UnArcCmd, 'x');
        Full(a.BannerCmd, 'b');
        a.SigOfs = 2;
        Full(a.TICarc, 't');
        Full(a.Ext, 'e');
        Full(a.Sig, '4');
    }
    for (ProgramEntry* p : {&e.GUS, &e.Scan, &e.EAC}) {
        Full(p->Exe, 'x');
        Full(p->Opts, 'o');
    }
    Full(e.Editor, 'd');
}

// Dir has already written a SETUP.FIX when it calls this, and the one written here replaces it
// whole. Whatever the export needs from the configuration must therefore be set here, including
// the number of systems.
void MakeSetup(const fs::path& dir) {
    // Made before returning, because Dir runs the export right after this function and the paths
    // in the configuration point here.
    fs::create_directories(dir / kPath);
    KALDURcfg c;
    // The struct goes to the file as raw bytes, so fields not set below, and any padding, must
    // hold zeros rather than leftover stack contents.
    std::memset(&c, 0, sizeof c);
    for (PString<60>* p : {&c.inNETmail, &c.MSGpath, &c.Inbound, &c.LOGfile, &c.PktPath, &c.PktOut, &c.Queue,
                           &c.TicPath, &c.Alias, &c.EchoSemaphore, &c.RcvdPath, &c.FixLogFile, &c.BadPath,
                           &c.AreaLog, &c.OutBound, &c.OutNetmail, &c.SecInbound, &c.ListPath, &c.BadTics,
                           &c.DupeTics, &c.DBqueue, &c.TagPath, &c.EchoToss, &c.TmpDir, &c.TemplatePath,
                           &c.FileBox, &c.RPLog, &c.BillPath, &c.DupePath, &c.Unwanted, &c.OldBillsPath,
                           &c.AddToArchive, &c.Semaphore, &c.Comment})
        Dir60(*p);
    Full(c.Sysop, 's');
    Full(c.BBSname, 'B');
    Full(c.Baud, '9');
    Full(c.Flags, 'F');
    Full(c.Location, 'L');
    Full(c.Pline1, '1');
    Full(c.Pline2, '2');
    Full(c.Pline3, '3');
    FillArchivers(c.ExternalDOS);
    FillArchivers(c.ExternalOS2);
    InternetRec& i = c.InternetRecord;
    for (PString<60>* p : {&i.Addrs, &i.InBox, &i.OutBox, &i.SentBox}) Dir60(*p);
    Full(i.Ext, 'e');
    Full(i.UUCP_sitename, 's');
    Full(i.UUCP_hostname, 'h');
    Full(i.OutExt, 'o');
    // Gives 2:289/100, apart from the uplinks (500 to 519) and the own addresses (0 to 40).
    c.FakeAka = Addr(999);
    Full(c.TicArchiveExt, 'z');
    for (auto& o : c.Origin) Full(o, 'O');
    for (auto& d : c.Days) Full(d, 'D');
    for (auto& m : c.Month) Full(m, 'M');
    for (int n = 0; n < 40; ++n) {
        c.Domains[n].Zone = static_cast<std::uint16_t>(n + 1);
        Full(c.Domains[n].Name, 'n');
    }
    // One loop fills three tables, so each needs at least 20 entries. The uplinks get 2:285/1 to
    // 2:285/20, and the number pairs in AkaMatch run from 1 and 100 to 20 and 119.
    for (int n = 0; n < 20; ++n) {
        UplinkRec& u = c.Uplink[n];
        u.Aka = Addr(500 + n);
        Full(u.MgrProgram, 'm');
        Full(u.MgrPassword, 'P');
        std::memset(u.Groups.bits, 0x55, sizeof u.Groups.bits);
        Full(u.AreasFile, 'a');
        c.AkaMatch[n] = {{static_cast<std::uint16_t>(n + 1), static_cast<std::uint16_t>(n + 100)}, 1};
        Full(c.Exclude[n], 'X');
    }
    Full(c.FileCnt, 'f');
    std::memset(c.NodesDef.Groups.bits, 0x55, sizeof c.NodesDef.Groups.bits);
    std::memset(c.PublicGroups.bits, 0x55, sizeof c.PublicGroups.bits);
    // Takes the place of the count Dir wrote from Db::systems, which is lost when the file is
    // replaced.
    c.FEnumSystems = kMaxExportSystems;
    for (auto& s : c.AreaMgrStr) Full(s, 'A');
    Full(c.Colors, 'C');
    Full(c.FilterString1, 'f');
    Full(c.FilterString2, 'g');
    Full(c.FilterString3, 'h');
    Full(c.InvalidFloExt, 'i');
    for (int n = 0; n < 41; ++n) c.Aka[n] = Addr(n);
    // A reference into c, so what is filled through it is part of the record written below.
    RPRec& r = c.RP;
    std::memset(r.Groups.bits, 0x55, sizeof r.Groups.bits);
    std::memset(r.SecGroups.bits, 0x55, sizeof r.SecGroups.bits);
    std::memset(r.UknGroups.bits, 0x55, sizeof r.UknGroups.bits);
    Full(r.InetReport, 'I');
    Full(r.Report, 'R');
    for (PString<60>* p : {&r.List, &r.SecList, &r.UknList, &r.UnSecAlias, &r.SecAlias}) Dir60(*p);
    // Opening the file without append mode truncates it, so nothing of the earlier SETUP.FIX
    // remains and the file is exactly one record long.
    WriteFile(dir / "SETUP.FIX", &c, 1);
}

// The main configuration and the request processor: everything SETUP.FIX holds.
const int kRegistered = (Register({"SETUP", "EXPORT:513", 1, {"SETUP.FIX"}, MakeSetup}), 0);

}  // namespace
