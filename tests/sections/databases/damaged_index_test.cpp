// A damaged index is reported on export for every database: one cut inside
// an entry, and one naming a record twice. The export still writes every
// record a whole entry names, each once, so that an import of the text
// neither drops a record silently nor doubles one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"

namespace {

struct Db {
    const char* base;
    int group;             // its bit of the export mask
    const char* title;
    const char* startKey;  // the key that starts a record
    std::vector<std::string> values;  // the start key's value in each of three records
    const char* more;      // a second line of each record, or null
};

const Db kDatabases[] = {
    {"FAREAS", 4, "[File echo]", "Tag", {"A1", "A2", "A3"}, "Desc=\"x\""},
    {"AREAS", 2, "[Filefind message area]", "Comment", {"\"x1\"", "\"x2\"", "\"x3\""}, "Files=1"},
    {"GRPFILE", 32, "[Group]", "Group", {"1", "2", "3"}, "Name=\"G\""},
    {"HATCH", 8, "[Hatch]", "Name", {"\"A1\"", "\"A2\"", "\"A3\""}, "Spec=\"*.ZIP\""},
    {"MGICFILE", 16, "[Magic filename]", "File mask", {"\"A1.ZIP\"", "\"A2.ZIP\"", "\"A3.ZIP\""}, "Type=(0) None"},
    {"REPORTS", 64, "[New file report]", "Groups", {"1", "2", "3"}, "Format=(1) Pkt"},
    {"NEWFILES", 128, "[BBS new file report]", "File area", {"(1) x", "(2) x", "(3) x"}, "Desc=\"x\""},
    {"ALLFILES", 256, "[Allfiles list]", "Tag", {"\"A1\"", "\"A2\"", "\"A3\""}, "Age=3"},
    {"NODEFILE", 1024, "[Node manager system]", "System", {"2:280/1", "2:280/2", "2:280/3"}, "Sysop=\"Joe\""},
};

enum class Damage { CutByOneByte, FirstEntryRepeated };

TEST(DamagedIndexTest, EveryDatabaseReportsACutOrRepeatingIndexAndWritesEachRecordOnce) {
    for (const Db& db : kDatabases) {
        for (Damage damage : {Damage::CutByOneByte, Damage::FirstEntryRepeated}) {
            const bool cut = damage == Damage::CutByOneByte;
            SCOPED_TRACE(std::string(db.base) + (cut ? " cut" : " repeated"));
            TempDir dir;
            dir.writeSetup(MainAkaCfg());
            std::vector<std::string> lines{db.title};
            for (const std::string& v : db.values) {
                lines.push_back(std::string(db.startKey) + "=" + v);
                if (db.more) lines.push_back(db.more);
            }
            ASSERT_EQ(ImportLines(dir, lines).code, 0);
            const std::string idxName = std::string(db.base) + ".IDX";
            std::string idx = dir.read(idxName);
            ASSERT_EQ(idx.size() % 3, 0u);
            const std::size_t entry = idx.size() / 3;
            if (cut)
                idx.pop_back();
            else
                idx = idx.substr(0, entry) + idx;  // four entries, the first and second naming one record
            dir.write(idxName, idx);

            const RunResult r = RunIn(dir, {"K.INI", "EXPORT:" + std::to_string(db.group)});
            EXPECT_EQ(r.code, 4) << r.err;
            const std::string said =
                cut ? idxName + " ends inside entry 3: its last 1 of " + std::to_string(entry) + " bytes are missing"
                    : idxName + " entry 2 names record ";
            EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
            if (!cut) {
                EXPECT_NE(r.err.find(" again, as entry 1 does; index damaged"), std::string::npos) << r.err;
            }
            const std::vector<std::string> text = Lines(dir.read("K.INI"));
            const std::string start = std::string(db.startKey) + "=";
            const auto records = std::count_if(std::find(text.begin(), text.end(), db.title), text.end(),
                                               [&](const std::string& l) { return l.rfind(start, 0) == 0; });
            EXPECT_EQ(records, cut ? 2 : 3);
        }
    }
}

}  // namespace
