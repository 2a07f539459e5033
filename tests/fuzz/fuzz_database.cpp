// Fuzzes the export of one database (FUZZ_DB, export bit FUZZ_MASK, index
// entries of type FUZZ_IDX): the input is split at its first "\n--IDX--\n"
// into the record file and the index file.
#include <string_view>

#include FUZZ_HEADER

#include "tests/fuzz/fuzz_dir.h"

#define STR2(x) #x
#define STR(x) STR2(x)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kSep = "\n--IDX--\n";
    std::size_t cut = in.find(kSep);
    std::string_view fix = in.substr(0, cut), idx = cut == std::string_view::npos ? "" : in.substr(cut + kSep.size());
    // Every index entry names a whole record, which the export writes and
    // the import reads back: a few hundred entries of a few bytes make an
    // export and import of megabytes. The first kMaxEntries entries are
    // used: enough for every path (sorting, repeated and missing records,
    // a partial last entry), and the run stays short.
    constexpr std::size_t kMaxEntries = 8;
    if (idx.size() > kMaxEntries * sizeof(FUZZ_IDX)) idx = idx.substr(0, kMaxEntries * sizeof(FUZZ_IDX));
    MemFs fs = fuzz::FixedDir();
    fs.write(FUZZ_DB ".FIX", fix.data(), fix.size());
    fs.write(FUZZ_DB ".IDX", idx.data(), idx.size());
    int code = fuzz::Run(fs, {"OUT.INI", "EXPORT:" STR(FUZZ_MASK)});
    if (code != 0 && code != 4) __builtin_trap();
    // The text must import again.
    fuzz::Run(fs, {"OUT.INI", "IMPORT"});
    return 0;
}
