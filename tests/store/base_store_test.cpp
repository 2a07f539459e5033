// The store of the bases an export keeps: found again by the files they
// were read from, shared by exports of unchanged files, pruned to the 16
// used last and those of the last 30 days.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/base_store.h"
#include "tests/support/mem_fs.h"

namespace {

BaseToStore Base(std::vector<ExportedFile> files, std::string bytes) {
    return {std::move(files), PiecedBytes{{std::move(bytes)}}};
}

ExportedFile Mark(const std::string& name, std::uint64_t size, std::uint32_t crc) { return {name, size, crc}; }

std::vector<std::string> BaseFiles(MemFs& fs) {
    std::vector<std::string> names;
    for (unsigned slot = 0; slot < 64; ++slot) {
        char name[16];
        std::snprintf(name, sizeof name, "TOVBASE.%03X", slot);
        if (fs.exists(name)) names.push_back(name);
    }
    return names;
}

TEST(BaseStoreTest, ABaseIsFoundByItsFilesAndSharedByUnchangedExports) {
    MemFs fs;
    BaseStore store(fs, "");
    const std::vector<ExportedFile> setup{Mark("SETUP.FIX", 17884, 0x1A2B3C4D)};
    const std::vector<ExportedFile> fareas{Mark("FAREAS.FIX", 900, 1), Mark("FAREAS.IDX", 30, 2)};
    ASSERT_TRUE(store.store({Base(setup, "setup bytes"), {fareas, PiecedBytes{{"rec", "ords"}}}}, 1000));
    EXPECT_EQ(store.find(setup), "setup bytes");
    EXPECT_EQ(store.find(fareas), "records") << "stored in pieces, found whole";
    EXPECT_EQ(store.find(std::vector<ExportedFile>{Mark("SETUP.FIX", 17884, 0x1A2B3C4E)}), std::nullopt);
    EXPECT_EQ(store.find(std::vector<ExportedFile>{fareas[0]}), std::nullopt);

    // The same files again: no new base, only its time is new.
    ASSERT_TRUE(store.store({Base(setup, "setup bytes")}, 2000));
    EXPECT_EQ(BaseFiles(fs).size(), 2u);
    const auto list = store.list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].time, 2000);
    EXPECT_EQ(list[0].files, setup);

    // A base whose bytes were changed is none.
    fs.write(BaseFiles(fs)[1], "recordz");
    EXPECT_EQ(store.find(fareas), std::nullopt);
    // Nor is a list line of another form.
    fs.write(kBaseListName, "000 12 nonsense\n");
    EXPECT_EQ(store.find(setup), std::nullopt);
}

TEST(BaseStoreTest, KeepsTheSixteenUsedLastAndThoseOfTheLastThirtyDays) {
    const std::int64_t day = 24 * 3600, now = 400 * day;
    for (const bool recent : {false, true}) {
        SCOPED_TRACE(recent ? "all within 30 days" : "all older");
        MemFs fs;
        BaseStore store(fs, "");
        // 20 exports of a changing FAREAS, a day apart, and one of SETUP.FIX.
        const std::int64_t first = recent ? now - 25 * day : now - 100 * day;
        ASSERT_TRUE(store.store({Base({Mark("SETUP.FIX", 1, 1)}, "s")}, first));
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(store.store({Base({Mark("FAREAS.FIX", 1, static_cast<std::uint32_t>(i)), Mark("FAREAS.IDX", 1, 0)},
                                          "r" + std::to_string(i))},
                                    first + i * day));
        ASSERT_TRUE(store.store({Base({Mark("NODEFILE.FIX", 1, 1), Mark("NODEFILE.IDX", 1, 1)}, "n")}, now));
        const std::size_t fareas = recent ? 20 : 16;
        EXPECT_EQ(store.list().size(), fareas + 2);
        EXPECT_EQ(BaseFiles(fs).size(), fareas + 2) << "a pruned base is removed";
        EXPECT_EQ(store.find(std::vector<ExportedFile>{Mark("SETUP.FIX", 1, 1)}), "s") << "the last of its file";
        const bool oldestKept = store.find(std::vector<ExportedFile>{Mark("FAREAS.FIX", 1, 0), Mark("FAREAS.IDX", 1, 0)}).has_value();
        EXPECT_EQ(oldestKept, recent);
        EXPECT_TRUE(store.find(std::vector<ExportedFile>{Mark("FAREAS.FIX", 1, 19), Mark("FAREAS.IDX", 1, 0)}));
    }
}

TEST(BaseStoreTest, TheStoresNamesAreAllOfOnePrefix) {
    for (const char* name : {"TOVBASE.LST", "tovbase.00a", "dir/TOVBASE.TMP", "C:\\K\\TOVBASE.NEW"})
        EXPECT_TRUE(IsBaseStoreName(name)) << name;
    for (const char* name : {"TOVBASE", "A.INI", "TOVBASE.LST/A.INI"}) EXPECT_FALSE(IsBaseStoreName(name)) << name;
}

}  // namespace
