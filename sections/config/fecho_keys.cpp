// The per-echo and global file echo key names; a position is a key's identity.
// Names 15 and 75 carry code page 437 tree prefixes (0xC3 0xC4, 0xC0 0xC4).
#include "sections/sections.h"

// Holds the names that the file echo code matches keys against. The "Fileecho options" table
// compares its own keys with each name here byte for byte, letter case included; a name without a
// match, such as "Tag" or the empty name 0, is added there as a key that warns and stores nothing.
// A spelling changed here alone therefore becomes a second, unstored key beside the carried one.
// "Dupe checking" (6) and "Dupe check" (41) are separate keys, and only the first is stored by
// that section. With fewer than 77 names the last pointers would be null, and the comparison would
// read through them.
const char* const Fileecho_configurationKeys[77] = {
    "",  // 0
    "Keep original file date",  // 1
    "Download counters",  // 2
    "Update DESCRIPT.ION",  // 3
    "Number of systems",  // 4
    "Inv. .?LO file ext.",  // 5
    "Dupe checking",  // 6
    "Sort by groups",  // 7
    "Min HD space to import",  // 8
    "Max TIC archive size",  // 9
    "Max size to pack",  // 10
    "LongDesc character",  // 11
    "Filter LongDesc",  // 12
    "Filter ANSI",  // 13
    "Filter string",  // 14
    "\xC3\xC4""Spaces before",  // 15
    "One line LongDesc",  // 16
    "Max length of LongDesc",  // 17
    "Add tag to desc",  // 18
    "TIC archive specs",  // 19
    "LongDesc width",  // 20
    "Tag",  // 21
    "Desc",  // 22
    "Dest",  // 23
    "Group",  // 24
    "Use FDB",  // 25
    "Use FBBS",  // 26
    "Keep #",  // 27
    "Use aka",  // 28
    "Template",  // 29
    "LongDesc",  // 30
    "Banner",  // 31
    "Pass through",  // 32
    "Convert",  // 33
    "Convert all",  // 34
    "Convert inc",  // 35
    "Comp unknown",  // 36
    "Allow replace",  // 37
    "Announce",  // 38
    "Add FILE_ID",  // 39
    "Virus scan",  // 40
    "Dupe check",  // 41
    "Visible",  // 42
    "Tiny SB",  // 43
    "No touch",  // 44
    "Security",  // 45
    "Send original",  // 46
    "Add pic specs",  // 47
    "Update magic",  // 48
    "Touch AV",  // 49
    "Inc cost",  // 50
    "Unit cost",  // 51
    "Unit size",  // 52
    "Div cost",  // 53
    "Add %",  // 54
    "Max days",  // 55
    "Max size",  // 56
    "Max file",  // 57
    "Export System",  // 58
    "NotUsedA",  // 59
    "NotUsedB",  // 60
    "NotUsedC",  // 61
    "NotUsedD",  // 62
    "NotUsedE",  // 63
    "NotUsedF",  // 64
    "NotUsedG",  // 65
    "NotUsedH",  // 66
    "NotUsedJ",  // 67
    "NotUsedK",  // 68
    "Extra",  // 69
    "Level",  // 70
    "Distribution",  // 71
    "Hatching",  // 72
    "Return Channel",  // 73
    "Set uploader to",  // 74
    "\xC0\xC4""Spaces after",  // 75
    "No hold dir",  // 76
};
