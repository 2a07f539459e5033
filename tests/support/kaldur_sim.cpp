/*
 * Edits the database files of a test directory as whole byte strings: a change reads a file,
 * alters it in memory and writes it back. An index entry found by tag or address gives in Offset
 * the number of a record in the matching .FIX file, and ChangeInPlace() works on that record. The
 * lookups echo() and node() take the same path with writing turned off. No file contents are kept
 * between calls.
 */
#include "tests/support/kaldur_sim.h"

#include <cstring>
#include <vector>

namespace {

// The index entries of a database file, whole ones only.
template <class Idx>
std::vector<Idx> Entries(const std::string& bytes) {
    // The division drops a partial entry at the end: with entries of 20 bytes, 50 bytes give two.
    std::vector<Idx> v(bytes.size() / sizeof(Idx));
    if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(Idx));
    return v;
}

template <class Idx>
std::string Bytes(const std::vector<Idx>& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(Idx));
}

// Reads record n of `size` bytes of `fix` into rec (zero past the file's
// end); with `change`, changes it and writes it back in place.
template <class Rec>
void ChangeInPlace(const TempDir& dir, const std::string& fix, std::size_t n, std::size_t size,
                   const std::function<void(Rec&)>& change, bool write = true) {
    std::string bytes = dir.read(fix);
    // Only the copy in memory grows here; the file follows if it is written back. Record 2 at size
    // 100 needs 300 bytes.
    if (bytes.size() < (n + 1) * size) bytes.resize((n + 1) * size, '\0');
    Rec r;
    std::memset(&r, 0, sizeof r);
    // A stored record may differ in length from Rec: a shorter one leaves the tail of r zero, and
    // of a longer one the bytes past Rec stay as they were.
    std::memcpy(&r, bytes.data() + n * size, std::min(size, sizeof r));
    change(r);
    if (!write) return;
    std::memcpy(bytes.data() + n * size, &r, std::min(size, sizeof r));
    dir.write(fix, bytes);
}

}  // namespace

// The length of a file echo record depends on the setup, so sizeof(FileMGRrec) cannot stand in for
// it as the step between records.
std::size_t SimulatedKaldur::echoSize() const { return FileEchoRecordSize(dir_.readSetup().FEnumSystems); }

bool SimulatedKaldur::changeEcho(const std::string& tag, const std::function<void(FileMGRrec&)>& change) const {
    for (const FileMGRidx& e : Entries<FileMGRidx>(dir_.read("FAREAS.IDX")))
        if (e.Name.view() == tag) {
            ChangeInPlace<FileMGRrec>(dir_, "FAREAS.FIX", e.Offset, echoSize(), change);
            return true;
        }
    return false;
}

void SimulatedKaldur::addEcho(const FileMGRrec& echo) const {
    const std::size_t size = echoSize();
    std::string fix = dir_.read("FAREAS.FIX");
    const std::size_t n = fix.size() / size;
    // Cuts off a partial record, so that the new one starts at n * size: 250 bytes at size 100
    // give n = 2 and a cut to 200.
    fix.resize(n * size);
    fix.append(reinterpret_cast<const char*>(&echo), size);
    dir_.write("FAREAS.FIX", fix);
    std::vector<FileMGRidx> idx = Entries<FileMGRidx>(dir_.read("FAREAS.IDX"));
    FileMGRidx e;
    std::memset(&e, 0, sizeof e);
    e.Name = echo.Name;
    e.Group = echo.Group;
    e.Offset = static_cast<std::uint16_t>(n);
    auto at = idx.begin();
    while (at != idx.end() && at->Name.view() < echo.Name.view()) ++at;
    // The new entry goes before any with an equal tag, so lookups by that tag then find the new
    // echo.
    idx.insert(at, e);
    dir_.write("FAREAS.IDX", Bytes(idx));
}

bool SimulatedKaldur::removeEcho(const std::string& tag) const {
    std::vector<FileMGRidx> idx = Entries<FileMGRidx>(dir_.read("FAREAS.IDX"));
    for (auto it = idx.begin(); it != idx.end(); ++it)
        if (it->Name.view() == tag) {
            idx.erase(it);
            dir_.write("FAREAS.IDX", Bytes(idx));
            return true;
        }
    return false;
}

bool SimulatedKaldur::changeNode(const NetAddress& aka, const std::function<void(NodeMGRrec&)>& change) const {
    // The whole address is compared byte by byte, so every field of it must match.
    for (const NodeMGRidx& e : Entries<NodeMGRidx>(dir_.read("NODEFILE.IDX")))
        if (std::memcmp(&e.Aka, &aka, sizeof aka) == 0) {
            ChangeInPlace<NodeMGRrec>(dir_, "NODEFILE.FIX", e.Offset, sizeof(NodeMGRrec), change);
            return true;
        }
    return false;
}

void SimulatedKaldur::changeSetup(const std::function<void(KALDURcfg&)>& change) const {
    ChangeInPlace<KALDURcfg>(dir_, "SETUP.FIX", 0, sizeof(KALDURcfg), change);
}

bool SimulatedKaldur::echo(const std::string& tag, FileMGRrec& out) const {
    for (const FileMGRidx& e : Entries<FileMGRidx>(dir_.read("FAREAS.IDX")))
        if (e.Name.view() == tag) {
            ChangeInPlace<FileMGRrec>(dir_, "FAREAS.FIX", e.Offset, echoSize(), [&](FileMGRrec& r) { out = r; }, false);
            return true;
        }
    return false;
}

bool SimulatedKaldur::node(const NetAddress& aka, NodeMGRrec& out) const {
    for (const NodeMGRidx& e : Entries<NodeMGRidx>(dir_.read("NODEFILE.IDX")))
        if (std::memcmp(&e.Aka, &aka, sizeof aka) == 0) {
            ChangeInPlace<NodeMGRrec>(dir_, "NODEFILE.FIX", e.Offset, sizeof(NodeMGRrec),
                                      [&](NodeMGRrec& r) { out = r; }, false);
            return true;
        }
    return false;
}
