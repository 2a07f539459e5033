// The Kaldur databases as the rest of the program sees them.
#pragma once

#include "store/commit.h"

// What the commit needs to know of the databases: their order, and the
// file echoes' records sized by "Number of systems".
const CommitRules& DatabaseCommitRules();
