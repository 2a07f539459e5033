// The lists of databases and groups kept outside the C++ build (the fuzz
// targets' CMake list, the fuzzing script, the shell completion) name what
// the registry holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sections/registry.h"

namespace {

// The file of the source tree, or empty when it cannot be read there (a
// test run on another host than the build's).
std::string SourceFile(const std::string& name) {
    std::ifstream in(std::string(SAMPLE_SOURCE_DIR) + "/../" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The words of the first line of `text` that `line` matches, split at blanks.
std::vector<std::string> WordsOf(const std::string& text, const std::string& line) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(line))) return {};
    std::istringstream words(m[1].str());
    std::vector<std::string> out;
    for (std::string w; words >> w;) out.push_back(w);
    return out;
}

std::vector<std::string> DatabaseNames() {
    std::vector<std::string> names;
    for (const DatabaseEntry* d : Databases()) names.push_back(d->base);
    return names;
}

// Every bit of the EXPORT mask names one group, each database owns the
// group of its bit, and the commit puts each database in place once.
TEST(RegistryTest, EachBitIsOneGroupAndEachDatabaseIsCommittedOnce) {
    const std::vector<ExportGroup>& groups = ExportGroups();
    for (const ExportGroup& g : groups) {
        ASSERT_NE(g.name, nullptr);
        ASSERT_NE(g.title, nullptr);
        EXPECT_FALSE(g.writers.empty()) << g.name;
    }
    std::vector<std::string> committed(DatabaseCommitRules().order.begin(), DatabaseCommitRules().order.end());
    for (const DatabaseEntry* d : Databases()) {
        ASSERT_LT(static_cast<std::size_t>(d->bit), groups.size()) << d->base;
        EXPECT_EQ(groups[static_cast<std::size_t>(d->bit)].database, d) << d->base;
        EXPECT_EQ(std::count(committed.begin(), committed.end(), d->base), 1) << d->base;
    }
    EXPECT_EQ(committed.size(), Databases().size());
    EXPECT_EQ(AllGroupsMask(), (1 << groups.size()) - 1);
}

TEST(RegistryTest, ListsOutsideTheBuildNameTheRegistrysDatabasesAndGroups) {
    const std::string fuzzCmake = SourceFile("tests/fuzz/CMakeLists.txt");
    const std::string fuzzScript = SourceFile("tests/fuzz/run_fuzzers.sh");
    const std::string completion = SourceFile("doc/tovanik.bash");
    if (fuzzCmake.empty() || fuzzScript.empty() || completion.empty()) GTEST_SKIP() << "no source tree here";

    // NAME:BIT:header:index-type for each database, in any order.
    std::vector<std::string> listed;
    for (const std::string& w : WordsOf(fuzzCmake, R"(set\(FUZZ_DATABASES ([^)]*)\))"))
        listed.push_back(w.substr(0, w.find(':', w.find(':') + 1)));
    std::vector<std::string> want;
    for (const DatabaseEntry* d : Databases()) want.push_back(std::string(d->base) + ":" + std::to_string(1 << d->bit));
    std::sort(listed.begin(), listed.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listed, want) << "tests/fuzz/CMakeLists.txt FUZZ_DATABASES";

    std::vector<std::string> scripted = WordsOf(fuzzScript, R"(for db in ([A-Z ]+); do)");
    std::vector<std::string> names = DatabaseNames();
    std::sort(scripted.begin(), scripted.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(scripted, names) << "tests/fuzz/run_fuzzers.sh";

    // The completion offers the groups in the order of their bits.
    std::vector<std::string> groups;
    for (const ExportGroup& g : ExportGroups()) groups.push_back(g.name);
    EXPECT_EQ(WordsOf(completion, R"(for c in ([A-Z ]+); do)"), groups) << "doc/tovanik.bash";
}

}  // namespace
