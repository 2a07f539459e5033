#include "app/text_end.h"

#include <algorithm>

#include "text/line_reader.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

enum class LineIs { Other, Title, End };

// What one line (without its line break) is to the search from the end: a
// title (its first byte after blanks is "[", as the reader finds titles),
// the end line, or neither.
LineIs Classify(std::string_view line) {
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    if (!line.empty() && line.front() == '[') return LineIs::Title;
    return line == kEndOfTextLine ? LineIs::End : LineIs::Other;
}

}  // namespace

TextEnd TextEndOf(std::string_view tail, bool whole) {
    TextEnd end;
    if (tail.empty()) return end;
    end.lastLineEnded = tail.back() == '\n' || tail.back() == '\r';
    // Lines from the last one back, up to the end line or a title. The
    // first line of a tail that is not the whole text may be cut: it is
    // not looked at, and no end line is then found.
    std::size_t stop = tail.size();
    for (;;) {
        const std::size_t sep = stop == 0 ? std::string_view::npos : tail.find_last_of("\r\n", stop - 1);
        if (sep == std::string_view::npos && !whole) return end;
        const std::size_t from = sep == std::string_view::npos ? 0 : sep + 1;
        const LineIs is = Classify(tail.substr(from, stop - from));
        if (is != LineIs::Other) {
            end.endLine = is == LineIs::End;
            return end;
        }
        if (sep == std::string_view::npos) return end;
        stop = sep;
    }
}

long EndWatchingFile::read(void* buf, std::size_t n) {
    const long r = inner_.read(buf, n);
    if (r < 0 || !posKnown_) return r;
    const auto got = static_cast<std::size_t>(r);
    const char* p = static_cast<const char*>(buf);
    if (got == 0) {
        // The end of the file: what was read last ends here when it ended
        // where this read began.
        endSeen_ = n > 0 && pos_ == tailEnd_;
        return r;
    }
    const std::uint64_t end = pos_ + got;
    if (end > tailEnd_) {
        if (pos_ <= tailEnd_) {
            // Goes on from the bytes kept: only what is new is added.
            const std::size_t fresh = static_cast<std::size_t>(end - tailEnd_);
            const std::size_t take = std::min(fresh, kTail);
            if (take == kTail) tail_.clear();
            tail_.append(p + (got - take), take);
        } else {
            const std::size_t take = std::min(got, kTail);
            tail_.assign(p + (got - take), take);
        }
        if (tail_.size() > kTail) tail_.erase(0, tail_.size() - kTail);
        tailEnd_ = end;
        endSeen_ = false;
    }
    pos_ = end;
    return r;
}

bool EndWatchingFile::seek(std::uint64_t pos) {
    const bool ok = inner_.seek(pos);
    pos_ = pos;
    posKnown_ = ok;
    return ok;
}

std::optional<TextEnd> EndWatchingFile::end(long long size) {
    if (endSeen_) return TextEndOf(tail_, tailEnd_ == tail_.size());
    // Not read to its end through this file: the last bytes are read now.
    std::string all;
    std::string chunk(kTail, '\0');
    const std::uint64_t from = size > static_cast<long long>(kTail) ? static_cast<std::uint64_t>(size) - kTail : 0;
    if (!inner_.seek(from)) return std::nullopt;
    posKnown_ = false;
    std::uint64_t read = 0;
    for (;;) {
        const long r = inner_.read(chunk.data(), chunk.size());
        if (r < 0) return std::nullopt;
        if (r == 0) break;
        read += static_cast<std::uint64_t>(r);
        all.append(chunk.data(), static_cast<std::size_t>(r));
        if (all.size() > 2 * kTail) all.erase(0, all.size() - kTail);
    }
    if (all.size() > kTail) all.erase(0, all.size() - kTail);
    return TextEndOf(all, from == 0 && read == all.size());
}
