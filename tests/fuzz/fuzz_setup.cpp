// Fuzzes the loading of the main configuration and the file area list: the
// first byte chooses the BBS type handling, the next 17884 bytes are
// SETUP.FIX and the rest is the file area list; all of it is exported.
#include "store/journal.h"
#include "tests/fuzz/fuzz_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    bool wildcat = data[0] & 1;
    ++data;
    --size;
    std::size_t setup = size < sizeof(KALDURcfg) ? size : sizeof(KALDURcfg);
    MemFs fs = fuzz::EmptyDir();
    fs.write("SETUP.FIX", data, setup);
    std::string list = "FILEAREA.FIX";
    if (wildcat) {
        // WildCat! reads FILEAREA.DAT from the "WC! BBS Path" the input
        // chooses: the list is put there, wherever that is in memory.
        KALDURcfg cfg{};
        std::memcpy(&cfg, data, setup);
        list = std::string(cfg.WcBBSpath.view()) + "FILEAREA.DAT";
        for (char& c : list)
            if (c == '\\') c = '/';
    }
    fs.write(list, data + setup, size - setup);
    // A path through the name of a file the run uses makes a directory of
    // it as well (a state no real directory can be in): the text and its
    // new file, which no export can write then, SETUP.FIX and the journal,
    // which no run can read.
    for (const char* used : {"OUT.INI", "OUT.INI.tovanik-tmp", "SETUP.FIX", kJournalName})
        if (fs.kind(used) == FileKind::Directory) return 0;
    int code = wildcat ? fuzz::Run(fs, {"OUT.INI", "EXPORT:-1", "WC"}) : fuzz::Run(fs, {"OUT.INI", "EXPORT:-1"});
    if (code != 0 && code != 4) __builtin_trap();
    return 0;
}
