#include "sections/setup_merge.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace {

// A field (count 1), a list whose lines stand alone (count its lines), or
// a set of bits each of which is a setting of its own (bits).
struct Member {
    std::size_t off, size, count;
    const char* name;
    bool bits = false;
};

#define SIZE_OF(m) sizeof(std::declval<KALDURcfg&>().m)
#define WHOLE(m) Member{offsetof(KALDURcfg, m), SIZE_OF(m), 1, #m}
#define LINES_OF(m) std::extent_v<std::remove_reference_t<decltype(std::declval<KALDURcfg&>().m)>>
#define EACH(m) Member{offsetof(KALDURcfg, m), SIZE_OF(m), LINES_OF(m), #m}
#define BITS(m) Member{offsetof(KALDURcfg, m), SIZE_OF(m), 8 * SIZE_OF(m), #m, true}
constexpr Member kMembers[] = {
    WHOLE(versionID), WHOLE(WcBBSpath), WHOLE(inNETmail), WHOLE(MSGpath), WHOLE(Inbound), WHOLE(LOGfile),
    WHOLE(PktPath), WHOLE(PktOut), WHOLE(Queue), WHOLE(TicPath), WHOLE(Alias), WHOLE(EchoSemaphore), WHOLE(RcvdPath),
    WHOLE(FixLogFile), WHOLE(BadPath), WHOLE(AreaLog), WHOLE(OutBound), WHOLE(OutNetmail), WHOLE(SecInbound),
    WHOLE(Sysop), WHOLE(Reserved1130), WHOLE(ListPath), WHOLE(BBSname), WHOLE(Baud), WHOLE(Flags), WHOLE(Location),
    WHOLE(Comment), WHOLE(Pline1), WHOLE(Pline2), WHOLE(Pline3), WHOLE(Marker), WHOLE(Reserved1470),
    WHOLE(Reserved1495), WHOLE(Ptr2External), EACH(ExternalDOS.Archivers), WHOLE(ExternalDOS.GUS),
    WHOLE(ExternalDOS.Scan), WHOLE(ExternalDOS.EAC), WHOLE(ExternalDOS.Editor), WHOLE(ExternalDOS.Extra),
    EACH(ExternalOS2.Archivers), WHOLE(ExternalOS2.GUS), WHOLE(ExternalOS2.Scan), WHOLE(ExternalOS2.EAC),
    WHOLE(ExternalOS2.Editor), WHOLE(ExternalOS2.Extra), WHOLE(InternetRecord.Addrs), WHOLE(InternetRecord.InBox),
    WHOLE(InternetRecord.OutBox), WHOLE(InternetRecord.SentBox), WHOLE(InternetRecord.Style),
    WHOLE(InternetRecord.Ext), WHOLE(InternetRecord.NextSubMsgId), WHOLE(InternetRecord.MessageSize),
    WHOLE(InternetRecord.ResendRate), WHOLE(InternetRecord.MaxRetry), WHOLE(InternetRecord.UUCP_sitename),
    WHOLE(InternetRecord.UUCP_hostname), WHOLE(InternetRecord.SpoolAge), WHOLE(InternetRecord.OutExt),
    WHOLE(InternetRecord.RouteNetmail), WHOLE(NotUsed1), WHOLE(KALDURversion), WHOLE(KALDURbuild),
    WHOLE(Reserved9444), WHOLE(FakeAka), WHOLE(BadTics), WHOLE(DupeTics), WHOLE(TicArchiveExt),
    WHOLE(SpacesAfterExChar), WHOLE(NotUsed2), EACH(Origin), EACH(Days), EACH(Month), WHOLE(Domains), WHOLE(NotUsed3),
    WHOLE(UplinkOpts.RRrate), WHOLE(UplinkOpts.RRtimes), WHOLE(UplinkOpts.AutoRemove), WHOLE(UplinkOpts.AAdelay),
    WHOLE(Uplink), WHOLE(KeepDate), WHOLE(Rescan), WHOLE(KeepNet), WHOLE(KeepRec), WHOLE(Swap), WHOLE(Exclude),
    WHOLE(FileCnt), WHOLE(Os2Priority), WHOLE(FilterAnsi), WHOLE(NodesDef.UseAka), WHOLE(NodesDef.FileStat),
    WHOLE(NodesDef.AreaMgrStat), WHOLE(NodesDef.TicFile), WHOLE(NodesDef.Message), WHOLE(NodesDef.Notify),
    WHOLE(NodesDef.Archiver), WHOLE(NodesDef.Forward), WHOLE(NodesDef.AutoAdd), WHOLE(NodesDef.PackMode),
    WHOLE(NodesDef.Remote), WHOLE(NodesDef.Groups), WHOLE(NodesDef.Extra1), WHOLE(LogStyle), WHOLE(LocalRep),
    BITS(LogOptions), WHOLE(AkaMatch), WHOLE(ReplaceExt), WHOLE(KeepMgr), BITS(AreaMgrOpts), WHOLE(AutoAddNodes),
    WHOLE(PublicGroups), WHOLE(UseXEMS), WHOLE(MailerMode), WHOLE(DaysToKeepHis), WHOLE(MaxSizeOfHis),
    WHOLE(FEnumSystems), WHOLE(ExtendedChar), WHOLE(FilterFileID), WHOLE(OneLineFileID), WHOLE(KeepDays),
    WHOLE(DateFormat), WHOLE(StatSize), WHOLE(_4DOSmode), EACH(AreaMgrStr), WHOLE(NotUsed4), WHOLE(DBqueue),
    WHOLE(TagPath), WHOLE(AutoCleanUp), WHOLE(SortByGroup), WHOLE(NotUsed5), WHOLE(RedirectOutput),
    WHOLE(VirusErrorLvl), WHOLE(FilesToScan), WHOLE(MaxLineFileID), WHOLE(FileIDindent), WHOLE(InitDate),
    WHOLE(EchoToss), WHOLE(MaxTicPackSize), WHOLE(OldFilefind), WHOLE(TmpDir), WHOLE(NotUsed6), WHOLE(SetUploaderTo),
    WHOLE(AddArea), WHOLE(TemplatePath), WHOLE(UTCofs), WHOLE(MtaVirusLvl), WHOLE(MtaErrorLvl), WHOLE(MinSpace),
    WHOLE(Colors), WHOLE(FileBox), WHOLE(NotUsed7), WHOLE(RPLog), WHOLE(FilterString1), WHOLE(FilterString2),
    WHOLE(FilterString3), WHOLE(OS2RpPriority), WHOLE(InvalidFloExt), WHOLE(LastHD), WHOLE(NotUsed8),
    WHOLE(DupeCheck), WHOLE(MaxSizeToPack), WHOLE(messagecomp), WHOLE(BillPath), WHOLE(DupePath), WHOLE(NotUsed9),
    WHOLE(Unwanted), WHOLE(MaxMsgSize), WHOLE(OldBillsPath), WHOLE(InvoiceNr), WHOLE(AddToArchive), WHOLE(Semaphore),
    WHOLE(LongDescWidth), WHOLE(NotUsed10), WHOLE(__Wc_AddOrig), WHOLE(SFImode), WHOLE(Aka), WHOLE(RP.Groups),
    WHOLE(RP.SecGroups), WHOLE(RP.InetReport), WHOLE(RP.Report), WHOLE(RP.MaxFiles), WHOLE(RP.MaxSize),
    WHOLE(RP.List), WHOLE(RP.SecList), WHOLE(RP.Active), WHOLE(RP.UknList), WHOLE(RP.UknGroups),
    WHOLE(RP.SecMaxFiles), WHOLE(RP.SecMaxSize), WHOLE(RP.UknMaxFiles), WHOLE(RP.UknMaxSize), WHOLE(RP.UnSecAlias),
    WHOLE(RP.SecAlias), WHOLE(RP.FlagMode), WHOLE(RP.MaxTime), WHOLE(RP.UknMaxTime), WHOLE(RP.SecMaxTime),
    WHOLE(RP.CcToSysop), WHOLE(RP.Extra),
};
#undef SIZE_OF
#undef LINES_OF
#undef WHOLE
#undef EACH
#undef BITS

std::vector<SetupField> MakeFields() {
    std::vector<SetupField> fields;
    for (const Member& m : kMembers) {
        if (m.bits) {
            for (std::size_t i = 0; i < m.count; ++i)
                fields.push_back({m.off, m.size, std::string(m.name) + " bit " + std::to_string(i), std::uint32_t{1} << i});
            continue;
        }
        if (m.count == 1) {
            fields.push_back({m.off, m.size, m.name});
            continue;
        }
        const std::size_t each = m.size / m.count;
        for (std::size_t i = 0; i < m.count; ++i)
            fields.push_back({m.off + i * each, each, std::string(m.name) + "[" + std::to_string(i + 1) + "]", 0});
    }
    return fields;
}

}  // namespace

std::span<const SetupField> SetupFields() {
    static const std::vector<SetupField> fields = MakeFields();
    return fields;
}

SetupMerged MergeSetup(const KALDURcfg& base, const KALDURcfg& disk, KALDURcfg& text) {
    SetupMerged out;
    KALDURcfg merged = text;
    const auto* b = reinterpret_cast<const unsigned char*>(&base);
    const auto* d = reinterpret_cast<const unsigned char*>(&disk);
    const auto* t = reinterpret_cast<const unsigned char*>(&text);
    auto* m = reinterpret_cast<unsigned char*>(&merged);
    // The bits of a little-endian number of n bytes (at most 4) at p.
    auto number = [](const unsigned char* p, std::size_t n) {
        std::uint32_t v = 0;
        for (std::size_t i = n; i-- > 0;) v = (v << 8) | p[i];
        return v;
    };
    for (const SetupField& f : SetupFields()) {
        if (f.mask != 0) {
            const std::uint32_t bb = number(b + f.off, f.size) & f.mask, dd = number(d + f.off, f.size) & f.mask,
                                tt = number(t + f.off, f.size) & f.mask;
            if (dd == bb) continue;
            if (tt == bb) {
                for (std::size_t i = 0; i < f.size; ++i) {
                    const auto bit = static_cast<unsigned char>(f.mask >> (8 * i));
                    m[f.off + i] = static_cast<unsigned char>((m[f.off + i] & ~bit) | (d[f.off + i] & bit));
                }
                out.keptFromDisk.push_back(f.name);
            } else if (tt != dd) {
                out.conflicts.push_back(f.name);
            }
            continue;
        }
        const bool onDisk = std::memcmp(d + f.off, b + f.off, f.size) != 0;
        if (!onDisk) continue;
        const bool inText = std::memcmp(t + f.off, b + f.off, f.size) != 0;
        if (!inText) {
            std::memcpy(m + f.off, d + f.off, f.size);
            out.keptFromDisk.push_back(f.name);
        } else if (std::memcmp(t + f.off, d + f.off, f.size) != 0) {
            out.conflicts.push_back(f.name);
        }
    }
    if (out.conflicts.empty()) text = merged;
    return out;
}
