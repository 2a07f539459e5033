// Test support for the database sections: zeroed records, files of packed
// records read and written whole, record/index pairs, main configurations
// with a set of addresses, and an import of a few lines run on a directory.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/kaldurcfg.h"
#include "tests/support/test_env.h"

// A record or index entry with every byte zero, padding included, so that
// what a test writes to a file is exactly what it set.
template <class T>
T Zeroed() {
    T v;
    std::memset(&v, 0, sizeof v);
    return v;
}

// The bytes of the records, packed one after another.
template <class T>
std::string RecordBytes(const std::vector<T>& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

// The whole records of type T in a file (none when it is missing); a short
// record at the end is left out.
template <class T>
std::vector<T> ReadRecords(const TempDir& dir, const std::string& name) {
    const std::string bytes = dir.read(name);
    std::vector<T> v(bytes.size() / sizeof(T));
    if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
    return v;
}

template <class T>
void WriteRecords(const TempDir& dir, const std::string& name, const std::vector<T>& v) {
    dir.write(name, RecordBytes(v));
}

// A database pair: `base`.FIX holding the records, `base`.IDX the entries.
template <class Rec, class Idx>
void WriteRecordPair(const TempDir& dir, const std::string& base, const std::vector<Rec>& recs,
                     const std::vector<Idx>& idx) {
    WriteRecords(dir, base + ".FIX", recs);
    WriteRecords(dir, base + ".IDX", idx);
}

// Record numbers 0 .. n-1: an index that lists n records in file order.
inline std::vector<std::uint16_t> FileOrder(std::size_t n) {
    std::vector<std::uint16_t> order;
    for (std::size_t i = 0; i < n; ++i) order.push_back(static_cast<std::uint16_t>(i));
    return order;
}

// A zeroed main configuration whose main address is 2:280/1.
inline KALDURcfg MainAkaCfg() {
    KALDURcfg cfg = Zeroed<KALDURcfg>();
    cfg.Aka[0] = Addr(2, 280, 1);
    return cfg;
}

// MainAkaCfg with its points 2:280/1.1 .. 2:280/1.40 in the other 40 slots.
inline KALDURcfg PointAkasCfg() {
    KALDURcfg cfg = MainAkaCfg();
    for (std::uint16_t i = 1; i <= 40; ++i) cfg.Aka[i] = Addr(2, 280, 1, i);
    return cfg;
}

// Writes KALDUR.INI holding `text` and imports it.
inline RunResult ImportText(const TempDir& dir, const std::string& text, ReadingSeam* seam = nullptr) {
    dir.write("KALDUR.INI", text);
    return RunIn(dir, std::vector<std::string>{"KALDUR.INI", "IMPORT"}, seam);
}

// Imports a text of the lines, each ended with CR LF.
inline RunResult ImportLines(const TempDir& dir, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return ImportText(dir, text);
}

// Imports one section: its title line, then the lines.
inline RunResult ImportSection(const TempDir& dir, const std::string& title, const std::vector<std::string>& lines) {
    std::vector<std::string> text{title};
    text.insert(text.end(), lines.begin(), lines.end());
    return ImportLines(dir, text);
}

// What an import over a SETUP.FIX left behind.
struct SetupImport {
    RunResult run;
    KALDURcfg cfg;    // SETUP.FIX after the run
    bool rewritten;   // SETUP.FIX was replaced (its backup exists)
};

// Writes `before` as SETUP.FIX in `dir`, imports `text` (made from another
// SETUP.FIX, perhaps) and reads it back.
inline SetupImport ImportOverSetup(const TempDir& dir, const KALDURcfg& before, const std::string& text) {
    dir.writeSetup(before);
    RunResult r = ImportText(dir, WithoutExportedLines(text));
    return {r, dir.readSetup(), dir.exists("SETUP.BIX")};
}
