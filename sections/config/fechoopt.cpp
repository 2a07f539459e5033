// "Fileecho options": the global settings Kaldur applies to its file echoes
// (dupe checking, long descriptions, download counters, size limits) and ten
// reserved runs of the record, carried as hex so that they survive the text.
//
// Besides its own keys the section accepts those of the file echo block,
// which the file echo and group records share, and stores nothing of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "text/keytable.h"
#include "text/line_reader.h"
#include "context/run.h"
#include "text/support.h"
#include "formats/kaldurcfg.h"
#include "sections/config/numbered.h"
#include "sections/databases/fechos.h"
#include "sections/sections.h"

const char kFileechoOptionsTitle[] = "Fileecho options";

namespace {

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

constexpr KeyDef OptionRule(const char* key, std::uint32_t off, std::uint32_t size, const char* const* names,
                            std::size_t count, long long (*limit)(long long)) {
    return {key, Codec::Option, off, size, 0, 0, 0, 0, names, count, limit};
}

constexpr NumberedStringsCodec kFilterStrings(3, "filter string");
static_assert(offsetof(KALDURcfg, FilterString2) ==
                  offsetof(KALDURcfg, FilterString1) + sizeof(KALDURcfg::FilterString1) &&
              offsetof(KALDURcfg, FilterString3) ==
                  offsetof(KALDURcfg, FilterString2) + sizeof(KALDURcfg::FilterString2));

// A name of the shared table that only the file echo and group records
// carry: accepted (it counts as a change) and reported.
constexpr NotStoredCodec kRecordOnly("not a fileecho option");

// The carried keys, in the order they are written.
constexpr KeyDef FileechoOptionKeys[] = {
    YesNo("Keep original file date", FIELD(KALDURcfg, KeepDate)),
    Quoted("Download counters", FIELD(KALDURcfg, FileCnt), kUpper),
    YesNo("Update DESCRIPT.ION", FIELD(KALDURcfg, _4DOSmode)),
    Number("Number of systems", FIELD(KALDURcfg, FEnumSystems), 0, 255),
    Quoted("Inv. .?LO file ext.", FIELD(KALDURcfg, InvalidFloExt), kUpper),
    Option("Dupe checking", FIELD(KALDURcfg, DupeCheck), Dupe_checkKeys),
    NumberRule("Min HD space to import", FIELD(KALDURcfg, MinSpace), AtLeast100),
    NumberRule("Max TIC archive size", FIELD(KALDURcfg, MaxTicPackSize), AtLeast100),
    NumberRule("Max size to pack", FIELD(KALDURcfg, MaxSizeToPack), AtLeast100),
    YesNo("Sort by groups", FIELD(KALDURcfg, SortByGroup)),
    Quoted("TIC archive specs", FIELD(KALDURcfg, TicArchiveExt), kUpper),
    OptionRule("Add tag to desc", FIELD(KALDURcfg, AddArea), AddAreaKeys, std::size(AddAreaKeys), AddTagValue),
    YesNo("Filter ANSI", FIELD(KALDURcfg, FilterAnsi)),
    Option("Filter LongDesc", FIELD(KALDURcfg, FilterFileID), FilterKeys),
    OptionRule("Set uploader to", FIELD(KALDURcfg, SetUploaderTo), AddAreaKeys + kUploaderNames,
               std::size(AddAreaKeys) - kUploaderNames, UploaderValue),
    Custom("Filter string", FIELD(KALDURcfg, FilterString1), kFilterStrings),
    // The character itself; a stored 0x20 or below is written empty.
    Custom("LongDesc character", FIELD(KALDURcfg, ExtendedChar), kCharCodec),
    Number("\xC3\xC4" "Spaces before", FIELD(KALDURcfg, FileIDindent), 0, 80),
    Number("\xC0\xC4" "Spaces after", FIELD(KALDURcfg, SpacesAfterExChar), 0, 255),
    Number("LongDesc width", FIELD(KALDURcfg, LongDescWidth), 0, 255),
    YesNo("One line LongDesc", FIELD(KALDURcfg, OneLineFileID)),
    Number("Max length of LongDesc", FIELD(KALDURcfg, MaxLineFileID), 0, 255),
    Comment(""),
    Comment(";!!!!!DON'T TOUCH THESE!!!!!"),
    Hex("NotUsedA", FIELD(KALDURcfg, NotUsed1)),
    Hex("NotUsedB", FIELD(KALDURcfg, NotUsed2)),
    Hex("NotUsedC", FIELD(KALDURcfg, NotUsed3)),
    Hex("NotUsedD", FIELD(KALDURcfg, NotUsed4)),
    Hex("NotUsedE", FIELD(KALDURcfg, NotUsed5)),
    Hex("NotUsedF", FIELD(KALDURcfg, NotUsed6)),
    Hex("NotUsedG", FIELD(KALDURcfg, NotUsed7)),
    Hex("NotUsedH", FIELD(KALDURcfg, NotUsed8)),
    Hex("NotUsedJ", FIELD(KALDURcfg, NotUsed9)),
    Hex("NotUsedK", FIELD(KALDURcfg, NotUsed10)),
};

// The carried keys, then the empty name and every key of the file echo
// block, accepted and reported.
struct FileechoTable {
    std::vector<KeyDef> defs;
    KeyTable table;

    FileechoTable() : defs(Build()), table(defs, false) {}

    static std::vector<KeyDef> Build() {
        std::vector<KeyDef> d(std::begin(FileechoOptionKeys), std::end(FileechoOptionKeys));
        d.push_back(Custom("", 0, 0, kRecordOnly, kNoExport));
        for (const KeyDef& e : FileEchoBlock()) {
            auto carried = [&e](const KeyDef& k) {
                return k.codec != Codec::Comment && std::string_view(k.key) == e.key;
            };
            if (e.codec != Codec::Comment &&
                std::none_of(std::begin(FileechoOptionKeys), std::end(FileechoOptionKeys), carried))
                d.push_back(Custom(e.key, 0, 0, kRecordOnly, kNoExport));
        }
        return d;
    }
};

const FileechoTable& Table() {
    static const FileechoTable t;
    return t;
}

}  // namespace

void FileEchoAreaCfgOut(Run& run) {
    WriteTableSection(run, kFileechoOptionsTitle, Table().table, &run.stAF_CFG);
}

void FileEchoAreaCfgIn(Run& run) {
    ReadTableSection(run, Table().table, &run.stAF_CFG);
}
