// "External program options": how Kaldur runs its external programs
// (swapping, output redirection) and how it reads the scanners' errorlevels.
#include "driver/dispatch.h"
#include "driver/keytable.h"
#include "driver/run.h"
#include "driver/support.h"
#include "driver/text_out.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

namespace {

constexpr int kTitle = 22;  // "External program options" in SectionKeys

const char* const SwapKeys[] = {"None", "DISK", "XMS/EMS", "XMS/EMS/DISK"};
const char* const Files_to_scanKeys[] = {".EXE, .COM, .OVR", ".*"};

// The errorlevels are read as 16-bit numbers, then limited to 0..255.
const KeyDef External_program_optionsKeys[] = {
    Option("Swapping method", FIELD(KALDURcfg, Swap), SwapKeys),
    YesNo("Redirect output", FIELD(KALDURcfg, RedirectOutput)),
    NumberRule("No virus errorlevel", FIELD(KALDURcfg, VirusErrorLvl), Short16<0, 255>),
    Option("Files to scan", FIELD(KALDURcfg, FilesToScan), Files_to_scanKeys),
    NumberRule("(EAC) virus errorlevel", FIELD(KALDURcfg, MtaVirusLvl), Short16<0, 255>),
    NumberRule("(EAC) error errorlevel", FIELD(KALDURcfg, MtaErrorLvl), Short16<0, 255>),
};
const KeyTable kExternalOptions(External_program_optionsKeys);
const KeyDef& kRedirect = External_program_optionsKeys[1];

}  // namespace

int ExternalPrgsOptsOut(Run& run) {
    TextOut& out = *run.fpOutput;
    char title[64];
    out.line(TitleLine(kTitle, TitleForm::Plain, title));
    const KALDURcfg& cfg = run.stAF_CFG;
    for (const KeyDef& d : kExternalOptions.defs()) {
        // Output is redirected only for the value 1: any other stored value
        // is written "No" and so reads back as 0.
        if (&d == &kRedirect)
            PutYesNo(out, d.key, cfg.RedirectOutput == 1);
        else
            WriteKey(run, out, d, &cfg);
    }
    out.endLine();
    return 0;
}

int ExternalPrgsOptsIn(Run& run) {
    ReadTableSection(run, kExternalOptions, &run.stAF_CFG);
    return 0;
}
