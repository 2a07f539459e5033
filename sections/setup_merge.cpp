#include "sections/setup_merge.h"

#include <cstring>
#include <type_traits>

namespace {

struct Member {
    std::size_t off, size, count;
    const char* name;
};

#define WHOLE(m) Member{offsetof(KALDURcfg, m), sizeof(KALDURcfg::m), 1, #m}
#define EACH(m) Member{offsetof(KALDURcfg, m), sizeof(KALDURcfg::m), std::extent_v<decltype(KALDURcfg::m)>, #m}
constexpr Member kMembers[] = {
    WHOLE(versionID), WHOLE(WcBBSpath), WHOLE(inNETmail), WHOLE(MSGpath), WHOLE(Inbound), WHOLE(LOGfile),
    WHOLE(PktPath), WHOLE(PktOut), WHOLE(Queue), WHOLE(TicPath), WHOLE(Alias), WHOLE(EchoSemaphore), WHOLE(RcvdPath),
    WHOLE(FixLogFile), WHOLE(BadPath), WHOLE(AreaLog), WHOLE(OutBound), WHOLE(OutNetmail), WHOLE(SecInbound),
    WHOLE(Sysop), WHOLE(Reserved1130), WHOLE(ListPath), WHOLE(BBSname), WHOLE(Baud), WHOLE(Flags), WHOLE(Location),
    WHOLE(Comment), WHOLE(Pline1), WHOLE(Pline2), WHOLE(Pline3), WHOLE(Marker), WHOLE(Reserved1470),
    WHOLE(Reserved1495), WHOLE(Ptr2External), WHOLE(ExternalDOS), WHOLE(ExternalOS2), WHOLE(InternetRecord),
    WHOLE(NotUsed1), WHOLE(KALDURversion), WHOLE(KALDURbuild), WHOLE(Reserved9444), WHOLE(FakeAka), WHOLE(BadTics),
    WHOLE(DupeTics), WHOLE(TicArchiveExt), WHOLE(SpacesAfterExChar), WHOLE(NotUsed2), EACH(Origin), EACH(Days),
    EACH(Month), WHOLE(Domains), WHOLE(NotUsed3), WHOLE(UplinkOpts), WHOLE(Uplink), WHOLE(KeepDate), WHOLE(Rescan),
    WHOLE(KeepNet), WHOLE(KeepRec), WHOLE(Swap), WHOLE(Exclude), WHOLE(FileCnt), WHOLE(Os2Priority),
    WHOLE(FilterAnsi), WHOLE(NodesDef), WHOLE(LogStyle), WHOLE(LocalRep), WHOLE(LogOptions), WHOLE(AkaMatch),
    WHOLE(ReplaceExt), WHOLE(KeepMgr), WHOLE(AreaMgrOpts), WHOLE(AutoAddNodes), WHOLE(PublicGroups), WHOLE(UseXEMS),
    WHOLE(MailerMode), WHOLE(DaysToKeepHis), WHOLE(MaxSizeOfHis), WHOLE(FEnumSystems), WHOLE(ExtendedChar),
    WHOLE(FilterFileID), WHOLE(OneLineFileID), WHOLE(KeepDays), WHOLE(DateFormat), WHOLE(StatSize), WHOLE(_4DOSmode),
    EACH(AreaMgrStr), WHOLE(NotUsed4), WHOLE(DBqueue), WHOLE(TagPath), WHOLE(AutoCleanUp), WHOLE(SortByGroup),
    WHOLE(NotUsed5), WHOLE(RedirectOutput), WHOLE(VirusErrorLvl), WHOLE(FilesToScan), WHOLE(MaxLineFileID),
    WHOLE(FileIDindent), WHOLE(InitDate), WHOLE(EchoToss), WHOLE(MaxTicPackSize), WHOLE(OldFilefind), WHOLE(TmpDir),
    WHOLE(NotUsed6), WHOLE(SetUploaderTo), WHOLE(AddArea), WHOLE(TemplatePath), WHOLE(UTCofs), WHOLE(MtaVirusLvl),
    WHOLE(MtaErrorLvl), WHOLE(MinSpace), WHOLE(Colors), WHOLE(FileBox), WHOLE(NotUsed7), WHOLE(RPLog),
    WHOLE(FilterString1), WHOLE(FilterString2), WHOLE(FilterString3), WHOLE(OS2RpPriority), WHOLE(InvalidFloExt),
    WHOLE(LastHD), WHOLE(NotUsed8), WHOLE(DupeCheck), WHOLE(MaxSizeToPack), WHOLE(messagecomp), WHOLE(BillPath),
    WHOLE(DupePath), WHOLE(NotUsed9), WHOLE(Unwanted), WHOLE(MaxMsgSize), WHOLE(OldBillsPath), WHOLE(InvoiceNr),
    WHOLE(AddToArchive), WHOLE(Semaphore), WHOLE(LongDescWidth), WHOLE(NotUsed10), WHOLE(__Wc_AddOrig),
    WHOLE(SFImode), WHOLE(Aka), WHOLE(RP),
};
#undef WHOLE
#undef EACH

std::vector<SetupField> MakeFields() {
    std::vector<SetupField> fields;
    for (const Member& m : kMembers) {
        if (m.count == 1) {
            fields.push_back({m.off, m.size, m.name});
            continue;
        }
        const std::size_t each = m.size / m.count;
        for (std::size_t i = 0; i < m.count; ++i)
            fields.push_back({m.off + i * each, each, std::string(m.name) + "[" + std::to_string(i + 1) + "]"});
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
    for (const SetupField& f : SetupFields()) {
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
