// The file-area mask: one bit per BBS file area 1 to 64000, shared by the
// filefind areas and the allfiles lists. In the text a mask is one
// "Filearea=(n) name" line per selected area; the name is only there for the
// reader of the text, the import takes the number alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/keytable.h"

struct Run;

inline constexpr std::uint32_t kMaxFileAreas = 64000;

#pragma pack(push, 1)
// Area n is bit (n - 1) mod 8 of byte (n - 1) div 8, lowest bit first.
struct FileAreaMask {
    std::uint8_t bits[kMaxFileAreas / 8];
};
#pragma pack(pop)
static_assert(sizeof(FileAreaMask) == 8000);

inline bool AreaSelected(const FileAreaMask& m, std::uint32_t n) {
    return n >= 1 && n <= kMaxFileAreas && (m.bits[(n - 1) / 8] >> ((n - 1) % 8) & 1) != 0;
}
inline void SelectArea(FileAreaMask& m, std::uint32_t n) {
    if (n >= 1 && n <= kMaxFileAreas) m.bits[(n - 1) / 8] |= static_cast<std::uint8_t>(1u << ((n - 1) % 8));
}

// How far an export looks into a mask. Both databases write the areas up to
// the count of the file area list (at most 64000); the filefind areas of a
// WildCat! system are written for every bit of the mask.
enum class AreaBound : std::uint8_t { AreaCount, AllOnWildCat };

// Called once per section before its records are written: opens the file
// area list (its names are read once per run) and returns the highest area
// number to write. When the list cannot be opened, the section is written
// all the same, with every selected area up to 64000 and empty names, and a
// warning says so: leaving the section out would make the text lose the
// whole database.
std::uint32_t FileAreaBound(Run& run, AreaBound bound);

// Writes the "Filearea" line of every selected area from 1 to `bound`, in
// increasing order. Runs of unselected areas are passed over a word at a
// time, so a sparse mask costs little more than the lines it writes.
void WriteFileAreas(Run& run, const FileAreaMask& mask, std::uint32_t bound);

// Applies the value of one "Filearea" line: selects area n of "(n) name".
// A number outside 1 to 64000 (none, 0, negative or too large) selects
// nothing and is reported; the rest of the record is kept. Returns the
// area selected, 0 for none.
std::uint32_t ReadFileArea(Run& run, FileAreaMask& mask, std::string_view value);

// A mask as a key: its "Filearea" lines up to run.areaBound (which the
// section sets from FileAreaBound before its records), and on import one
// area a line.
class FileAreasCodec final : public KeyCodec {
public:
    // `bound`: which areas the export writes, as the section's FileAreaBound.
    constexpr explicit FileAreasCodec(AreaBound bound) : bound_(bound) {}
    void write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override;
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState& st) const override;
    bool repeats() const override { return true; }

private:
    AreaBound bound_;
};
inline constexpr FileAreasCodec kFileAreasCodec(AreaBound::AreaCount);
inline constexpr FileAreasCodec kFileAreasOnWildCat(AreaBound::AllOnWildCat);
