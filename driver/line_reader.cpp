#include "driver/line_reader.h"

#include <cstring>

#include "driver/cp437.h"

namespace {

constexpr std::size_t kChunk = 1 << 16;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void StripLeadingBlanks(std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    s.erase(0, i);
}

// The key of a line as the splitter forms it: the text before the first
// "=", without trailing blanks and digits. Digits go to `number`.
std::string KeyOf(std::string_view line, std::string* number) {
    std::size_t eq = line.find('=');
    std::string key(line.substr(0, eq));
    std::string digits;
    while (!key.empty() && (key.back() == ' ' || IsDigit(key.back()))) {
        if (key.back() != ' ') digits.insert(digits.begin(), key.back());
        key.pop_back();
    }
    if (number) *number = std::move(digits);
    return key;
}

}  // namespace

std::string foldCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

LineReader::LineReader(File& file, bool utf8) : file_(file), utf8_(utf8), buf_(kChunk) {}

bool LineReader::fill() {
    if (eof_) return false;
    filePos_ += len_;
    pos_ = 0;
    long n = file_.read(buf_.data(), buf_.size());
    if (n < 0) {
        readError_ = true;
        n = 0;
    }
    len_ = static_cast<std::size_t>(n);
    if (len_ == 0) eof_ = true;
    return len_ > 0;
}

// A physical line ends at LF, CR LF or a lone CR; the last line of the text
// is delivered even without a line break.
bool LineReader::rawLine(std::string& out) {
    out.clear();
    bool any = false;
    for (;;) {
        if (pos_ == len_ && !fill()) {
            if (any) ++physLine_;
            return any;
        }
        if (pendingCR_) {
            pendingCR_ = false;
            if (buf_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        const char* start = buf_.data() + pos_;
        std::size_t avail = len_ - pos_;
        // The first CR or LF: memchr for each, the LF searched only before the CR.
        const void* cr = std::memchr(start, '\r', avail);
        std::size_t i = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - start) : avail;
        if (const void* lf = std::memchr(start, '\n', i)) i = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
        out.append(start, i);
        any = true;
        pos_ += i;
        if (i < avail) {
            char brk = buf_[pos_++];
            if (brk == '\r') {
                if (pos_ < len_) {
                    if (buf_[pos_] == '\n') ++pos_;
                } else {
                    pendingCR_ = true;  // an LF may open the next chunk
                }
            }
            ++physLine_;
            return true;
        }
    }
}

bool LineReader::decode(std::string& line) {
    if (!utf8_) return true;
    std::string out;
    if (!Utf8ToCp437(line, out)) return false;
    line = std::move(out);
    return true;
}

void LineReader::setEnd() {
    atEnd_ = true;
    szTempString = "[";
    szKey = "[";
    szScndKey.clear();
    szOption.clear();
}

void LineReader::GetLine() {
    badEncoding_ = false;
    std::string& line = line_;  // reused: its buffer outlives the call
    for (;;) {
        if (atEnd_ || !rawLine(line)) {
            setEnd();
            return;
        }
        if (!decode(line)) {
            badEncoding_ = true;
            if (onBadEncoding) onBadEncoding(physLine_);
            continue;
        }
        StripLeadingBlanks(line);
        std::size_t nb = line.find_first_not_of(' ');
        if (nb == std::string::npos || line[nb] == ';') continue;  // blank or comment
        lineNo_ = physLine_;
        szTempString.swap(line);  // both buffers are kept for the next lines
        SplitLine();
        return;
    }
}

void LineReader::SplitLine() {
    szKey = KeyOf(szTempString, &szScndKey);
    szOption.clear();
    std::size_t eq = szTempString.find('=');
    if (eq != std::string::npos) {
        std::size_t v = eq + 1;
        while (v < szTempString.size() && szTempString[v] == ' ') ++v;
        szOption.assign(szTempString, v);
        while (!szOption.empty() && szOption.back() == ' ') szOption.pop_back();
    }
}

void LineReader::SplitKey() {
    std::size_t sp = szKey.find(' ');
    if (sp == std::string::npos) return;
    szScndKey = szKey.substr(sp + 1);
    szKey.erase(sp);
}

namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// The line breaks in [p, e): every CR, and every LF that does not end a
// CR LF pair. `prevCR` tells whether the byte before p is a CR.
std::size_t CountBreaks(const char* p, const char* e, bool prevCR) {
    if (p == e) return 0;
    std::size_t n = (*p == '\r') + (*p == '\n' && !prevCR);
    // Blocks of at most 255 bytes with a byte-wide counter, which the
    // compiler turns into vector compares.
    for (++p; p < e;) {
        const std::size_t run = static_cast<std::size_t>(e - p) < 255 ? static_cast<std::size_t>(e - p) : 255;
        unsigned char k = 0;
        for (std::size_t i = 0; i < run; ++i)
            k += static_cast<unsigned char>((p[i] == '\r') | ((p[i] == '\n') & (p[i - 1] != '\r')));
        n += k;
        p += run;
    }
    return n;
}

}  // namespace

// One pass over the text that looks only at the "[" characters: a "[" after
// nothing but blanks since the last line break starts a title line, which is
// then read whole. The lines in between are only counted, so that each title
// keeps its line number.
bool LineReader::indexTitles() {
    titles_.clear();
    std::string line;
    bool atHead = true;   // nothing but blanks between the last line break and `from`
    bool prevCR = false;  // the byte before `from` is a CR
    for (;;) {
        if (pos_ == len_) {
            const bool cr = len_ > 0 && buf_[len_ - 1] == '\r';
            if (!fill()) break;
            prevCR = cr;         // so an LF opening this chunk ends the CR's pair
            pendingCR_ = false;  // which the counting below takes care of
        }
        const char* base = buf_.data();
        std::size_t from = pos_;  // line breaks are counted up to here
        std::size_t scan = pos_;
        bool titleRead = false;
        while (scan < len_) {
            const void* hit = std::memchr(base + scan, '[', len_ - scan);
            if (!hit) break;
            const std::size_t p = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
            std::size_t q = p;
            while (q > from && base[q - 1] == ' ') --q;
            if (!(q > from ? IsBreak(base[q - 1]) : atHead)) {
                scan = p + 1;
                continue;
            }
            physLine_ += static_cast<long>(CountBreaks(base + from, base + p, prevCR));
            pos_ = p;
            rawLine(line);  // the title line from its "[": the blanks before it are stripped anyway
            if (!utf8_ || decode(line)) {
                std::string key = foldCase(KeyOf(line, nullptr));
                auto [it, added] = titles_.emplace(std::move(key), TitleAt{filePos_ + pos_, physLine_, pendingCR_});
                if (!added && it->second.repeatedAt == 0) it->second.repeatedAt = physLine_;
            }
            // On at the start of the next line, perhaps in a later chunk.
            atHead = true;
            prevCR = pos_ > 0 && buf_[pos_ - 1] == '\r';
            titleRead = true;
            break;
        }
        if (titleRead) continue;
        physLine_ += static_cast<long>(CountBreaks(base + from, base + len_, prevCR));
        std::size_t q = len_;
        while (q > from && base[q - 1] == ' ') --q;
        if (q > from) atHead = IsBreak(base[q - 1]);
        pos_ = len_;
    }
    bool ok = !readError_;
    // Back to the start for the searches.
    file_.seek(0);
    filePos_ = 0;
    pos_ = len_ = 0;
    eof_ = false;
    pendingCR_ = false;
    physLine_ = 0;
    atEnd_ = false;
    return ok;
}

long LineReader::repeatedAt(std::string_view titleLine) const {
    auto it = titles_.find(foldCase(titleLine));
    return it == titles_.end() ? 0 : it->second.repeatedAt;
}

bool LineReader::seekTitle(std::string_view titleLine) {
    auto it = titles_.find(foldCase(titleLine));
    if (it == titles_.end() || readError_) {
        setEnd();
        return false;
    }
    if (!file_.seek(it->second.offsetAfter)) {
        readError_ = true;
        setEnd();
        return false;
    }
    filePos_ = it->second.offsetAfter;
    pos_ = len_ = 0;
    eof_ = false;
    // A title line whose CR ended a chunk may be followed by its LF.
    pendingCR_ = it->second.crPending;
    physLine_ = it->second.lineNo;
    atEnd_ = false;
    GetLine();
    return true;
}
