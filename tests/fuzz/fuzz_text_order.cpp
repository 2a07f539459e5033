// Fuzzes the import's one reading of the text in its own order against the
// reading in the import's fixed order: for any text, both must give the
// same exit code, messages and files.
#include <sstream>

#include "context/run.h"
#include "tests/fuzz/fuzz_dir.h"

namespace {

struct Outcome {
    int code;
    std::string out, err;
    std::vector<std::pair<std::string, std::string>> files;
    bool operator==(const Outcome&) const = default;
};

Outcome Import(const std::uint8_t* data, std::size_t size, bool inTextOrder) {
    MemFs fs = fuzz::FixedDir();
    fs.write("FUZZ.INI", data, size);
    std::ostringstream out, err;
    const char* argv[] = {"tovanik", "FUZZ.INI", "IMPORT"};
    ReadingSeam seam;
    seam.inTextOrder = inTextOrder;
    const int code = TovanikMain(3, argv, fs, out, err, &seam);
    return {code, out.str(), err.str(), fs.snapshot()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!(Import(data, size, true) == Import(data, size, false))) __builtin_trap();
    return 0;
}
