// "Filenames": the files Kaldur reads and writes. The alias file and the
// lists of unwanted and wanted files must exist on the machine that
// imports the text; logs and semaphores may not exist yet.
#include "driver/dispatch.h"
#include "driver/keytable.h"
#include "driver/run.h"
#include "driver/text_out.h"
#include "sections/sections.h"

namespace {

constexpr int kTitle = 6;  // "Filenames"

// In export order ("Fix log" is written after "Rp log"). "Mgr log" is
// AreaLog, "Bad log" and "Dupe log" are BadTics and DupeTics, "Wanted" is
// AddToArchive.
const KeyDef FilenamesKeys[] = {
    Quoted("Alias", FIELD(KALDURcfg, Alias), kValidatePath),
    Quoted("Log file", FIELD(KALDURcfg, LOGfile)),
    Quoted("Mgr log", FIELD(KALDURcfg, AreaLog)),
    Quoted("Rp log", FIELD(KALDURcfg, RPLog)),
    Quoted("Fix log", FIELD(KALDURcfg, FixLogFile)),
    Quoted("Bad log", FIELD(KALDURcfg, BadTics)),
    Quoted("Dupe log", FIELD(KALDURcfg, DupeTics)),
    Quoted("Echotoss", FIELD(KALDURcfg, EchoToss)),
    Quoted("Unwanted", FIELD(KALDURcfg, Unwanted), kValidatePath),
    Quoted("Wanted", FIELD(KALDURcfg, AddToArchive), kValidatePath),
    Quoted("Semaphore-Netmail", FIELD(KALDURcfg, Semaphore)),
    Quoted("Semaphore-Echomail", FIELD(KALDURcfg, EchoSemaphore)),
};

const KeyTable& Filenames() {
    static const KeyTable t(FilenamesKeys);
    return t;
}

}  // namespace

int FileNamesOut(Run& run) {
    char title[64];
    run.fpOutput->line(TitleLine(kTitle, TitleForm::Plain, title));
    WriteKeys(run, *run.fpOutput, Filenames(), &run.stAF_CFG);
    run.fpOutput->line("");
    return 0;
}

int FileNamesIn(Run& run) { return ReadTableSection(run, Filenames(), &run.stAF_CFG); }
