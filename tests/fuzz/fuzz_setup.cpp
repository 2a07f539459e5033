// Fuzzes the loading of the main configuration and the file area list: the
// first byte chooses the BBS type handling, the next 17884 bytes are
// SETUP.FIX and the rest is the file area list; all of it is exported.
#include "tests/fuzz/fuzz_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::Clear();
    bool wildcat = data[0] & 1;
    ++data;
    --size;
    std::size_t setup = size < sizeof(KALDURcfg) ? size : sizeof(KALDURcfg);
    fuzz::WriteFile("SETUP.FIX", data, setup);
    // WildCat! reads FILEAREA.DAT from the "WC! BBS Path", which the input
    // also chooses; keep it inside the scratch directory by writing it here.
    fuzz::WriteFile(wildcat ? "FILEAREA.DAT" : "FILEAREA.FIX", data + setup, size - setup);
    int code = wildcat ? fuzz::Run({"OUT.INI", "EXPORT:-1", "WC"}) : fuzz::Run({"OUT.INI", "EXPORT:-1"});
    if (code != 0 && code != 4) __builtin_trap();
    return 0;
}
