#include "sections/kept_fields.h"

#include <algorithm>
#include <cstring>

void MarkCarried(const KeyDef& d, std::span<std::uint8_t> mask) {
    if (d.codec == Codec::Comment || d.codec == Codec::Ignore || (d.flags & kNoExport)) return;
    if (d.off >= mask.size()) return;
    const std::size_t n = std::min<std::size_t>(d.size, mask.size() - d.off);
    if (d.codec == Codec::Bit) {
        // The field is a little-endian unsigned number; the key carries its one bit.
        for (std::size_t i = 0; i < n && i < 4; ++i) mask[d.off + i] |= static_cast<std::uint8_t>(d.mask >> (8 * i));
        return;
    }
    for (std::size_t i = 0; i < n; ++i) mask[d.off + i] = 0xFF;
}

std::vector<std::uint8_t> CarriedMask(std::span<const KeyDef> defs, std::size_t size) {
    std::vector<std::uint8_t> mask(size, 0);
    for (const KeyDef& d : defs) MarkCarried(d, mask);
    return mask;
}

void KeepUncarried(const CarriedBits& bits, const std::uint8_t* disk, std::uint8_t* rec, std::size_t n) {
    std::uint8_t keep;
    for (std::size_t i = 0; i < n; ++i)
        if (bits.kept(i, keep)) rec[i] = static_cast<std::uint8_t>((rec[i] & ~keep) | (disk[i] & keep));
}

namespace {

// The bytes of entry d's field within a record of `size` bytes: its offset
// and length, cut at the record's end.
std::pair<std::size_t, std::size_t> FieldOf(const KeyDef& d, std::size_t size) {
    if (d.off >= size) return {size, 0};
    return {d.off, std::min<std::size_t>(d.size, size - d.off)};
}

}  // namespace

KeptRecords::KeptRecords(const CarriedBits& bits) : bits_(bits) {
    std::uint8_t keep;
    for (std::size_t i = 0; i < bits.carried.size(); ++i)
        if (bits.kept(i, keep)) at_.push_back(static_cast<std::uint32_t>(i));
}

void KeptRecords::add(std::string_view key, const std::uint8_t* rec, std::span<const KeyDef> defs,
                      std::span<const std::uint16_t> hidden, std::uint32_t order) {
    const std::size_t size = bits_.carried.size();
    Record r{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(hidden_.size()),
             static_cast<std::uint16_t>(hidden.size()), order};
    for (std::uint32_t at : at_) bytes_.push_back(rec[at]);
    for (std::uint16_t h : hidden) {
        hidden_.push_back(h);
        const auto [off, len] = FieldOf(defs[h], size);
        bytes_.insert(bytes_.end(), rec + off, rec + off + len);
    }
    byKey_[std::string(key)].records.push_back(static_cast<std::uint32_t>(records_.size()));
    records_.push_back(r);
}

void KeptRecords::seal() {
    for (auto& [key, slot] : byKey_)
        if (slot.records.size() > 1)
            std::stable_sort(slot.records.begin(), slot.records.end(),
                             [this](std::uint32_t a, std::uint32_t b) { return records_[a].order < records_[b].order; });
}

bool KeptRecords::keep(std::string_view key, std::uint8_t* rec, std::span<const KeyDef> defs,
                       std::span<const std::uint16_t> hiddenNow) {
    const auto it = byKey_.find(std::string(key));
    if (it == byKey_.end() || it->second.next >= it->second.records.size()) return false;
    const Record& r = records_[it->second.records[it->second.next++]];
    const std::uint8_t* b = bytes_.data() + r.bytes;
    std::uint8_t keep;
    for (std::size_t i = 0; i < at_.size(); ++i) {
        bits_.kept(at_[i], keep);
        rec[at_[i]] = static_cast<std::uint8_t>((rec[at_[i]] & ~keep) | (b[i] & keep));
    }
    b += at_.size();
    const std::size_t size = bits_.carried.size();
    for (std::uint16_t k = 0; k < r.hiddenCount; ++k) {
        const std::uint16_t h = hidden_[r.hidden + k];
        const auto [off, len] = FieldOf(defs[h], size);
        if (std::find(hiddenNow.begin(), hiddenNow.end(), h) != hiddenNow.end()) {
            if (defs[h].codec == Codec::Bit) {
                for (std::size_t i = 0; i < len && i < 4; ++i) {
                    const auto bit = static_cast<std::uint8_t>(defs[h].mask >> (8 * i));
                    rec[off + i] = static_cast<std::uint8_t>((rec[off + i] & ~bit) | (b[i] & bit));
                }
            } else {
                std::memcpy(rec + off, b, len);
            }
        }
        b += len;
    }
    return true;
}
