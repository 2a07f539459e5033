// "Request processor": how file requests from other systems are answered.
// Requesting systems fall into three classes, unlisted, unsecure and
// secure, each with its alias path, allowed groups, list file and limits.
//
// The unlisted class's alias is the record's own Alias, which "Filenames"
// carries too; this section is read later and so has the last word.
#include <cstdint>
#include <string>

#include "text/title_line.h"
#include "text/keytable.h"
#include "text/line_reader.h"
#include "context/run.h"
#include "text/text_out.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

const char kRequestProcessorTitle[] = "Request processor";

namespace {

const char* const RP_flag_modeKeys[] = {"Default", "Cantaloup", "InterMail"};
const char* const CC_modeKeys[] = {"No", "Always", "On error"};

// Maximum files and size: the number's low 16 bits read as a signed number,
// then limited to 0..9999 (so 70000 is 4464 and 40000, negative, is 0).
long long CountRule(long long v) {
    const auto low = static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
    return low < 0 ? 0 : low > 9999 ? 9999 : low;
}

#define RP_FIELD(f) FIELD(KALDURcfg, RP.f)

// The section's keys, in the order they are written; the empty comments are
// the empty lines that close the unlisted and unsecure classes and the
// section. Offsets are into the whole record because of Alias.
// MaxTime, UknMaxTime and SecMaxTime have no key.
const KeyDef Request_processorKeys[] = {
    YesNo("Active", RP_FIELD(Active)),
    Quoted("Report", RP_FIELD(Report), kUpper),
    Quoted("Internet Report", RP_FIELD(InetReport), kUpper),
    Option("Flag mode", RP_FIELD(FlagMode), RP_flag_modeKeys),
    Option("Cc to Sysop", RP_FIELD(CcToSysop), CC_modeKeys),

    Quoted("Unlisted Alias", FIELD(KALDURcfg, Alias), kValidatePath),
    Groups("Unlisted Groups", RP_FIELD(UknGroups)),
    Quoted("Unlisted List", RP_FIELD(UknList), kValidatePath),
    NumberRule("Unlisted Max files", RP_FIELD(UknMaxFiles), CountRule),
    NumberRule("Unlisted Max size", RP_FIELD(UknMaxSize), CountRule),
    Comment(""),

    Quoted("Unsecure Alias", RP_FIELD(UnSecAlias), kValidatePath),
    Groups("Unsecure Groups", RP_FIELD(Groups)),
    Quoted("Unsecure List", RP_FIELD(List), kValidatePath),
    NumberRule("Unsecure Max files", RP_FIELD(MaxFiles), CountRule),
    NumberRule("Unsecure Max size", RP_FIELD(MaxSize), CountRule),
    Comment(""),

    Quoted("Secure Alias", RP_FIELD(SecAlias), kValidatePath),
    Groups("Secure Groups", RP_FIELD(SecGroups)),
    Quoted("Secure List", RP_FIELD(SecList), kValidatePath),
    NumberRule("Secure Max files", RP_FIELD(SecMaxFiles), CountRule),
    NumberRule("Secure Max size", RP_FIELD(SecMaxSize), CountRule),

    Hex("Extra", RP_FIELD(Extra)),
    Comment(""),
};

#undef RP_FIELD

const KeyTable& RequestProcessor() {
    static const KeyTable t(Request_processorKeys);
    return t;
}

// A class key is the class name, one blank and the option ("Secure Max
// files"). The reader splits every key at its first blank and takes a class
// name with the rest of the key, any other first word alone, so that
// "Active" or "Report" followed by further words still names its key. The
// three keys below have a blank of their own and are taken whole.
constexpr const char* kClasses[] = {"Unlisted", "Unsecure", "Secure"};
constexpr const char* kWholeKeys[] = {"Flag mode", "Cc to Sysop", "Internet Report"};

template <std::size_t N>
bool OneOf(std::string_view key, const char* const (&names)[N]) {
    for (const char* n : names)
        if (equalsNoCase(key, n)) return true;
    return false;
}

}  // namespace

void RPOut(Run& run) {
    TextOut& out = *run.fpOutput;
    char title[64];
    out.line(TitleLine(kRequestProcessorTitle, TitleForm::Plain, title));
    WriteKeys(run, out, RequestProcessor(), &run.stAF_CFG);
}

void RPIn(Run& run) {
    LineReader& in = *run.fpInput;
    const KeyTable& t = RequestProcessor();
    // One fill position for "Extra" for the whole section: once the blob is
    // full or has ended, later "Extra" lines store nothing.
    KeyState hex(t);

    for (; !in.atTitle(); in.GetLine()) {
        const std::string written(in.szKey);
        if (!OneOf(in.szKey, kWholeKeys)) in.SplitKey();
        const bool isClass = OneOf(in.szKey, kClasses);
        const std::string key = isClass ? std::string(in.szKey) + " " + std::string(in.szScndKey) : std::string(in.szKey);
        const KeyDef* d = t.find(key);
        if (d == nullptr) {
            // A class name with an unknown option still counts as a key of
            // this section; anything else is not one.
            if (isClass) run.SetupChanged = true;
            run.warn(written + ": unknown key, ignored");
            continue;
        }
        run.SetupChanged = true;
        if (ApplyKey(run, t, *d, in.szOption, &run.stAF_CFG, hex) == Applied::BadPath) {
            run.error(std::string(d->key) + ": " + std::string(in.szOption) + " does not exist; SETUP.FIX left unchanged");
            run.BadSetup = true;
            in.SkipSection();  // returns with the next title current
            return;
        }
    }
}
