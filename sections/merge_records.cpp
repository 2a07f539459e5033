#include "sections/merge_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

std::uint64_t CarriedSum(std::span<const std::uint8_t> carried, const void* rec) {
    const auto* bytes = static_cast<const std::uint8_t*>(rec);
    const std::size_t n = carried.size();
    // Four lanes of 8 bytes each, mixed apart so that a record's bytes
    // cost a multiply per word without one waiting on the other; then
    // folded into one.
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    std::uint64_t lane[4] = {0x243F6A8885A308D3ull ^ n, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                             0x082EFA98EC4E6C89ull};
    auto word = [&](std::size_t at, std::size_t len) {
        std::uint64_t w = 0, m = 0;
        std::memcpy(&w, bytes + at, len);
        std::memcpy(&m, carried.data() + at, len);
        return w & m;
    };
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k) {
            lane[k] = (lane[k] ^ word(i + 8 * static_cast<std::size_t>(k), 8)) * kMul;
            lane[k] ^= lane[k] >> 29;
        }
    for (int k = 0; i < n; i += 8, k = (k + 1) % 4) {
        lane[k] = (lane[k] ^ word(i, std::min<std::size_t>(8, n - i))) * kMul;
        lane[k] ^= lane[k] >> 29;
    }
    std::uint64_t h = 0;
    for (std::uint64_t l : lane) {
        h = (h ^ l) * kMul;
        h ^= h >> 32;
    }
    return h * 0xD6E8FEB86659FD93ull;
}

void AppendBaseRecord(PiecedBytes& base, std::string_view key, std::uint64_t sum) {
    const std::size_t len = std::min<std::size_t>(key.size(), 0xFFFF);
    std::string rec;
    rec.reserve(len + 10);
    rec.push_back(static_cast<char>(len & 0xFF));
    rec.push_back(static_cast<char>(len >> 8));
    rec.append(key.substr(0, len));
    for (int i = 0; i < 8; ++i) rec.push_back(static_cast<char>((sum >> (8 * i)) & 0xFF));
    base.append(rec.data(), rec.size());
}

std::string ShownKey(std::string_view key) {
    const bool printable = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) != 0x7F;
    });
    if (printable) return "\"" + std::string(key) + "\"";
    char s[64];
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(key[at]) |
                                     (static_cast<unsigned char>(key[at + 1]) << 8));
    };
    if (key.size() == 8) {
        std::snprintf(s, sizeof s, "%u:%u/%u.%u", u16(0), u16(2), u16(4), u16(6));
        return s;
    }
    if (key.size() == 1) return std::to_string(static_cast<unsigned char>(key[0]));
    std::string hex;
    for (char c : key) {
        std::snprintf(s, sizeof s, "%02X", static_cast<unsigned char>(c));
        hex += s;
    }
    return hex.empty() ? "(no key)" : hex;
}

std::string ConflictOutcome(const std::string& unit, std::size_t conflicts, bool check) {
    return unit + (check ? " would be left unchanged: " : " left unchanged: ") + std::to_string(conflicts) +
           (conflicts == 1 ? " conflict" : " conflicts") +
           " between the text and changes made on disk since the export (edit the text, or give FORCE to "
           "import it over the changes)";
}

bool RecordMerge::loadBase(std::string base) {
    baseBytes_ = std::move(base);
    base_.clear();
    const std::string& b = baseBytes_;
    std::size_t at = 0;
    std::uint32_t order = 0;
    while (at < b.size()) {
        if (b.size() - at < 2) return false;
        const std::size_t len = static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
        at += 2;
        if (b.size() - at < len + 8) return false;
        std::uint64_t sum = 0;
        for (int i = 7; i >= 0; --i) sum = (sum << 8) | static_cast<unsigned char>(b[at + len + static_cast<std::size_t>(i)]);
        base_.push_back(Entry{static_cast<std::uint32_t>(at), static_cast<std::uint16_t>(len), 0, sum, order++, 0});
        at += len + 8;
    }
    sortByKey(base_, baseBytes_);
    return true;
}

void RecordMerge::addDisk(std::string_view key, std::uint64_t sum, std::uint32_t recno) {
    const auto at = static_cast<std::uint32_t>(diskKeys_.size());
    const std::size_t len = std::min<std::size_t>(key.size(), 0xFFFF);
    diskKeys_.append(key.substr(0, len));
    disk_.push_back(Entry{at, static_cast<std::uint16_t>(len), 0, sum, static_cast<std::uint32_t>(disk_.size()), recno});
}

void RecordMerge::seal() { sortByKey(disk_, diskKeys_); }

void RecordMerge::sortByKey(std::vector<Entry>& v, const std::string& arena) {
    const std::string_view a(arena);
    std::sort(v.begin(), v.end(), [a](const Entry& x, const Entry& y) {
        const std::string_view kx = a.substr(x.keyAt, x.keyLen), ky = a.substr(y.keyAt, y.keyLen);
        return kx != ky ? kx < ky : x.order < y.order;
    });
}

std::pair<std::size_t, std::size_t> RecordMerge::run(const std::vector<Entry>& v, const std::string& arena,
                                                     std::string_view key) const {
    const auto first = std::lower_bound(v.begin(), v.end(), key, [&](const Entry& e, std::string_view k) {
        return keyOf(arena, e) < k;
    });
    auto end = first;
    while (end != v.end() && keyOf(arena, *end) == key) ++end;
    return {static_cast<std::size_t>(first - v.begin()), static_cast<std::size_t>(end - v.begin())};
}

RecordMerge::Outcome RecordMerge::text(std::string_view key, std::uint64_t sum) {
    const auto [b0, b1] = run(base_, baseBytes_, key);
    const auto [d0, d1] = run(disk_, diskKeys_, key);
    // The i-th record of the key in the text pairs with the i-th of the base and of the disk.
    std::size_t i = 0;
    if (b0 < b1) i = base_[b0].taken++;
    if (d0 < d1) i = disk_[d0].taken++;
    const Entry* b = b0 + i < b1 ? &base_[b0 + i] : nullptr;
    const Entry* d = d0 + i < d1 ? &disk_[d0 + i] : nullptr;
    Outcome o;
    if (b && d) {
        const bool inText = sum != b->sum, onDisk = d->sum != b->sum;
        if (onDisk && !inText) {
            o.take = Take::Disk;
            o.recno = d->recno;
            o.what = "changed on disk since the export, not in the text: the disk's record is kept";
        } else if (onDisk && sum != d->sum) {
            o.take = Take::Conflict;
            o.what = "changed both in the text and on disk since the export, to other values";
        }
    } else if (b) {
        if (sum != b->sum) {
            o.take = Take::Conflict;
            o.what = "changed in the text, but removed on disk since the export";
        } else {
            o.take = Take::Drop;
            o.what = "removed on disk since the export, unchanged in the text: it stays removed";
        }
    } else if (d && sum != d->sum) {
        o.take = Take::Conflict;
        o.what = "added both in the text and on disk since the export, with other values";
    }
    return o;
}

std::vector<RecordMerge::Left> RecordMerge::left() const {
    std::vector<std::pair<std::uint32_t, Left>> out;  // by place in the disk's index
    for (std::size_t d0 = 0; d0 < disk_.size();) {
        const std::string_view key = keyOf(diskKeys_, disk_[d0]);
        std::size_t d1 = d0;
        while (d1 < disk_.size() && keyOf(diskKeys_, disk_[d1]) == key) ++d1;
        const auto [b0, b1] = run(base_, baseBytes_, key);
        const std::size_t taken = disk_[d0].taken, inBase = b1 - b0;
        for (std::size_t j = taken; j < d1 - d0; ++j) {
            const Entry& d = disk_[d0 + j];
            if (j >= inBase)
                out.push_back({d.order, Left{key, d.recno, false}});  // added on disk
            else if (d.sum != base_[b0 + j].sum)
                out.push_back({d.order, Left{key, d.recno, true}});  // removed in the text, changed on disk
        }
        d0 = d1;
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Left> result;
    result.reserve(out.size());
    for (const auto& [order, l] : out) result.push_back(l);
    return result;
}
