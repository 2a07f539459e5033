// The main configuration's fields, as the import's three-way merge of
// SETUP.FIX compares them: each field of the record, each line of a list
// whose lines stand alone (the origin lines, the day and month names), and
// as one field each a list that holds together (the address table, AKA
// matching, the uplinks, the exclude list, the domains) and each group of
// settings kept in a record of its own (an archiver set, the internet
// settings, the node defaults).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "formats/kaldurcfg.h"

struct SetupField {
    std::size_t off;
    std::size_t size;
    std::string name;  // Kaldur's name of the field, "Sysop", "Origin[3]"
};

// Every byte of the record in exactly one field, in record order.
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
