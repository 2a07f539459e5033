// The main configuration's fields, as the import's three-way merge of
// SETUP.FIX compares them: each field of the record and of the records
// within it (the internet settings, the node defaults, ...), each line of a
// list whose lines stand alone (the origin lines, the day and month names,
// each archiver), each bit of a set of option bits, and as one field each a
// list that holds together (the address table, AKA matching, the uplinks,
// the exclude list, the domains).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/kaldurcfg.h"

struct SetupField {
    std::size_t off;
    std::size_t size;
    std::string name;        // Kaldur's name of the field, "Sysop", "Origin[3]", "LogOptions bit 4"
    std::uint32_t mask = 0;  // a bit of a number of `size` bytes (at most 4); 0: the whole bytes
};

// Every byte of the record in exactly one field, or every bit of it in one
// field each, in record order.
std::span<const SetupField> SetupFields();

// The outcome of a field: changed on disk only (the disk's value kept), or
// on both sides to other values (a conflict).
struct SetupMerged {
    std::vector<std::string> keptFromDisk;
    std::vector<std::string> conflicts;
};

// Merges into `text` (the record the import made: the disk's, with what the
// text sets) the fields that changed on disk since `base`: a field the text
// left as in the base takes the disk's value; one changed on both sides to
// other values is a conflict (and `text` is then left as it was).
SetupMerged MergeSetup(const KALDURcfg& base, const KALDURcfg& disk, KALDURcfg& text);
