// References by position follow their address. Kaldur's records name one
// of the system's own addresses by its place in the address table of
// SETUP.FIX ("Use aka" of file echoes, groups, systems, filefind areas and
// new file reports; the AKA matching entries, the uplinks and the node
// defaults). An import that reorders or removes entries of the table would
// leave every such reference it does not read from the text pointing at
// another address, or at none.
#pragma once

#include <array>
#include <cstdint>

#include "context/run.h"

// The new place of each entry of the loaded address table: the place of
// its address in the new one; where the new table lacks the address, its
// own place when that holds another address (edited there), else kGone.
// An empty entry keeps its place.
inline constexpr int kGone = -1;
std::array<int, 41> NewPlaces(const KALDURcfg& was, const KALDURcfg& now);

// After an import's reading and before the commit: when the address table
// changed, rewrites every reference by position that the text did not
// give - in the main configuration in memory, and in the databases the
// run did not read, as new files committed with SETUP.FIX - so that it
// names the same address as before. A reference whose address is gone is
// named, and SETUP.FIX is not rewritten (exit status 4). Each record
// rewritten is listed under CHECK and VERBOSE; otherwise each database is
// summed up in one line.
void RepointByPosition(Run& run);
