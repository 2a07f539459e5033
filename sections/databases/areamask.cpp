#include "sections/databases/areamask.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "context/run.h"
#include "text/support.h"
#include "text/text_out.h"
#include "sections/filearea_list.h"

namespace {
constexpr std::uint8_t kWildCat = 28;
}

namespace {

// The highest area an export writes, and whether the file area list opened.
std::uint32_t BoundOf(Run& run, AreaBound bound, bool& opened) {
    opened = FileAreaListOpens(run);
    if (!opened) return kMaxFileAreas;
    if (bound == AreaBound::AllOnWildCat && run.stFA_HEAD.BBStype == kWildCat) return kMaxFileAreas;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(run.iTotalFileAreas, 0, kMaxFileAreas));
}

}  // namespace

std::uint32_t FileAreaBound(Run& run, AreaBound bound) {
    bool opened = false;
    const std::uint32_t n = BoundOf(run, bound, opened);
    if (!opened)
        run.warn("the file area list " + FileAreaListName(run) +
                 " cannot be opened: every selected file area is written, without its name");
    return n;
}

namespace {

// Makes run.areaLines hold the lines of areas 1 to `upTo`: each line is
// formatted once per run instead of once per record that selects the area,
// and only as far as the masks written so far reach, which for most
// systems is the few areas of the file area list.
void ExtendAreaLines(Run& run, std::uint32_t upTo) {
    std::string& lines = run.areaLines;
    std::vector<std::uint32_t>& at = run.areaLineAt;
    if (at.empty()) at.push_back(0);
    std::uint32_t n = static_cast<std::uint32_t>(at.size() - 1);
    if (upTo <= n) return;
    lines.resize(at.back());  // without the slack
    for (++n; n <= upTo; ++n) {
        lines += "Filearea=(";
        lines += std::to_string(n);
        lines += ") ";
        lines += AreaName(run, n);
        lines += "\r\n";
        at.push_back(static_cast<std::uint32_t>(lines.size()));
    }
    lines.append(TextOut::kSlack, '\0');  // for TextOut::putPadded
}

}  // namespace

void WriteFileAreas(Run& run, const FileAreaMask& mask, std::uint32_t bound) {
    TextOut& out = *run.fpOutput;
    bound = std::min(bound, kMaxFileAreas);
    // 8000 bytes are 1000 words of 64 areas each. Each run of neighbouring
    // selected areas goes out in one piece, as their lines lie side by side
    // in run.areaLines; putPadded() turns the names to UTF-8 where the text
    // is.
    for (std::uint32_t w = 0; w * 64 < bound; ++w) {
        std::uint64_t word;
        std::memcpy(&word, mask.bits + w * 8, sizeof word);
        while (word != 0) {
            const std::uint32_t first = static_cast<std::uint32_t>(std::countr_zero(word));
            const std::uint32_t count = static_cast<std::uint32_t>(std::countr_one(word >> first));
            word = count + first == 64 ? 0 : word & (~std::uint64_t{0} << (first + count));
            const std::uint32_t from = w * 64 + first;  // area from + 1 up to area to
            const std::uint32_t to = std::min(from + count, bound);
            if (from >= to) return;
            if (to >= run.areaLineAt.size()) ExtendAreaLines(run, to);
            out.putPadded(std::string_view(run.areaLines)
                              .substr(run.areaLineAt[from], run.areaLineAt[to] - run.areaLineAt[from]));
            if (to == bound) return;
        }
    }
}

std::uint32_t ReadFileArea(Run& run, FileAreaMask& mask, std::string_view value) {
    // Fast path for the value as an export writes it, "(n) name": at most
    // five digits right after the "(" are read here, which is what the
    // general reading below makes of them.
    if (value.size() > 1 && value[0] == '(') {
        std::uint32_t n = 0;
        std::size_t i = 1;
        for (; i < value.size() && i <= 5 && value[i] >= '0' && value[i] <= '9'; ++i)
            n = n * 10 + static_cast<std::uint32_t>(value[i] - '0');
        const bool whole = i == value.size() || value[i] < '0' || value[i] > '9';
        if (i > 1 && whole && n >= 1 && n <= kMaxFileAreas) {
            SelectArea(mask, n);
            return n;
        }
    }
    // The whole number is read, not its low 16 bits, so that (70000) is
    // reported instead of selecting area 4464.
    const auto paren = value.find('(');
    const long long n = paren == std::string_view::npos ? 0 : ReadNumber(value.substr(paren + 1));
    if (n < 1 || n > kMaxFileAreas) {
        run.error("Filearea: \"" + std::string(value) + "\" names no area from 1 to 64000; no area selected");
        return 0;
    }
    SelectArea(mask, static_cast<std::uint32_t>(n));
    return static_cast<std::uint32_t>(n);
}

void FileAreasCodec::write(Run& run, TextOut&, const KeyDef& d, const LineKey&, const void* rec) const {
    // FileAreaMask is an array of bytes: it is read in place.
    WriteFileAreas(run, *reinterpret_cast<const FileAreaMask*>(static_cast<const std::uint8_t*>(rec) + d.off),
                   run.areaBound);
}

std::string FileAreasCodec::read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState&) const {
    const std::uint32_t n =
        ReadFileArea(run, *reinterpret_cast<FileAreaMask*>(static_cast<std::uint8_t*>(rec) + d.off), value);
    // An area past those the export writes would be stored and never shown.
    bool opened = false;
    const std::uint32_t bound = n == 0 ? kMaxFileAreas : BoundOf(run, bound_, opened);
    if (n > bound)
        run.warn("Filearea: area " + std::to_string(n) + " is past the " + std::to_string(bound) +
                 " areas of the file area list; stored, but no export shows it");
    return {};
}
