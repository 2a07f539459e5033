// Fuzzes the import: the input is the text, imported into a fixed Kaldur
// directory; every section is reachable through its title.
#include <cstdio>
#include <string>

#include "sections/registry.h"
#include "tests/fuzz/fuzz_dir.h"

namespace {

// The export groups that write the main configuration: its own, the
// request processor, the node defaults, and the BBS file areas.
constexpr int kSetupGroups = 1 | 512 | 1024 | 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemFs fs = fuzz::FixedDir();
    fs.write("FUZZ.INI", data, size);
    int code = fuzz::Run(fs, {"FUZZ.INI", "IMPORT"});
    if (code != 0 && code != 1 && code != 4) __builtin_trap();
    // Whatever was imported must export again: the sections of every file
    // the import replaced. The others would export as the fixed directory
    // does, whatever the input: its main configuration, and no database.
    static const std::string_view kSetup = fuzz::FixedDir().view("SETUP.FIX");
    const bool setupChanged = fs.view("SETUP.FIX") != kSetup;
    int mask = setupChanged ? kSetupGroups : 0;
    // The fixed directory's three files, SETUP.FIX's backup, and each new
    // database's pair.
    std::size_t expected = 3 + (setupChanged ? 1 : 0);
    for (const DatabaseEntry* db : Databases()) {
        if (!fs.isFile(std::string(db->base) + ".FIX")) continue;
        mask |= 1 << db->bit;
        expected += 2;
    }
    // Any other file left behind: everything is exported, and the export's
    // start finds what it has to.
    if (fs.fileCount() != expected) mask = -1;
    if (mask == 0) return 0;
    char arg[24];
    std::snprintf(arg, sizeof arg, "EXPORT:%d", mask);
    fuzz::Run(fs, {"OUT.INI", arg});
    return 0;
}
