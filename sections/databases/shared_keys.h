// Value forms that several databases share, each one codec object with
// both its directions, named by the table lines of the keys that have it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/keytable.h"

// The export systems of a record, an array of ExportEntry: one "Export
// System" line per entry in use, the first "Number of systems" entries
// written. On import each line fills the next entry of the record; the
// lines past the record's room are ignored, with one warning per record.
class ExportSystemsCodec final : public KeyCodec {
public:
    // `room`: how many entries a record keeps, 0 for "Number of systems";
    // `statusMask`: the status bits that the entries keep.
    constexpr ExportSystemsCodec(std::size_t room, std::uint8_t statusMask) : room_(room), mask_(statusMask) {}
    void write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override;
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState& st) const override;
    bool repeats() const override { return true; }

private:
    std::size_t room_;
    std::uint8_t mask_;
};

// An origin line chosen by number: written with the text of origin line n
// of the main configuration, "Random Origin Line" for 0 and "Unknown" past
// the twenty lines.
std::string OriginName(const Run& run, unsigned n);
inline constexpr NamedOptionCodec kOriginCodec(OriginName);

// A hex blob whose lines are checked: a line that is not a run of hex
// digit pairs (as far as the blob still takes bytes) ends the blob and
// either refuses the section or is reported, the rest of the blob zero.
class CheckedHexCodec final : public KeyCodec {
public:
    constexpr explicit CheckedHexCodec(bool refuse) : refuse_(refuse) {}
    void write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override;
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState& st) const override;
    bool repeats() const override { return true; }

private:
    bool refuse_;
};
inline constexpr CheckedHexCodec kHexOrAbandon(true);
inline constexpr CheckedHexCodec kHexOrWarn(false);

// The own address of a filefind area or a new file report: no aka
// matching; an empty value and an address that is none of the system's
// (with a warning) select the main address.
inline constexpr OwnAddressCodec kOwnAddressOrMain(nullptr, AkaChoice::MainAddress, AkaChoice::MainAddress);
