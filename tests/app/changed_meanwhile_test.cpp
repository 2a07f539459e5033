// What an export notes of the files it read, and what an import does with
// a file that changed after the export.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/fingerprint.h"
#include "store/crc32.h"
#include "tests/support/test_env.h"

namespace {

std::string LineOf(const TempDir& dir, const std::string& name) {
    const std::string bytes = dir.read(name);
    return ExportedLine({name, bytes.size(), Crc32(0, bytes.data(), bytes.size())});
}

// The lines of the information block after "BBS type=", up to its end.
std::vector<std::string> ExportedLines(const std::string& text) {
    std::vector<std::string> out;
    const std::vector<std::string> lines = Lines(text);
    std::size_t i = 0;
    while (i < lines.size() && lines[i].rfind("BBS type=", 0) != 0) ++i;
    for (++i; i < lines.size() && !lines[i].empty(); ++i) out.push_back(lines[i]);
    return out;
}

// One line per file the mask reads, in the order of the groups' bits:
// no line for a database that is missing, none for the BBS's area list.
TEST(ExportedLinesTest, OnePerFileReadInGroupOrder) {
    TempDir dir;
    KALDURcfg cfg{};
    dir.writeSetup(cfg);
    dir.write("NODEFILE.FIX", "");
    dir.write("NODEFILE.IDX", "");
    dir.write("FAREAS.FIX", std::string(10, 'x'));
    dir.write("FAREAS.IDX", "");
    dir.write("FILEAREA.FIX", std::string(8, '\0'));
    // Nodes (bit 10), file echoes (bit 2), hatch (bit 3, missing), areas (bit 11).
    ASSERT_EQ(RunIn(dir, {"K.INI", "EXPORT:" + std::to_string((1 << 10) | (1 << 2) | (1 << 3) | (1 << 11))}).code, 0);
    EXPECT_EQ(ExportedLines(dir.read("K.INI")),
              (std::vector<std::string>{LineOf(dir, "SETUP.FIX"), LineOf(dir, "FAREAS.FIX"), LineOf(dir, "FAREAS.IDX"),
                                        LineOf(dir, "NODEFILE.FIX"), LineOf(dir, "NODEFILE.IDX")}));
    EXPECT_EQ(LineOf(dir, "FAREAS.FIX"), "Exported FAREAS.FIX=10 bytes, CRC-32 8EDF4777");
}

TEST(ExportedLinesTest, ReadsOnlyTheExactForm) {
    struct Case {
        const char* key;
        const char* value;
        bool ok;
    };
    const Case cases[] = {
        {"Exported SETUP.FIX", "17884 bytes, CRC-32 1A2B3C4D", true},
        {"Exported fareas.fix", "0 bytes, CRC-32 00000000", true},
        {"Exported SETUP.FIX", "17884 bytes, CRC-32 1A2B3C4", false},
        {"Exported SETUP.FIX", "17884 bytes, CRC-32 1A2B3C4DE", false},
        {"Exported SETUP.FIX", "17884 bytes, CRC-32 +A2B3C4D", false},
        {"Exported SETUP.FIX", "-1 bytes, CRC-32 1A2B3C4D", false},
        {"Exported SETUP.FIX", "bytes, CRC-32 1A2B3C4D", false},
        {"Exported SETUP.FIX", "17884 bytes CRC-32 1A2B3C4D", false},
        {"Exported SETUP.FIX", "99999999999999999999999 bytes, CRC-32 1A2B3C4D", false},
        {"Exported", "1 bytes, CRC-32 1A2B3C4D", false},
    };
    for (const Case& c : cases) {
        ExportedFile f;
        EXPECT_EQ(ParseExportedLine(c.key, c.value, f), c.ok) << c.key << "=" << c.value;
        if (c.ok) {
            EXPECT_EQ(ExportedLine(f), std::string(c.key).substr(0, 9) + f.name + "=" + c.value);
        }
    }
}

}  // namespace
