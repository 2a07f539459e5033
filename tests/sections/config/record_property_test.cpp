// The whole main configuration record through the text and back: random
// records filled by the fillers of every section family (record_property.h),
// exported, and imported over another random record.
#include "tests/sections/config/record_property.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

std::vector<RecordFiller>& Fillers() {
    static std::vector<RecordFiller> fillers;
    return fillers;
}

// Fields no section carries: they keep the bytes of the record the text is
// imported over. Two sub-records are carried by other export groups than
// "Main configuration"; they count as carried only when a filler asks for
// their group.
struct Uncarried {
    const char* field;
    std::size_t off, size;
    std::int32_t carriedByGroup;  // 0: never carried
};
#define UNCARRIED(f, group) Uncarried{#f, offsetof(KALDURcfg, f), sizeof(KALDURcfg::f), group}
const Uncarried kUncarried[] = {
    UNCARRIED(versionID, 0),     UNCARRIED(Reserved1130, 0),  UNCARRIED(Comment, 0),
    UNCARRIED(Marker, 0),        UNCARRIED(Reserved1470, 0),  UNCARRIED(Reserved1495, 0),
    UNCARRIED(Ptr2External, 0),  UNCARRIED(KALDURversion, 0), UNCARRIED(KALDURbuild, 0),
    UNCARRIED(Reserved9444, 0),  UNCARRIED(Rescan, 0),        UNCARRIED(UseXEMS, 0),
    UNCARRIED(DaysToKeepHis, 0), UNCARRIED(MaxSizeOfHis, 0),  UNCARRIED(InitDate, 0),
    UNCARRIED(Colors, 0),
    UNCARRIED(NodesDef, 1024),  // "Nodes configuration"
    UNCARRIED(RP, 512),         // "Request processor configuration"
};
#undef UNCARRIED

std::int32_t ExportMask() {
    std::int32_t mask = 1;
    for (const RecordFiller& f : Fillers()) mask |= f.exportBits;
    return mask;
}

bool IsUncarried(const Uncarried& u, std::int32_t mask) {
    return u.carriedByGroup == 0 || (mask & u.carriedByGroup) == 0;
}

// Random bytes where no section carries anything, zeros elsewhere, then
// every filler's values.
KALDURcfg RandomRecord(std::uint32_t seed, const TempDir& dir, std::int32_t mask) {
    RecordRandom rnd(seed);
    KALDURcfg cfg{};
    auto* bytes = reinterpret_cast<std::uint8_t*>(&cfg);
    for (const Uncarried& u : kUncarried)
        if (IsUncarried(u, mask)) rnd.bytes(bytes + u.off, u.size);
    // The node defaults' Use Aka names a place in the address table, which
    // the import follows: a random place could name an address the text
    // removes, and the import then rightly refuses. Uncarried, it names a
    // place outside the table.
    const Uncarried* nodes = std::find_if(std::begin(kUncarried), std::end(kUncarried),
                                          [](const Uncarried& u) { return std::strcmp(u.field, "NodesDef") == 0; });
    if (IsUncarried(*nodes, mask))
        cfg.NodesDef.UseAka = static_cast<std::uint8_t>(rnd.between(std::size(cfg.Aka), 255));
    for (const RecordFiller& f : Fillers()) f.fill(cfg, rnd, dir);
    return cfg;
}

// The differing byte ranges, with the uncarried field they lie in if any.
std::string Differences(const KALDURcfg& got, const KALDURcfg& want) {
    const auto* g = reinterpret_cast<const std::uint8_t*>(&got);
    const auto* w = reinterpret_cast<const std::uint8_t*>(&want);
    std::ostringstream os;
    int shown = 0;
    for (std::size_t i = 0; i < sizeof(KALDURcfg) && shown < 12;) {
        if (g[i] == w[i]) { ++i; continue; }
        std::size_t j = i;
        while (j < sizeof(KALDURcfg) && g[j] != w[j]) ++j;
        os << "  bytes " << i << ".." << j - 1;
        for (const Uncarried& u : kUncarried)
            if (i >= u.off && i < u.off + u.size) os << " (" << u.field << ", carried by no section)";
        os << ": got " << int(g[i]) << ", want " << int(w[i]) << "\n";
        ++shown;
        i = j;
    }
    return os.str();
}

}  // namespace

bool AddRecordFiller(const RecordFiller& filler) {
    Fillers().push_back(filler);
    return true;
}

TEST(RecordPropertyTest, RandomRecordsSurviveExportAndImportOverAnotherRecord) {
    ASSERT_FALSE(Fillers().empty());
    std::string sections;
    for (const RecordFiller& f : Fillers()) sections += std::string(sections.empty() ? "" : "; ") + f.sections;
    const std::int32_t mask = ExportMask();
    const std::string exportArg = "EXPORT:" + std::to_string(mask);

    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", fillers: " + sections);
        TempDir dir;
        const KALDURcfg exported = RandomRecord(seed, dir, mask);
        const KALDURcfg loaded = RandomRecord(seed + 100000, dir, mask);

        dir.writeSetup(exported);
        const RunResult ex = RunIn(dir, {"KALDUR.INI", exportArg});
        ASSERT_EQ(ex.code, 0) << ex.err;

        dir.writeSetup(loaded);
        dir.write("KALDUR.INI", WithoutExportedLines(dir.read("KALDUR.INI")));
        const RunResult im = RunIn(dir, {"KALDUR.INI", "IMPORT"});
        ASSERT_EQ(im.code, 0) << im.err;
        // An unchanged exported text imports without a word, but for the
        // addresses and uplinks of the record imported over that the
        // rebuilt tables drop.
        for (const std::string& line : Lines(im.err))
            EXPECT_TRUE(line.find(" has no line in the section and is removed from the address table") !=
                            std::string::npos ||
                        line.find(" has no block in the section and is removed from the uplinks") != std::string::npos)
                << line;

        KALDURcfg want = exported;
        auto* w = reinterpret_cast<std::uint8_t*>(&want);
        const auto* l = reinterpret_cast<const std::uint8_t*>(&loaded);
        for (const Uncarried& u : kUncarried)
            if (IsUncarried(u, mask)) std::memcpy(w + u.off, l + u.off, u.size);
        for (const RecordFiller& f : Fillers())
            if (f.keepLoaded) f.keepLoaded(want, loaded);

        const KALDURcfg got = dir.readSetup();
        ASSERT_EQ(std::memcmp(&got, &want, sizeof want), 0) << Differences(got, want);
    }
}
