#include "text/line_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "text/line_bytes.h"

namespace {

// The text is read kChunk bytes at a time; the first read takes kFirst
// bytes, and each read that fills the buffer doubles it up to kChunk, so
// that a short text costs no large buffer.
constexpr std::size_t kChunk = 1 << 16;
constexpr std::size_t kFirst = 1 << 12;
// Bytes after a chunk that the line scan may load (and ignore).
constexpr std::size_t kPad = 64;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

LineReader::LineReader(File& file, bool utf8)
    : forcedUtf8_(utf8), file_(file), utf8_(utf8), buf_(kFirst + kPad), guess_(utf8) {}

void LineReader::readInOrder() {
    scanning_ = inOrder_ = true;
    settled_ = forcedUtf8_;
}

bool LineReader::asRead() const {
    const bool whole = forcedUtf8_ || guess_.saysUtf8();
    return whole == utf8_;
}

// The first chunk that holds anything but ASCII, or starts with a byte-order
// mark, decides how the rest is read; the lines before it are ASCII, the
// same in either encoding.
void LineReader::settle() {
    if (settled_ || !inOrder_) return;
    if (!guess_.told()) return;
    settled_ = true;
    if (guess_.saysUtf8()) {
        utf8_ = true;
        if (onUtf8) onUtf8();
    }
}

// A sequence cut short by the end of the text lies on its last line.
void LineReader::endOfScan(long lastLine) {
    guess_.endOfText(lastLine);
    settle();
}

void LineReader::startAfterLine(long lineBefore) {
    textStart_ = false;
    physLine_ = lineNo_ = lineBefore;
    GetLine();
}

bool LineReader::fill() {
    if (eof_) return false;
    chunkAfterCR_ = len_ > 0 && buf_[len_ - 1] == '\r';
    filePos_ += len_;
    pos_ = 0;
    // Every byte of the buffer has been taken: it can grow without a copy.
    const std::size_t room = buf_.size() - kPad;
    if (len_ == room && room < kChunk) buf_.assign(std::min(2 * room, kChunk) + kPad, '\0');
    long n = file_.read(buf_.data(), buf_.size() - kPad);
    if (n < 0) {
        readError_ = true;
        n = 0;
    }
    len_ = static_cast<std::size_t>(n);
    scan_.reset(buf_.data(), len_);
    fileAt_ = filePos_ + len_;
    if (len_ == 0) {
        eof_ = true;
        // A sequence cut short by the end of the text lies on its last line.
        if (inOrder_) endOfScan(physLine_ + 1);
    }
    // A byte-order mark is skipped in either encoding.
    if (textStart_ && filePos_ == 0 && len_ >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) {
        guess_.enc.byteOrderMark = true;
        pos_ = 3;
    }
    if (scanning_) {
        // Every line break before this chunk is counted by now: the pass
        // counts up to each title it reads, and a title line spanning
        // chunks has no break before the chunk's end.
        chunkLine_ = physLine_;
        scanBytes(buf_.data(), pos_, len_, filePos_, true);
        settle();
    }
    if (pos_ == len_ && len_ > 0) return fill();  // a chunk of nothing but the mark
    return pos_ < len_;
}

long LineReader::scanLineAt(std::size_t at) const {
    return chunkLine_ + 1 + static_cast<long>(CountBreaks(buf_.data(), buf_.data() + at, chunkAfterCR_));
}

// Looks at bytes[from, n) for the encoding, at file offset `at` of
// bytes[0]; with linesKnown, the bytes are the chunk, and a line found is
// named.
void LineReader::scanBytes(const char* bytes, std::size_t from, std::size_t n, std::uint64_t at, bool linesKnown) {
    auto lineOf = [](const void* reader, std::size_t i) {
        return static_cast<const LineReader*>(reader)->scanLineAt(i);
    };
    guess_.look(bytes, from, n, at, linesKnown ? +lineOf : nullptr, this);
}

// A physical line ends at LF, CR LF or a lone CR; the last line of the text
// is delivered even without a line break.
bool LineReader::rawLine(std::string& out) {
    out.clear();
    longLine_ = false;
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
        std::size_t eq;
        std::size_t i = scan_.next(pos_, eq) - pos_;
        if (!any) rawStart_ = filePos_ + pos_;
        // The bytes past kMaxLine are passed over: only the mark is kept.
        if (out.size() + i > kMaxLine) {
            longLine_ = true;
            out.append(start, kMaxLine - out.size());
        } else {
            out.append(start, i);
        }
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

inline bool LineReader::nextLine(const char*& p, std::size_t& n, std::size_t& eq) {
    longLine_ = false;
    if (!pendingCR_ && pos_ < len_) {
        // The common case: the line and its break lie whole in the chunk,
        // and the line is taken where it stands.
        const std::size_t brk = scan_.next(pos_, eq);
        if (brk < len_ && (buf_[brk] == '\n' || brk + 1 < len_)) {
            if (eq != std::string_view::npos) eq -= pos_;
            rawStart_ = filePos_ + pos_;
            p = buf_.data() + pos_;
            n = brk - pos_;
            pos_ = brk + 1 + (buf_[brk] == '\r' && buf_[brk + 1] == '\n');
            ++physLine_;
            return true;
        }
    }
    // Assembled in line_.
    if (!rawLine(line_)) return false;
    p = line_.data();
    n = line_.size();
    const void* at = std::memchr(p, '=', n);
    eq = at ? static_cast<std::size_t>(static_cast<const char*>(at) - p) : std::string_view::npos;
    return true;
}

void LineReader::setEnd() {
    atEnd_ = true;
    szTempString = "[";
    szKey = "[";
    szScndKey = {};
    szOption = {};
}

void LineReader::GetLine() {
    badEncoding_ = false;
    rawOn_ = false;
    // The line is held as a pointer and a length, never as a view in
    // memory: a view stored in two halves and loaded whole at once stalls
    // the processor on every line.
    const char* p;
    std::size_t n;
    std::size_t eq;  // where the first "=" of the line is, or npos
    for (;;) {
        if (atEnd_ || !nextLine(p, n, eq)) {
            setEnd();
            return;
        }
        if (longLine_) {
            if (onLongLine) onLongLine(physLine_);
            continue;
        }
        const char* const raw = p;
        const std::size_t rawSize = n;
        if (utf8_) {
            if (!Utf8ToCp437(std::string_view(p, n), decoded_)) {
                badEncoding_ = true;
                if (onBadEncoding) onBadEncoding(physLine_);
                continue;
            }
            p = decoded_.data();
            n = decoded_.size();
            const void* at = std::memchr(p, '=', n);
            eq = at ? static_cast<std::size_t>(static_cast<const char*>(at) - p) : std::string_view::npos;
        }
        std::size_t nb = 0;
        while (nb < n && p[nb] == ' ') ++nb;
        if (nb == n || p[nb] == ';') continue;  // blank or comment
        if (p[nb] == '\t') {  // a line of blanks and tabs is a blank line too
            std::size_t t = nb;
            while (t < n && IsBlank(p[t])) ++t;
            if (t == n) continue;
        }
        // Blanks are ASCII: the raw line has as many before its "[".
        if (p[nb] == '[' && scanning_)
            titleKey_ = KeyOf((forcedUtf8_ || guess_.enc.byteOrderMark ? std::string_view(p, n) : std::string_view(raw, rawSize)).substr(nb),
                              nullptr);
        lineNo_ = physLine_;
        lineStart_ = rawStart_;
        SplitLine(p + nb, n - nb, eq == std::string_view::npos ? eq : eq - nb);
        return;
    }
}

// Splits the line, whose first "=" is at `eq` (or npos), into the key, its
// number and the value, as views into the line where it lies. Only a key
// number whose digits blanks part ("Aka 1 2") is put together, in scnd_.
void LineReader::SplitLine(const char* p, std::size_t n, std::size_t eq) {
    const std::string_view line(p, n);
    szTempString = line;
    const std::string_view key = line.substr(0, eq);
    std::size_t end = key.size();
    while (end > 0 && (IsBlank(key[end - 1]) || IsDigit(key[end - 1]))) --end;
    szKey = key.substr(0, end);
    // After `end` come blanks and digits alone.
    std::size_t a = end, b = key.size();
    while (a < b && IsBlank(key[a])) ++a;
    while (b > a && IsBlank(key[b - 1])) --b;
    szScndKey = key.substr(a, b - a);
    bool parted = false;  // digits parted by blanks; a key number is a few digits
    for (char c : szScndKey) parted = parted || IsBlank(c);
    if (parted) {
        scnd_.clear();
        for (char c : szScndKey)
            if (!IsBlank(c)) scnd_.push_back(c);
        szScndKey = scnd_;
    }
    szOption = {};
    if (eq != std::string_view::npos) {
        std::size_t v = eq + 1, e = line.size();
        while (v < e && IsBlank(line[v])) ++v;
        while (e > v && IsBlank(line[e - 1])) --e;
        szOption = line.substr(v, e - v);
    }
}

bool LineReader::toNextTitle(std::string* capture, std::size_t limit) {
    badEncoding_ = false;
    capturedWhole_ = true;
    const char* p;
    std::size_t n, eq;
    for (;;) {
        if (atEnd_ || !nextLine(p, n, eq)) {
            setEnd();
            return false;
        }
        const std::string_view line(p, n);
        if (!longLine_) {
            std::size_t nb = 0;
            while (nb < line.size() && line[nb] == ' ') ++nb;
            // A title as the indexing pass takes it: a line that starts
            // with "[" after blanks and, in a text read as UTF-8, that
            // code page 437 can hold.
            if (nb < line.size() && line[nb] == '[' && (!utf8_ || Utf8ToCp437(line.substr(nb), decoded_))) {
                standOnTitle(line, eq);
                return true;
            }
        }
        if (!capture || !capturedWhole_) continue;
        if (capture->size() + line.size() + 2 > limit) {
            capturedWhole_ = false;
            continue;
        }
        capture->append(line);
        if (longLine_) capture->push_back(' ');  // past kMaxLine: read as too long again
        capture->push_back('\n');
    }
}

void LineReader::standOnTitle(std::string_view line, std::size_t eq) {
    rawOn_ = false;
    const std::string_view raw = line;
    std::size_t nb = 0;
    while (nb < line.size() && line[nb] == ' ') ++nb;
    titleKey_ = KeyOf((forcedUtf8_ || guess_.enc.byteOrderMark ? std::string_view(decoded_) : raw.substr(nb)), nullptr);
    // As GetLine reads it (the line decodes: toNextTitle tried it).
    if (utf8_ && Utf8ToCp437(raw, decoded_)) {
        line = decoded_;
        eq = line.find('=');
    }
    lineNo_ = physLine_;
    lineStart_ = rawStart_;
    SplitLine(line.data() + nb, line.size() - nb, eq == std::string_view::npos ? eq : eq - nb);
}

long LineReader::readRaw(char* out, std::size_t n) {
    if (!rawOn_) {  // the first call since the reader stood on a line
        rawOn_ = true;
        rawPos_ = lineStart_;
    }
    // What the chunk holds from there.
    if (rawPos_ >= filePos_ && rawPos_ < filePos_ + len_) {
        const std::size_t at = static_cast<std::size_t>(rawPos_ - filePos_);
        const std::size_t k = std::min(n, len_ - at);
        std::memcpy(out, buf_.data() + at, k);
        rawPos_ += k;
        return static_cast<long>(k);
    }
    if (fileAt_ != rawPos_) {
        if (!file_.seek(rawPos_)) {
            readError_ = true;
            return -1;
        }
        fileAt_ = rawPos_;
    }
    const long got = file_.read(out, n);
    if (got < 0) {
        readError_ = true;
        return -1;
    }
    if (got == 0) {
        rawEnd_ = true;
        if (inOrder_) endOfScan(-1);
    }
    if (scanning_) {
        scanBytes(out, 0, static_cast<std::size_t>(got), rawPos_, false);
        settle();
    }
    rawPos_ += static_cast<std::uint64_t>(got);
    fileAt_ = rawPos_;
    return got;
}

void LineReader::giveBack(std::uint64_t offset, long lineBefore, std::string_view bytes) {
    // The file stands where readRaw stopped, after the bytes.
    if (buf_.size() < bytes.size() + kPad) buf_.resize(bytes.size() + kPad);
    if (!bytes.empty()) std::memcpy(buf_.data(), bytes.data(), bytes.size());
    filePos_ = offset;
    pos_ = 0;
    len_ = bytes.size();
    scan_.reset(buf_.data(), len_);
    // Where readRaw met the end, nothing is read after the bytes.
    eof_ = rawEnd_ && offset + bytes.size() == rawPos_;
    pendingCR_ = false;
    physLine_ = lineNo_ = lineBefore;
    atEnd_ = false;
    GetLine();
}

void LineReader::rewindScan(const ScanMark& m) {
    guess_ = m.guess;
    utf8_ = m.utf8;
    settled_ = m.settled;
}

void LineReader::SplitKey() {
    std::size_t sp = szKey.find(' ');
    if (sp == std::string_view::npos) return;
    szScndKey = szKey.substr(sp + 1);
    szKey = szKey.substr(0, sp);
}

void LineReader::resumeAt(std::uint64_t offset, long lineBefore) {
    atEnd_ = false;
    if (!file_.seek(offset)) {
        readError_ = true;
        setEnd();
        return;
    }
    filePos_ = offset;
    pos_ = len_ = 0;
    eof_ = false;
    pendingCR_ = false;
    physLine_ = lineNo_ = lineBefore;
    GetLine();
}

long TextPiece::read(void* buf, std::size_t n) {
    const std::size_t k = std::min(n, text_.size() - pos_);
    std::memcpy(buf, text_.data() + pos_, k);
    pos_ += k;
    return static_cast<long>(k);
}

bool TextPiece::seek(std::uint64_t pos) {
    pos_ = pos < text_.size() ? static_cast<std::size_t>(pos) : text_.size();
    return true;
}
