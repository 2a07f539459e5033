// Generated directories of several sizes, exported and imported unchanged:
// the first import changes only files its warnings name, and an import of
// the same text once more changes nothing. The directories hold what an
// import writes (random records taken once through an export and an
// import, twice, so that the record file also lies in index order): bytes
// that no key carries and that an import clears, such as those after a
// string's end, are not generated.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/sections/databases/echo_fixture.h"
#include "tests/support/test_env.h"

namespace {

using namespace echo_fx;

const char* const kFiles[] = {"SETUP.FIX", "FAREAS.FIX", "FAREAS.IDX"};

std::map<std::string, std::string> Files(const TempDir& dir) {
    std::map<std::string, std::string> m;
    for (const char* f : kFiles) m[f] = dir.read(f);
    return m;
}

// The generated directory: a random main configuration and `n` random file
// echoes, some with one tag, the index sorted by tag.
void Generate(const TempDir& dir, unsigned seed, int n) {
    Gen g(seed);
    const KALDURcfg cfg = RandomCfg(g, static_cast<std::uint8_t>(1 + g.below(20)));
    dir.writeSetup(cfg);
    const std::size_t size = FileEchoRecordSize(cfg.FEnumSystems);
    std::vector<FileMGRrec> recs(static_cast<std::size_t>(n));
    for (FileMGRrec& r : recs) g.echo(r);
    std::vector<FileMGRidx> idx;
    for (std::size_t i = 0; i < recs.size(); ++i) idx.push_back(EchoIdx(recs[i], static_cast<std::uint16_t>(i)));
    std::stable_sort(idx.begin(), idx.end(), [](const FileMGRidx& a, const FileMGRidx& b) {
        return a.Name.view() < b.Name.view();
    });
    WriteDb(dir, "FAREAS", recs, size, idx);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(RunIn(dir, {"G.INI", "EXPORT:-1"}).code, 0);
        RunIn(dir, {"G.INI", "IMPORT"});
    }
}

TEST(UnchangedExportTest, TheFirstImportChangesOnlyWhatItWarnsOfAndTheSecondNothing) {
    for (const int n : {3, 300, 3000}) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE("records " + std::to_string(n) + ", seed " + std::to_string(seed));
            TempDir dir;
            Generate(dir, seed, n);
            ASSERT_EQ(RunIn(dir, {"A.INI", "EXPORT:-1"}).code, 0);
            const auto before = Files(dir);
            const RunResult first = RunIn(dir, {"A.INI", "IMPORT"});
            ASSERT_EQ(first.code, 0) << first.err;
            const auto after = Files(dir);
            // A main section's warnings name their section, a database's its title.
            if (after.at("SETUP.FIX") != before.at("SETUP.FIX")) {
                EXPECT_NE(first.err.find("warning"), std::string::npos) << "SETUP.FIX changed without a word";
            }
            if (after.at("FAREAS.FIX") != before.at("FAREAS.FIX") || after.at("FAREAS.IDX") != before.at("FAREAS.IDX")) {
                EXPECT_NE(first.err.find("[File echo]"), std::string::npos)
                    << "FAREAS changed without a word: " << FirstDiff(after.at("FAREAS.FIX"), before.at("FAREAS.FIX"),
                                                                     FileEchoRecordSize(dir.readSetup().FEnumSystems));
            }
            const RunResult second = RunIn(dir, {"A.INI", "IMPORT"});
            EXPECT_EQ(second.code, 0) << second.err;
            EXPECT_EQ(Files(dir), after);
        }
    }
}

}  // namespace
