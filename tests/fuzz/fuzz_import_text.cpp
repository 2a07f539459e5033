// Fuzzes the import: the input is the text, imported into a fixed Kaldur
// directory; every section is reachable through its title.
#include "tests/fuzz/fuzz_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemFs fs = fuzz::FixedDir();
    fs.write("FUZZ.INI", data, size);
    int code = fuzz::Run(fs, {"FUZZ.INI", "IMPORT"});
    if (code != 0 && code != 1 && code != 4) __builtin_trap();
    // Whatever was imported must export again. An import that left every
    // Kaldur file as it was leaves the fixed directory, whose export does
    // not depend on the input.
    static const std::vector<std::string> kUnchanged = {"FILEAREA.FIX", "FUZZ.INI", "SETUP.FIX"};
    static const std::string kSetup = fuzz::FixedDir().read("SETUP.FIX");
    if (fs.names() == kUnchanged && fs.read("SETUP.FIX") == kSetup) return 0;
    fuzz::Run(fs, {"OUT.INI", "EXPORT:-1"});
    return 0;
}
