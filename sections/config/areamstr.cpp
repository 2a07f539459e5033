// "Area manager recognition strings": the five names the area manager
// answers to, under the numbered keys "String 1" to "String 5".
#include "text/keytable.h"
#include "context/run.h"
#include "formats/kaldurcfg.h"
#include "sections/config/numbered.h"
#include "sections/sections.h"

const char kAreaManagerStringsTitle[] = "Area manager recognition strings";

namespace {

constexpr NumberedStringsCodec kStrings(5, "string");

// "String n" carries AreaMgrStr[n - 1]. Any "String" line counts as a
// change, even one whose number selects no string.
const KeyDef AreaMgrStrKeys[] = {
    Custom("String", FIELD(KALDURcfg, AreaMgrStr[0]), kStrings),
};
static_assert(sizeof(KALDURcfg::AreaMgrStr) == 5 * sizeof(KALDURcfg::AreaMgrStr[0]));

const KeyTable& StringsTable() {
    static const KeyTable t(AreaMgrStrKeys);
    return t;
}

}  // namespace

void AreaMgrStringsOut(Run& run) {
    WriteTableSection(run, kAreaManagerStringsTitle, StringsTable(), &run.stAF_CFG);
}
void AreaMgrStringsIn(Run& run) { ReadTableSection(run, StringsTable(), &run.stAF_CFG); }
