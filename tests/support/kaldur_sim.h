// A simulated Kaldur for tests of changes made while a text is edited: it
// changes records of FAREAS, NODEFILE and SETUP.FIX in place, and adds and
// removes file echoes, as Kaldur's robots (AreaFix, the auto-add, the node
// manager) do between an export and the import of its text.
#pragma once

#include <functional>
#include <string>

#include "formats/kaldurcfg.h"
#include "sections/databases/fechos.h"
#include "sections/databases/nodemgr.h"
#include "tests/support/test_env.h"

class SimulatedKaldur {
public:
    explicit SimulatedKaldur(const TempDir& dir) : dir_(dir) {}

    // Changes the file echo of the tag (its first record in the index) in
    // FAREAS.FIX in place. False when the index lists no such tag.
    bool changeEcho(const std::string& tag, const std::function<void(FileMGRrec&)>& change) const;
    // Appends a file echo to FAREAS.FIX and lists it in FAREAS.IDX in tag
    // order, as the auto-add does.
    void addEcho(const FileMGRrec& echo) const;
    // Removes the file echo of the tag from the index (its record stays in
    // FAREAS.FIX, unlisted). False when the index lists no such tag.
    bool removeEcho(const std::string& tag) const;
    // Changes the system of the address in NODEFILE.FIX in place.
    bool changeNode(const NetAddress& aka, const std::function<void(NodeMGRrec&)>& change) const;
    // Changes SETUP.FIX in place (its first record; the rest stays).
    void changeSetup(const std::function<void(KALDURcfg&)>& change) const;

    // The file echo of the tag as FAREAS holds it; false when none.
    bool echo(const std::string& tag, FileMGRrec& out) const;
    bool node(const NetAddress& aka, NodeMGRrec& out) const;

private:
    std::size_t echoSize() const;
    const TempDir& dir_;
};
