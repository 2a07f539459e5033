// "External program options": how Kaldur runs its external programs
// (swapping, output redirection) and how it reads the scanners' errorlevels.
#include <string>
#include <string_view>

#include "text/keytable.h"
#include "context/run.h"
#include "text/support.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

const char kExternalProgramOptionsTitle[] = "External program options";

namespace {

const char* const SwapKeys[] = {"None", "DISK", "XMS/EMS", "XMS/EMS/DISK"};
const char* const Files_to_scanKeys[] = {".EXE, .COM, .OVR", ".*"};

// "Redirect output": output is redirected only for the stored value 1, so
// only 1 is written "Yes"; any other value is written "No" and reads back
// as 0. The read is a plain Yes/No.
class RedirectCodec final : public KeyCodec {
public:
    constexpr RedirectCodec() = default;
    void write(Run&, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override {
        PutYesNo(out, key, static_cast<const std::uint8_t*>(rec)[d.off] == 1);
    }
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState&) const override {
        static_cast<std::uint8_t*>(rec)[d.off] = ReadYesNo(run, d.key, value) ? 1 : 0;
        return {};
    }
};
constexpr RedirectCodec kRedirect;

// The errorlevels are read as 16-bit numbers, then limited to 0..255.
const KeyDef External_program_optionsKeys[] = {
    Option("Swapping method", FIELD(KALDURcfg, Swap), SwapKeys),
    Custom("Redirect output", FIELD(KALDURcfg, RedirectOutput), kRedirect),
    NumberRule("No virus errorlevel", FIELD(KALDURcfg, VirusErrorLvl), Short16<0, 255>),
    Option("Files to scan", FIELD(KALDURcfg, FilesToScan), Files_to_scanKeys),
    NumberRule("(EAC) virus errorlevel", FIELD(KALDURcfg, MtaVirusLvl), Short16<0, 255>),
    NumberRule("(EAC) error errorlevel", FIELD(KALDURcfg, MtaErrorLvl), Short16<0, 255>),
};
const KeyTable kExternalOptions(External_program_optionsKeys);

}  // namespace

void ExternalPrgsOptsOut(Run& run) {
    WriteTableSection(run, kExternalProgramOptionsTitle, kExternalOptions, &run.stAF_CFG);
}

void ExternalPrgsOptsIn(Run& run) {
    ReadTableSection(run, kExternalOptions, &run.stAF_CFG);
}
