// "Filenames": the files Kaldur reads and writes. The alias file and the
// lists of unwanted and wanted files must exist on the machine that
// imports the text; logs and semaphores may not exist yet.
#include "text/keytable.h"
#include "context/run.h"
#include "sections/sections.h"

const char kFilenamesTitle[] = "Filenames";

namespace {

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

void FileNamesOut(Run& run) { WriteTableSection(run, kFilenamesTitle, Filenames(), &run.stAF_CFG); }

void FileNamesIn(Run& run) { ReadTableSection(run, Filenames(), &run.stAF_CFG); }
