// The node manager sections: "Node manager defaults" carries the node
// defaults of the main configuration (the values a newly added system starts
// with); "Node manager system" carries one block per system of NODEFILE.FIX,
// in the order of NODEFILE.IDX.
#include "sections/databases/nodemgr.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/database.h"
#include "driver/dispatch.h"
#include "driver/keytable.h"
#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/support.h"
#include "driver/text_out.h"
#include "sections/sections.h"

namespace {

constexpr int kDefaultsTitle = 40;  // "Node manager defaults" in SectionKeys
constexpr int kSystemTitle = 41;    // "Node manager system"
constexpr int kFirstArcTitle = 8;   // "ARC": archivers 1 to 6 are named by their titles

const char* const File_attach_statusKeys[] = {"None", "Hold", "Crash", "Direct", "Hold Direct", "Crash Direct"};
const char* const Tic_file_modeKeys[] = {"None", "Normal TIC file", "Advanced TIC file"};
const char* const Packing_modeKeys[] = {"No packing", "Pack TIC files", "Pack ALL files", "TIC + file"};
const char* const Enable_modeKeys[] = {"Nothing", "Mail", "Files", "Mail and files", "Everything on hold"};
const char* const GateWay_modeKeys[] = {"No", "Local mail only", "Re-routed mail only", "Local and re-routed mail"};
const char* const BillingKeys[] = {"No", "Yes", "Membership"};
const char* const Send_billKeys[] = {"Monthly", "Weekly", "Direct", "Yearly"};

constexpr std::string_view kAkaMatching = "Setup/Aka matching";

// "Send on" is a day of the month: its low 8 bits, at most 28.
long long SendDayRule(long long v) {
    v &= 0xFF;
    return v > 28 ? 28 : v;
}
// "Send bill" outside its table means monthly.
long long SendBillRule(long long v) {
    v &= 0xFF;
    return v > 3 ? 0 : v;
}

// The archiver number is written with a name for the reader of the text:
// archivers 1 to 6 by their section titles, 7 to 10 by the extension of the
// DOS archiver of that slot; 0 stands for ZIP.
void ArchiverOut(TextOut& out, const LineKey& key, const KALDURcfg& cfg, unsigned n) {
    std::string_view name;
    if (n == 0)
        name = "ZIP";
    else if (n <= 6)
        name = SectionKeys[kFirstArcTitle + n - 1];
    else if (n <= 10)
        name = cfg.ExternalDOS.Archivers[n - 1].Ext.view();
    else
        name = "Unknown";
    PutOption(out, key, n, name);
}

// Keys of the defaults section, in the order they are written.
enum DefaultsKey { kDefCompression = 10 };
constexpr KeyDef Node_defaultsKeys[] = {
    Groups("Authorized groups", FIELD(NodeDefaultsRec, Groups)),
    Option("File attach status", FIELD(NodeDefaultsRec, FileStat), File_attach_statusKeys),
    Option("Other mail status", FIELD(NodeDefaultsRec, AreaMgrStat), File_attach_statusKeys),
    Option("TIC file mode", FIELD(NodeDefaultsRec, TicFile), Tic_file_modeKeys),
    Option("Packing mode", FIELD(NodeDefaultsRec, PackMode), Packing_modeKeys),
    YesNo("Include template file", FIELD(NodeDefaultsRec, Message)),
    YesNo("Send notify list", FIELD(NodeDefaultsRec, Notify)),
    YesNo("Forward requests", FIELD(NodeDefaultsRec, Forward)),
    YesNo("Allow Auto-add", FIELD(NodeDefaultsRec, AutoAdd)),
    YesNo("Remote maintenance", FIELD(NodeDefaultsRec, Remote)),
    {"Compression type", Codec::Option, FIELD(NodeDefaultsRec, Archiver), kNoLimit},
    Hex("Extra", FIELD(NodeDefaultsRec, Extra1)),
};
static_assert(std::string_view(Node_defaultsKeys[kDefCompression].key) == "Compression type");
const KeyTable kNodeDefaults(Node_defaultsKeys);

// Keys of a system block, in the order they are written. The quirks, each
// handled beside the table: "System" starts a record; "Use Aka" names an
// entry of the address table by its address; "Compression type" is written
// with the archiver's name; "Send on" becomes 1 when a billed system would
// be sent its bill on day 0; "Reserved" is an option number without a name.
enum SystemKey { kSystem = 0, kUseAka = 8, kCompression = 13, kSendOn = 37, kReserved = 41 };
constexpr KeyDef Node_mgrKeys[] = {
    Address("System", FIELD(NodeMGRrec, Aka)),
    Quoted("Sysop", FIELD(NodeMGRrec, Sysop)),
    Quoted("Holding directory", FIELD(NodeMGRrec, SystemPath)),
    Address("Route via", FIELD(NodeMGRrec, ViaNode)),
    Groups("Authorized groups", FIELD(NodeMGRrec, Groups)),
    Quoted("Fileecho password", FIELD(NodeMGRrec, Password), kUpper),
    Quoted("AreaMgr password", FIELD(NodeMGRrec, MgrPassword), kUpper),
    Quoted("PKT Password", FIELD(NodeMGRrec, PKTpassword), kUpper),
    {"Use Aka", Codec::Ignore, FIELD(NodeMGRrec, UseAka)},
    Option("File attach status", FIELD(NodeMGRrec, FileStat), File_attach_statusKeys),
    Option("Other mail status", FIELD(NodeMGRrec, AreaMgrStat), File_attach_statusKeys),
    Option("TIC file mode", FIELD(NodeMGRrec, TicFile), Tic_file_modeKeys),
    Option("Packing mode", FIELD(NodeMGRrec, PackMode), Packing_modeKeys),
    {"Compression type", Codec::Option, FIELD(NodeMGRrec, Archiver), kNoLimit},
    Comment(";{Internet settings}"),
    Quoted("Internet Address", FIELD(NodeMGRrec, Internet)),
    Option("Send", FIELD(NodeMGRrec, EnableInternet), Enable_modeKeys),
    Bit("\xC3" "Crash mail", FIELD(NodeMGRrec, MailStatus), kCrashMail),
    Bit("\xC0" "Hold mail", FIELD(NodeMGRrec, MailStatus), kHoldMail),
    Option("Act as GateWay", FIELD(NodeMGRrec, GateWay), GateWay_modeKeys),
    YesNo("Encode FREQs", FIELD(NodeMGRrec, EncodeFREQ)),
    Comment(";{Advanced options}"),
    YesNo("Inactive", FIELD(NodeMGRrec, Inactive)),
    YesNo("Copy other files", FIELD(NodeMGRrec, CopyOther)),
    YesNo("Include template file", FIELD(NodeMGRrec, Message)),
    YesNo("Send notify list", FIELD(NodeMGRrec, Notify)),
    YesNo("Notify new fileechos", FIELD(NodeMGRrec, RepNewEchos)),
    YesNo("Forward requests", FIELD(NodeMGRrec, Forward)),
    YesNo("Allow Auto-add", FIELD(NodeMGRrec, AutoAdd)),
    YesNo("Remote maintenance", FIELD(NodeMGRrec, Remote)),
    YesNo("Send .TIC with Freq", FIELD(NodeMGRrec, SendTicWFreq)),
    Comment(";{Cost Sharing Options}"),
    Option("Billing", FIELD(NodeMGRrec, Billing), BillingKeys),
    Groups("Bill groups", FIELD(NodeMGRrec, BillGroups)),
    Money("Credit", FIELD(NodeMGRrec, Credit), -9999999, 9999999),
    Money("Warn level", FIELD(NodeMGRrec, WarnLevel), -9999999, 9999999),
    Money("Stop level", FIELD(NodeMGRrec, StopLevel), -9999999, 9999999),
    NumberRule("Send on", FIELD(NodeMGRrec, SendDay), SendDayRule),
    {"Send bill", Codec::Option, FIELD(NodeMGRrec, SendBill), 0, 0, 0, 0,
     Send_billKeys, std::size(Send_billKeys), SendBillRule},
    Money("Add %", FIELD(NodeMGRrec, AddPercentage), 0, 5000),
    Money("Membership fee", FIELD(NodeMGRrec, MembershipFee), -9999999, 9999999),
    {"Reserved", Codec::Option, FIELD(NodeMGRrec, Reserved), kNoLimit},
    Hex("Extra", FIELD(NodeMGRrec, Extra)),
};
static_assert(std::string_view(Node_mgrKeys[kUseAka].key) == "Use Aka");
static_assert(std::string_view(Node_mgrKeys[kCompression].key) == "Compression type");
static_assert(std::string_view(Node_mgrKeys[kSendOn].key) == "Send on");
static_assert(std::string_view(Node_mgrKeys[kReserved].key) == "Reserved");
const KeyTable kNodeSystem(Node_mgrKeys);

SystemKey KeyOf(const KeyDef* d) { return static_cast<SystemKey>(kNodeSystem.indexOf(d)); }

// The "Use Aka" line: AKA matching, or the address of the table entry the
// system uses (empty for an entry without an address, or one outside the table).
void UseAkaOut(TextOut& out, const LineKey& key, const KALDURcfg& cfg, int useAka) {
    if (useAka == -1)
        PutKey(out, key, kAkaMatching);
    else if (useAka < 0 || useAka >= static_cast<int>(std::size(cfg.Aka)))
        PutKey(out, key, "");
    else
        AddressOut(out, key, cfg.Aka[useAka]);
}

// Reads "Use Aka": the entry of the address table (the main address or any
// of the 40 AKAs) that holds the address, or -1 for AKA matching. Returns
// true when the value named an address and so was resolved against the table.
bool ReadUseAka(Run& run, std::string_view value, std::int8_t& useAka) {
    useAka = -1;
    if (value.empty() || equalsNoCase(value, kAkaMatching)) return false;
    NetAddress a;
    ReadAddress(a, value);
    if (a.Zone == 0) return false;
    const int found = FindAka(run.stAF_CFG, a);
    if (found >= 0) {
        useAka = static_cast<std::int8_t>(found);
        return true;
    }
    run.warn("Use Aka: " + std::string(value) + " is none of this system's addresses; AKA matching used");
    return true;
}

// A new system starts with the node defaults in memory, so a defaults section
// read earlier in the same import applies to it.
void StartSystem(const NodeDefaultsRec& def, NodeMGRrec& rec) {
    std::memset(&rec, 0, sizeof rec);
    rec.Groups = def.Groups;
    rec.FileStat = def.FileStat;
    rec.AreaMgrStat = def.AreaMgrStat;
    rec.TicFile = def.TicFile;
    rec.PackMode = def.PackMode;
    rec.Message = def.Message;
    rec.Notify = def.Notify;
    rec.Forward = def.Forward;
    rec.AutoAdd = def.AutoAdd;
    rec.Remote = def.Remote;
    rec.Archiver = def.Archiver;
}

void WriteDefaults(Run& run, TextOut& out) {
    const NodeDefaultsRec& def = run.stAF_CFG.NodesDef;
    WriteFixedKeys<Node_defaultsKeys>(run, out, kNodeDefaults, &def, [&](auto i, const LineKey& key) {
        if constexpr (decltype(i)::value == kDefCompression) {
            ArchiverOut(out, key, run.stAF_CFG, def.Archiver);
            return true;
        }
        return false;
    });
    out.line("");
}

void WriteSystem(Run& run, TextOut& out, const NodeMGRrec& rec) {
    WriteFixedKeys<Node_mgrKeys>(run, out, kNodeSystem, &rec, [&](auto i, const LineKey& key) {
        constexpr std::size_t k = decltype(i)::value;
        if constexpr (k == kUseAka)
            UseAkaOut(out, key, run.stAF_CFG, rec.UseAka);
        else if constexpr (k == kCompression)
            ArchiverOut(out, key, run.stAF_CFG, rec.Archiver);
        else if constexpr (k == kReserved)
            PutOptionNumber(out, key, rec.Reserved);
        else
            return false;
        return true;
    });
    out.line("");
}

// One number of the address text "zone:net/node.point", compared as its
// decimal digits followed by the separator that comes after it.
int CompareAddressPart(unsigned a, unsigned b, char sep) {
    if (a == b) return 0;
    char x[8], y[8];
    char* ex = std::to_chars(x, x + 6, a).ptr;
    char* ey = std::to_chars(y, y + 6, b).ptr;
    *ex++ = sep;
    *ey++ = sep;
    return std::string_view(x, static_cast<std::size_t>(ex - x))
        .compare(std::string_view(y, static_cast<std::size_t>(ey - y)));
}

}  // namespace

// Texts that differ first in one number differ within that number and its
// separator (no separator is a digit), so the parts can be compared in turn
// without forming whole texts; the point ends the text.
bool NodeIndexLess(const NetAddress& a, const NetAddress& b) {
    if (int c = CompareAddressPart(a.Zone, b.Zone, ':')) return c < 0;
    if (int c = CompareAddressPart(a.Net, b.Net, '/')) return c < 0;
    if (int c = CompareAddressPart(a.Node, b.Node, '.')) return c < 0;
    return CompareAddressPart(a.Point, b.Point, '\0') < 0;
}

int NodesOut(Run& run) {
    TextOut& out = *run.fpOutput;
    char title[64];
    out.line(TitleLine(kDefaultsTitle, TitleForm::Plain, title));
    WriteDefaults(run, out);

    run.section = SectionKeys[kSystemTitle];  // names the section in what is reported
    DbReader db(run, "NODEFILE", sizeof(NodeMGRidx));
    if (db.open() != DbReader::State::Open) return 1;
    out.line(TitleLine(kSystemTitle, TitleForm::Plain, title));

    NodeMGRidx stNM_IDX;
    NodeMGRrec stNM_REC;
    while (db.nextIndex(&stNM_IDX)) {
        if (!db.readRecord(stNM_IDX.Offset, sizeof stNM_REC, &stNM_REC, sizeof stNM_REC)) continue;
        WriteSystem(run, out, stNM_REC);
    }
    return 0;
}

int NodeDefaultsIn(Run& run) {
    ReadTableSection(run, kNodeDefaults, &run.stAF_CFG.NodesDef);
    return 0;
}

int NodesIn(Run& run) {
    LineReader& in = *run.fpInput;
    DbWriter db(run, "NODEFILE", sizeof(NodeMGRrec));
    if (!db.create()) {
        in.SkipSection();
        return 2;
    }

    NodeMGRrec stNM_REC;
    std::memset(&stNM_REC, 0, sizeof stNM_REC);
    bool started = false;
    KeyState hex(kNodeSystem);
    const KeyDef* last = nullptr;  // the lines of a system come in table order

    for (; !in.atTitle(); in.GetLine()) {
        const KeyDef* d = last = kNodeSystem.find(in.szKey, last);
        if (!d) {
            run.warn(in.szKey + ": unknown key, ignored");
            continue;
        }
        const SystemKey k = KeyOf(d);
        if (k == kSystem) {
            if (started && !db.append(&stNM_REC)) {
                in.SkipSection();
                return 3;
            }
            StartSystem(run.stAF_CFG.NodesDef, stNM_REC);
            started = true;
            hex.reset();
        } else if (!started) {
            run.warn(in.szKey + ": before the first System line, ignored");
            continue;
        }
        if (k == kUseAka) {
            if (ReadUseAka(run, in.szOption, stNM_REC.UseAka)) db.usesAka = true;
            continue;
        }
        ApplyKey(run, kNodeSystem, *d, &stNM_REC, hex);
        if (k == kSendOn && stNM_REC.Billing == 1 && stNM_REC.SendDay == 0) stNM_REC.SendDay = 1;
    }
    if (started && !db.append(&stNM_REC)) return 3;

    const bool ok = db.finish<NodeMGRidx>(
        [](const std::uint8_t* rec, std::uint32_t recno, NodeMGRidx& e) {
            std::memcpy(&e.Aka, rec + offsetof(NodeMGRrec, Aka), sizeof e.Aka);
            if (e.Aka.Zone == 0) return false;
            e.Offset = static_cast<std::uint16_t>(recno);
            return true;
        },
        [](const NodeMGRidx& a, const NodeMGRidx& b) { return NodeIndexLess(a.Aka, b.Aka); });
    return ok ? 0 : 3;
}
