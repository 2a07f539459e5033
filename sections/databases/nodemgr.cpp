// The node manager sections: "Node manager defaults" carries the node
// defaults of the main configuration (the values a newly added system starts
// with); "Node manager system" carries one block per system of NODEFILE.FIX,
// in the order of NODEFILE.IDX.
#include "sections/databases/nodemgr.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "sections/database.h"
#include "text/title_line.h"
#include "text/keytable.h"
#include "context/run.h"
#include "text/support.h"
#include "text/text_out.h"
#include "sections/sections.h"

extern const char kNodeDefaultsTitle[] = "Node manager defaults";
extern const char kNodeSystemTitle[] = "Node manager system";

namespace {

const char* const File_attach_statusKeys[] = {"None", "Hold", "Crash", "Direct", "Hold Direct", "Crash Direct"};
const char* const Tic_file_modeKeys[] = {"None", "Normal TIC file", "Advanced TIC file"};
const char* const Packing_modeKeys[] = {"No packing", "Pack TIC files", "Pack ALL files", "TIC + file"};
const char* const Enable_modeKeys[] = {"Nothing", "Mail", "Files", "Mail and files", "Everything on hold"};
const char* const GateWay_modeKeys[] = {"No", "Local mail only", "Re-routed mail only", "Local and re-routed mail"};
const char* const BillingKeys[] = {"No", "Yes", "Membership"};
const char* const Send_billKeys[] = {"Monthly", "Weekly", "Direct", "Yearly"};

// "Send bill" outside its table means monthly.
long long SendBillRule(long long v) {
    v &= 0xFF;
    return v > 3 ? 0 : v;
}

// An option number written without a name, "(n)"; read as any number, its
// low bits stored.
class NumberOnlyCodec final : public KeyCodec {
public:
    constexpr NumberOnlyCodec() = default;
    void write(Run&, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override {
        PutOptionNumber(out, key, LoadInt(static_cast<const std::uint8_t*>(rec) + d.off, d.size, false));
    }
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState&) const override {
        ReadOptionNumber(run, d, value, rec);
        return {};
    }
};
constexpr NumberOnlyCodec kNumberOnly;

// The archiver number is written with a name for the reader of the text:
// archivers 1 to 6 by their section titles, 7 to 10 by the extension of the
// DOS archiver of that slot; 0 stands for ZIP.
std::string ArchiverName(const Run& run, unsigned n) {
    if (n == 0) return "ZIP";
    if (n <= 6) return kArchiverTitles[n - 1];
    if (n <= 10) return std::string(run.stAF_CFG.ExternalDOS.Archivers[n - 1].Ext.view());
    return "Unknown";
}
constexpr NamedOptionCodec kArchiver(ArchiverName);

// "Send on" is a day of the month: its low 8 bits, at most 28. A billed
// system would be sent its bill on day 0: it becomes day 1.
class SendDayCodec final : public KeyCodec {
public:
    constexpr SendDayCodec() = default;
    void write(Run&, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override {
        PutNumber(out, key, static_cast<const std::uint8_t*>(rec)[d.off]);
    }
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState&) const override {
        auto& r = *static_cast<NodeMGRrec*>(rec);
        long long n;
        const bool whole = ReadWholeNumber(value, n);
        const long long v = n & 0xFF;
        r.SendDay = static_cast<std::uint8_t>(v > 28 ? 28 : v);
        if (r.Billing == 1 && r.SendDay == 0) r.SendDay = 1;
        if (!whole || r.SendDay != n)
            StoredOtherwise(run, d.key, value,
                            !whole ? "is not a number"
                                   : r.SendDay == 1 && n == 0 ? "is no day for a billed system" : "is outside 0..28",
                            std::to_string(r.SendDay));
        return {};
    }
};
constexpr SendDayCodec kSendDay;

// -1 is AKA matching; an address that is none of the system's falls back to it.
constexpr OwnAddressCodec kNodeUseAka("Setup/Aka matching", AkaChoice::AkaMatching, AkaChoice::AkaMatching);

// Keys of the defaults section, in the order they are written.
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
    Custom("Compression type", FIELD(NodeDefaultsRec, Archiver), kArchiver),
    Hex("Extra", FIELD(NodeDefaultsRec, Extra1)),
};
const KeyTable kNodeDefaults(Node_defaultsKeys);

// Keys of a system block, in the order they are written. "System" starts
// a record.
constexpr KeyDef Node_mgrKeys[] = {
    Address("System", FIELD(NodeMGRrec, Aka), kStartsRecord),
    Quoted("Sysop", FIELD(NodeMGRrec, Sysop)),
    Quoted("Holding directory", FIELD(NodeMGRrec, SystemPath)),
    Address("Route via", FIELD(NodeMGRrec, ViaNode)),
    Groups("Authorized groups", FIELD(NodeMGRrec, Groups)),
    Quoted("Fileecho password", FIELD(NodeMGRrec, Password), kUpper),
    Quoted("AreaMgr password", FIELD(NodeMGRrec, MgrPassword), kUpper),
    Quoted("PKT Password", FIELD(NodeMGRrec, PKTpassword), kUpper),
    Custom("Use Aka", FIELD(NodeMGRrec, UseAka), kNodeUseAka),
    Option("File attach status", FIELD(NodeMGRrec, FileStat), File_attach_statusKeys),
    Option("Other mail status", FIELD(NodeMGRrec, AreaMgrStat), File_attach_statusKeys),
    Option("TIC file mode", FIELD(NodeMGRrec, TicFile), Tic_file_modeKeys),
    Option("Packing mode", FIELD(NodeMGRrec, PackMode), Packing_modeKeys),
    Custom("Compression type", FIELD(NodeMGRrec, Archiver), kArchiver),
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
    Custom("Send on", FIELD(NodeMGRrec, SendDay), kSendDay),
    {"Send bill", Codec::Option, FIELD(NodeMGRrec, SendBill), 0, 0, 0, 0,
     Send_billKeys, std::size(Send_billKeys), SendBillRule},
    Money("Add %", FIELD(NodeMGRrec, AddPercentage), 0, 5000),
    Money("Membership fee", FIELD(NodeMGRrec, MembershipFee), -9999999, 9999999),
    Custom("Reserved", FIELD(NodeMGRrec, Reserved), kNumberOnly),
    Hex("Extra", FIELD(NodeMGRrec, Extra)),
};

const KeyTable& SystemTable() {
    static const KeyTable t(Node_mgrKeys);
    return t;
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

const Database<NodeMGRrec, NodeMGRidx> kNodes{
    .base = "NODEFILE",
    .title = kNodeSystemTitle,
    .group = "Nodes configuration",
    .bit = 10,
    .commitRank = 8,
    .startKey = {"System", nullptr},
    .keys = SystemTable,
    .entry = [](const NodeMGRrec& r, NodeMGRidx& e) {
        if (r.Aka.Zone == 0) return false;
        e.Aka = r.Aka;
        return true;
    },
    .less = [](const Run&, const NodeMGRidx& a, const NodeMGRidx& b) { return NodeIndexLess(a.Aka, b.Aka); },
    // A new system starts with the node defaults in memory, so a defaults
    // section read earlier in the same import applies to it.
    .start = [](const Run& run, NodeMGRrec& rec) {
        const NodeDefaultsRec& def = run.stAF_CFG.NodesDef;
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
    },
    .recordKey = [](const NodeMGRrec& r) { return r.Aka.Zone == 0 ? std::string() : BytesKey(r.Aka); },
};

// The defaults come first, then the systems.
void NodesOut(Run& run) {
    TextOut& out = *run.fpOutput;
    out.line(std::string("[") + kNodeDefaultsTitle + "]");
    WriteKeys(run, out, kNodeDefaults, &run.stAF_CFG.NodesDef);
    out.line("");
    ExportDatabase(run, kNodes);
}

void NodeDefaultsIn(Run& run) {
    ReadTableSection(run, kNodeDefaults, &run.stAF_CFG.NodesDef);
}

void NodesIn(Run& run) { ImportDatabase(run, kNodes); }

extern const DatabaseEntry kNodeDatabase = EntryOf<kNodes>(NodesOut, NodesIn);
