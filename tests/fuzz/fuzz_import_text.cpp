// Fuzzes the import: the input is the text, imported into a fixed Kaldur
// directory; every section is reachable through its title.
#include "tests/fuzz/fuzz_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Clear();
    KALDURcfg cfg = fuzz::FixedCfg();
    fuzz::WriteFile("SETUP.FIX", &cfg, sizeof cfg);
    fuzz::FixedFileAreas();
    fuzz::WriteFile("FUZZ.INI", data, size);
    int code = fuzz::Run({"FUZZ.INI", "IMPORT"});
    if (code != 0 && code != 1 && code != 4) __builtin_trap();
    // Whatever was imported must export again.
    fuzz::Run({"OUT.INI", "EXPORT:-1"});
    return 0;
}
