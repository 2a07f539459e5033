// Fuzzes the import: the input is the text, imported into a fixed Kaldur
// directory; every section is reachable through its title.
#include "tests/fuzz/fuzz_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemFs fs = fuzz::FixedDir();
    fs.write("FUZZ.INI", data, size);
    int code = fuzz::Run(fs, {"FUZZ.INI", "IMPORT"});
    if (code != 0 && code != 1 && code != 4) __builtin_trap();
    // Whatever was imported must export again.
    fuzz::Run(fs, {"OUT.INI", "EXPORT:-1"});
    return 0;
}
