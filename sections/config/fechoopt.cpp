// "Fileecho options": the global settings Kaldur applies to its file echoes
// (dupe checking, long descriptions, download counters, size limits) and ten
// reserved runs of the record, carried as hex so that they survive the text.
//
// Keys are the names of Fileecho_configurationKeys; the file echo and group
// records use the same table, and the names they alone carry are accepted
// here but store nothing.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "driver/dispatch.h"
#include "driver/keytable.h"
#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/support.h"
#include "driver/text_out.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

namespace {

// Positions in Fileecho_configurationKeys of the names this section carries.
enum : std::size_t {
    kKeepDate = 1, kFileCnt = 2, k4DOSmode = 3, kNumSystems = 4, kInvalidFloExt = 5,
    kDupeCheck = 6, kSortByGroup = 7, kMinSpace = 8, kMaxTicPackSize = 9, kMaxSizeToPack = 10,
    kLongDescChar = 11, kFilterLongDesc = 12, kFilterAnsi = 13, kFilterString = 14,
    kSpacesBefore = 15, kOneLine = 16, kMaxLength = 17, kAddTag = 18, kTicArchiveSpecs = 19,
    kLongDescWidth = 20, kNotUsedA = 59, kSetUploader = 74, kSpacesAfter = 75,
};

const char* K(std::size_t i) { return Fileecho_configurationKeys[i]; }

const char* const Dupe_checkKeys[] = {
    "filename.ext", "filename.ext + fileecho", "filecrc", "filecrc + fileecho",
    "filecrc + filename.ext", "filecrc + fileecho + filename.ext", "filename",
    "filename + fileecho", "filecrc + filename", "filecrc + fileecho + filename",
};
const char* const FilterKeys[] = {
    "None", "High ASCII", "Carriage returns", "High ASCII and Carriage returns",
};
// Entries 0 to 3 name the values of "Add tag to desc", entries 4 to 6 those
// of "Set uploader to" (its value n is entry 4 + n).
const char* const AddAreaKeys[] = {
    "No", "Before", "After", "Before + CR", "KALDUR", "Sysop", "Fileecho",
};
constexpr std::size_t kUploaderNames = 4;

// The three size limits: 0 stays 0, any other value is 100 to 65535.
long long AtLeast100(long long v) {
    if (v == 0) return 0;
    return Clamp(v, 100, 65535);
}
// An enumeration whose unknown numbers store its first value.
long long AddTagValue(long long v) { return v >= 0 && v <= 3 ? v : 0; }
long long UploaderValue(long long v) { return v >= 0 && v <= 2 ? v : 0; }

KeyDef OptionRule(const char* key, std::uint32_t off, std::uint32_t size, const char* const* names,
                  std::size_t count, long long (*limit)(long long)) {
    KeyDef d{key, Codec::Option, off, size};
    d.names = names;
    d.nameCount = count;
    d.limit = limit;
    return d;
}

// The keys "Filter string 1" to "Filter string 3": the line reader splits
// the number off, so the reader finds the string by "Filter string" and the
// number, never by these names.
const std::string& FilterStringKey(int n) {
    static const std::string keys[3] = {
        std::string(K(kFilterString)) + " 1",
        std::string(K(kFilterString)) + " 2",
        std::string(K(kFilterString)) + " 3",
    };
    return keys[n - 1];
}

constexpr const char* kDontTouch = ";!!!!!DON'T TOUCH THESE!!!!!";

struct FileechoTable {
    std::vector<KeyDef> defs;
    KeyTable table;
    const KeyDef* filterString[3];  // the entries of "Filter string" 1 to 3

    FileechoTable() : defs(Build()), table(defs, false) {
        for (int n = 1; n <= 3; ++n)
            for (const KeyDef& d : defs)
                if (d.key == FilterStringKey(n).c_str()) filterString[n - 1] = &d;
    }

    // The carried keys in the order they are written, then every other name
    // of the shared table, accepted and ignored.
    static std::vector<KeyDef> Build() {
        std::vector<KeyDef> d = {
            YesNo(K(kKeepDate), FIELD(KALDURcfg, KeepDate)),
            Quoted(K(kFileCnt), FIELD(KALDURcfg, FileCnt), kUpper),
            YesNo(K(k4DOSmode), FIELD(KALDURcfg, _4DOSmode)),
            Number(K(kNumSystems), FIELD(KALDURcfg, FEnumSystems), 0, 255),
            Quoted(K(kInvalidFloExt), FIELD(KALDURcfg, InvalidFloExt), kUpper),
            Option(K(kDupeCheck), FIELD(KALDURcfg, DupeCheck), Dupe_checkKeys),
            NumberRule(K(kMinSpace), FIELD(KALDURcfg, MinSpace), AtLeast100),
            NumberRule(K(kMaxTicPackSize), FIELD(KALDURcfg, MaxTicPackSize), AtLeast100),
            NumberRule(K(kMaxSizeToPack), FIELD(KALDURcfg, MaxSizeToPack), AtLeast100),
            YesNo(K(kSortByGroup), FIELD(KALDURcfg, SortByGroup)),
            Quoted(K(kTicArchiveSpecs), FIELD(KALDURcfg, TicArchiveExt), kUpper),
            OptionRule(K(kAddTag), FIELD(KALDURcfg, AddArea), AddAreaKeys, std::size(AddAreaKeys), AddTagValue),
            YesNo(K(kFilterAnsi), FIELD(KALDURcfg, FilterAnsi)),
            Option(K(kFilterLongDesc), FIELD(KALDURcfg, FilterFileID), FilterKeys),
            OptionRule(K(kSetUploader), FIELD(KALDURcfg, SetUploaderTo), AddAreaKeys + kUploaderNames,
                       std::size(AddAreaKeys) - kUploaderNames, UploaderValue),
        };
        d.push_back(Quoted(FilterStringKey(1).c_str(), FIELD(KALDURcfg, FilterString1)));
        d.push_back(Quoted(FilterStringKey(2).c_str(), FIELD(KALDURcfg, FilterString2)));
        d.push_back(Quoted(FilterStringKey(3).c_str(), FIELD(KALDURcfg, FilterString3)));
        // Written and read by LongDescChar below; the entry gives its place.
        d.push_back(Number(K(kLongDescChar), FIELD(KALDURcfg, ExtendedChar), -128, 127, kSigned));
        d.push_back(Number(K(kSpacesBefore), FIELD(KALDURcfg, FileIDindent), 0, 80));
        d.push_back(Number(K(kSpacesAfter), FIELD(KALDURcfg, SpacesAfterExChar), 0, 255));
        d.push_back(Number(K(kLongDescWidth), FIELD(KALDURcfg, LongDescWidth), 0, 255));
        d.push_back(YesNo(K(kOneLine), FIELD(KALDURcfg, OneLineFileID)));
        d.push_back(Number(K(kMaxLength), FIELD(KALDURcfg, MaxLineFileID), 0, 255));
        d.push_back(Comment(""));
        d.push_back(Comment(kDontTouch));
        d.push_back(Hex(K(kNotUsedA + 0), FIELD(KALDURcfg, NotUsed1)));
        d.push_back(Hex(K(kNotUsedA + 1), FIELD(KALDURcfg, NotUsed2)));
        d.push_back(Hex(K(kNotUsedA + 2), FIELD(KALDURcfg, NotUsed3)));
        d.push_back(Hex(K(kNotUsedA + 3), FIELD(KALDURcfg, NotUsed4)));
        d.push_back(Hex(K(kNotUsedA + 4), FIELD(KALDURcfg, NotUsed5)));
        d.push_back(Hex(K(kNotUsedA + 5), FIELD(KALDURcfg, NotUsed6)));
        d.push_back(Hex(K(kNotUsedA + 6), FIELD(KALDURcfg, NotUsed7)));
        d.push_back(Hex(K(kNotUsedA + 7), FIELD(KALDURcfg, NotUsed8)));
        d.push_back(Hex(K(kNotUsedA + 8), FIELD(KALDURcfg, NotUsed9)));
        d.push_back(Hex(K(kNotUsedA + 9), FIELD(KALDURcfg, NotUsed10)));
        // Names of the file echo and group records (and the empty name 0).
        // "Filter string" is here too: a line that reaches the table by that
        // name has a number that selects no string.
        for (std::size_t i = 0; i < std::size(Fileecho_configurationKeys); ++i) {
            const bool carried = (i >= kKeepDate && i <= kLongDescWidth && i != kFilterString) ||
                                 (i >= kNotUsedA && i < kNotUsedA + 10) || i == kSetUploader ||
                                 i == kSpacesAfter;
            if (!carried) d.push_back(Ignore(K(i)));
        }
        return d;
    }
};

const FileechoTable& Table() {
    static const FileechoTable t;
    return t;
}

bool IsLongDescChar(const KeyDef& d) { return d.key == K(kLongDescChar); }

constexpr int kFileechoTitle = 30;

}  // namespace

int FileEchoAreaCfgOut(Run& run) {
    TextOut& out = *run.fpOutput;
    const KALDURcfg& cfg = run.stAF_CFG;
    char title[64];
    out.line(TitleLine(kFileechoTitle, TitleForm::Plain, title));
    for (const KeyDef& d : Table().table.defs()) {
        if (d.flags & kNoExport) continue;
        if (IsLongDescChar(d)) {
            // The character itself; none (a stored 0) is an empty value, not
            // a NUL byte in the text.
            const char c = static_cast<char>(cfg.ExtendedChar);
            PutKey(out, d.key, c == '\0' ? std::string() : std::string(1, c));
        } else {
            WriteKey(run, out, d, &cfg);
        }
    }
    out.endLine();
    return 0;
}

int FileEchoAreaCfgIn(Run& run) {
    LineReader& in = *run.fpInput;
    KALDURcfg& cfg = run.stAF_CFG;
    const FileechoTable& ft = Table();
    KeyState hex(ft.table);
    while (!in.atTitle()) {
        const KeyDef* d = ft.table.find(in.szKey);
        if (d == nullptr) {
            run.warn(in.szKey + ": unknown key, ignored");
        } else {
            // Every name of the shared table counts as a change, the ignored
            // ones included.
            run.SetupChanged = true;
            if (d->key == K(kFilterString)) {
                const long long n = in.szScndKey.empty() ? 0 : ReadNumber(in.szScndKey);
                if (n >= 1 && n <= 3)
                    ApplyKey(run, ft.table, *ft.filterString[n - 1], &cfg, hex);
                else
                    run.warn((in.szScndKey.empty() ? in.szKey : in.szKey + " " + in.szScndKey) +
                             ": no such filter string (1 to 3), ignored");
            } else if (d->codec == Codec::Ignore) {
                run.warn(in.szKey + ": not a fileecho option, ignored");
            } else if (IsLongDescChar(*d)) {
                // The first character of the value; an empty value is none.
                cfg.ExtendedChar = in.szOption.empty() ? 0 : static_cast<std::int8_t>(in.szOption[0]);
            } else {
                ApplyKey(run, ft.table, *d, &cfg, hex);
            }
        }
        in.GetLine();
    }
    return 0;
}
