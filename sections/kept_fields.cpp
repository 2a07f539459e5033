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

namespace {

void PutCount(std::vector<std::uint8_t>& out, std::size_t n) {
    for (; n >= 0x80; n >>= 7) out.push_back(static_cast<std::uint8_t>(n | 0x80));
    out.push_back(static_cast<std::uint8_t>(n));
}

std::size_t GetCount(const std::uint8_t*& p) {
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t c = *p++;
        n |= static_cast<std::size_t>(c & 0x7F) << shift;
        if (!(c & 0x80)) return n;
    }
}

}  // namespace

// A record's kept bytes are held as runs: [zeros][n][n bytes], counts as
// 7-bit groups, until every kept byte is covered. Most kept bytes are
// reserved space and statistics that are zero, so a record costs a few
// bytes where its whole kept part would cost hundreds or thousands.
void KeptRecords::pack(const std::uint8_t* rec) {
    const std::size_t n = at_.size();
    for (std::size_t i = 0; i < n;) {
        std::size_t zeros = 0;
        while (i + zeros < n && rec[at_[i + zeros]] == 0) ++zeros;
        i += zeros;
        // A literal run ends where two zero bytes follow: one zero costs
        // less inside the run than a run of its own.
        std::size_t len = 0;
        while (i + len < n && (rec[at_[i + len]] != 0 || (i + len + 1 < n && rec[at_[i + len + 1]] != 0))) ++len;
        PutCount(bytes_, zeros);
        PutCount(bytes_, len);
        for (std::size_t k = 0; k < len; ++k) bytes_.push_back(rec[at_[i + k]]);
        i += len;
    }
}

const std::uint8_t* KeptRecords::unpack(const std::uint8_t* p, std::uint8_t* rec) const {
    const std::size_t n = at_.size();
    std::uint8_t keep;
    for (std::size_t i = 0; i < n;) {
        const std::size_t zeros = GetCount(p);
        for (const std::size_t end = i + zeros; i < end; ++i) {
            bits_.kept(at_[i], keep);
            rec[at_[i]] = static_cast<std::uint8_t>(rec[at_[i]] & ~keep);
        }
        const std::size_t len = GetCount(p);
        for (const std::size_t end = i + len; i < end; ++i, ++p) {
            bits_.kept(at_[i], keep);
            rec[at_[i]] = static_cast<std::uint8_t>((rec[at_[i]] & ~keep) | (*p & keep));
        }
    }
    return p;
}

KeptRecords::KeptRecords(const CarriedBits& bits) : bits_(bits), heads_(64, 0) {
    std::uint8_t keep;
    for (std::size_t i = 0; i < bits.carried.size(); ++i)
        if (bits.kept(i, keep)) at_.push_back(static_cast<std::uint32_t>(i));
}

std::size_t KeptRecords::slotOf(std::string_view key) const {
    const std::size_t mask = heads_.size() - 1;
    for (std::size_t i = std::hash<std::string_view>{}(key) & mask;; i = (i + 1) & mask)
        if (heads_[i] == 0 || keyOf(records_[heads_[i] - 1]) == key) return i;
}

void KeptRecords::grow() {
    std::vector<std::uint32_t> old(heads_.size() * 2, 0);
    old.swap(heads_);
    for (std::uint32_t h : old)
        if (h != 0) heads_[slotOf(keyOf(records_[h - 1]))] = h;
}

void KeptRecords::add(std::string_view key, const std::uint8_t* rec, std::span<const KeyDef> defs,
                      std::span<const std::uint16_t> hidden, std::uint32_t order) {
    const std::size_t size = bits_.carried.size();
    Record r{};
    r.bytes = static_cast<std::uint32_t>(bytes_.size());
    r.hidden = static_cast<std::uint32_t>(hidden_.size());
    r.hiddenCount = 0;
    r.order = order;
    r.keyAt = static_cast<std::uint32_t>(keys_.size());
    r.keyLen = static_cast<std::uint32_t>(key.size());
    keys_.append(key);
    pack(rec);
    for (std::uint16_t h : hidden) {
        // A field that is zero on disk, as most that a record's type does
        // not show are, is not held: the text's record has it zero too.
        const auto [off, len] = FieldOf(defs[h], size);
        if (std::all_of(rec + off, rec + off + len, [](std::uint8_t c) { return c == 0; })) continue;
        hidden_.push_back(h);
        ++r.hiddenCount;
        bytes_.insert(bytes_.end(), rec + off, rec + off + len);
    }
    const auto n = static_cast<std::uint32_t>(records_.size());
    records_.push_back(r);
    if (2 * (keysHeld_ + 1) > heads_.size()) grow();
    const std::size_t slot = slotOf(key);
    if (heads_[slot] == 0) {
        heads_[slot] = n + 1;
        ++keysHeld_;
        records_[n].last = records_[n].take = n;
    } else {
        Record& head = records_[heads_[slot] - 1];
        records_[head.last].nextSame = n;
        head.last = n;
    }
}

void KeptRecords::reserve(std::size_t records) {
    records_.reserve(records);
    std::size_t n = heads_.size();
    while (n < 2 * records) n *= 2;
    if (n != heads_.size()) heads_.assign(n, 0);  // before the first add: nothing to move
}

void KeptRecords::seal() {
    // Each key's records in their order in the index: the chain of a key
    // that holds more than one is sorted (a rare case).
    std::vector<std::uint32_t> chain;
    for (std::uint32_t h : heads_) {
        if (h == 0 || records_[h - 1].nextSame == kNone) continue;
        chain.clear();
        for (std::uint32_t i = h - 1; i != kNone; i = records_[i].nextSame) chain.push_back(i);
        std::stable_sort(chain.begin(), chain.end(),
                         [this](std::uint32_t a, std::uint32_t b) { return records_[a].order < records_[b].order; });
        for (std::size_t k = 0; k + 1 < chain.size(); ++k) records_[chain[k]].nextSame = chain[k + 1];
        records_[chain.back()].nextSame = kNone;
        // The head keeps its place in the table; it gives the first of the order.
        records_[h - 1].take = chain.front();
    }
}

bool KeptRecords::keep(std::string_view key, std::uint8_t* rec, std::span<const KeyDef> defs,
                       std::span<const std::uint16_t> hiddenNow) {
    const std::uint32_t h = heads_[slotOf(key)];
    if (h == 0 || records_[h - 1].take == kNone) return false;
    Record& head = records_[h - 1];
    const Record& r = records_[head.take];
    head.take = r.nextSame;
    const std::uint8_t* b = unpack(bytes_.data() + r.bytes, rec);
    const std::size_t size = bits_.carried.size();
    for (std::uint16_t k = 0; k < r.hiddenCount; ++k) {
        const std::uint16_t h = hidden_[r.hidden + k];
        const auto [off, len] = FieldOf(defs[h], size);
        const std::uint8_t* from = b;
        b += len;
        if (std::find(hiddenNow.begin(), hiddenNow.end(), h) == hiddenNow.end()) continue;
        if (defs[h].codec == Codec::Bit) {
            for (std::size_t i = 0; i < len && i < 4; ++i) {
                const auto bit = static_cast<std::uint8_t>(defs[h].mask >> (8 * i));
                rec[off + i] = static_cast<std::uint8_t>((rec[off + i] & ~bit) | (from[i] & bit));
            }
        } else {
            std::memcpy(rec + off, from, len);
        }
    }
    return true;
}
