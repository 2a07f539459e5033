#include "text/line_reader.h"

#include <algorithm>
#include <cstring>
#ifdef TOVANIK_THREADS
#include <system_error>
#include <thread>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/cp437.h"

namespace {

// The text is read kChunk bytes at a time; the first read takes kFirst
// bytes, and each read that fills the buffer doubles it up to kChunk, so
// that a short text costs no large buffer.
constexpr std::size_t kChunk = 1 << 16;
constexpr std::size_t kFirst = 1 << 12;
// Bytes after a chunk that the line scan may load (and ignore).
constexpr std::size_t kPad = 64;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The key of a line as the splitter forms it: the text before the first
// "=", without trailing blanks and digits. Digits go to `number`.
std::string KeyOf(std::string_view line, std::string* number) {
    std::size_t eq = line.find('=');
    std::string key(line.substr(0, eq));
    std::string digits;
    while (!key.empty() && (IsBlank(key.back()) || IsDigit(key.back()))) {
        if (!IsBlank(key.back())) digits.insert(digits.begin(), key.back());
        key.pop_back();
    }
    if (number) *number = std::move(digits);
    return key;
}


bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// The line breaks in [p, e): every CR, and every LF that does not end a
// CR LF pair. `prevCR` tells whether the byte before p is a CR.
std::size_t CountBreaks(const char* p, const char* e, bool prevCR) {
    if (p == e) return 0;
    std::size_t n = (*p == '\r') + (*p == '\n' && !prevCR);
    ++p;  // from here on the byte before each one is in the buffer
#ifdef __SSE2__
    // Sixteen bytes at a time: each lane counts its breaks in a byte, added
    // up across lanes before it can overflow.
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    while (e - p >= 16) {
        std::size_t blocks = static_cast<std::size_t>(e - p) / 16;
        if (blocks > 255) blocks = 255;
        __m128i acc = zero;
        for (std::size_t b = 0; b < blocks; ++b, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
            const __m128i isBreak =
                _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(v, lf)));
            acc = _mm_sub_epi8(acc, isBreak);  // a match is -1
        }
        const __m128i sums = _mm_sad_epu8(acc, zero);
        n += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; p < e; ++p) n += (*p == '\r') | ((*p == '\n') & (p[-1] != '\r'));
    return n;
}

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


namespace {

// The bytes [from, to) of a file, read as a file of their own.
class StretchFile : public File {
public:
    StretchFile(File& f, std::uint64_t from, std::uint64_t to) : f_(f), from_(from), size_(to - from) {}
    long read(void* buf, std::size_t n) override {
        if (!placed_) {
            if (!f_.seek(from_ + pos_)) return -1;
            placed_ = true;
        }
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - pos_));
        if (n == 0) return 0;
        const long got = f_.read(buf, n);
        if (got > 0) pos_ += static_cast<std::uint64_t>(got);
        return got;
    }
    bool write(const void*, std::size_t) override { return false; }
    bool seek(std::uint64_t pos) override {
        pos_ = std::min(pos, size_);
        placed_ = false;
        return true;
    }
    bool flush() override { return true; }
    bool sync() override { return true; }
    bool close() override { return true; }

private:
    File& f_;
    std::uint64_t from_, size_, pos_ = 0;
    bool placed_ = false;
};

}  // namespace

bool LineReader::indexTitles() {
    titles_.clear();
    others_ = recalls_ = Counted{};
    keysUtf8_ = utf8_;
    guess_.restart();
    std::vector<TitleSeen> seen;
    bool ok = false;
    if (!scanInStretches(seen, ok)) ok = scanTitles(seen);
    if (guess_.saysUtf8()) utf8_ = true;
    for (TitleSeen& t : seen) {
        // In a text read as UTF-8, a line that code page 437 cannot hold is
        // skipped, so it is no title either.
        if (utf8_ && !t.decodes) continue;
        if (onTitleLine) onTitleLine(t.line, t.key);
        auto [it, added] = titles_.emplace(foldCase(t.key), TitleAt{t.offsetAfter, t.line, t.crPending});
        if (!added && it->second.repeatedAt == 0) it->second.repeatedAt = t.line;
    }
    rewind();
    return ok;
}

void LineReader::rewind() {
    // Back to the start for the searches.
    file_.seek(0);
    filePos_ = 0;
    pos_ = len_ = 0;
    eof_ = false;
    pendingCR_ = false;
    physLine_ = 0;
    atEnd_ = false;
}

bool LineReader::recallTitles(const std::function<void(long, std::string_view)>& each) {
    if ((utf8_ ? recalls_.decoding : recalls_.all) == 0) return true;
    // The same pass once more, with the keys formed as the first time and
    // what it learnt of the text left as it was.
    const bool utf8 = utf8_;
    const TextEncoding enc = guess_.enc;
    const std::uint64_t scannedTo = guess_.scannedTo, textSize = textSize_;
    const long linesScanned = linesScanned_;
    utf8_ = keysUtf8_;
    guess_.scannedTo = ~std::uint64_t{0};
    recalled_ = [&](long line, std::string_view key, bool decodes) {
        if (!utf8 || decodes) each(line, key);
    };
    std::vector<TitleSeen> none;
    const bool ok = scanTitles(none);
    recalled_ = nullptr;
    utf8_ = utf8;
    guess_.enc = enc;
    guess_.scannedTo = scannedTo;
    textSize_ = textSize;
    linesScanned_ = linesScanned;
    rewind();
    return ok;
}

// The text is cut after line feeds near equal shares of its length; each
// stretch is indexed as a text of its own and the results joined in order.
// A stretch starts at a line's start after an LF, so its lines, their
// breaks and their UTF-8 sequences (which no line break interrupts) read
// as in one pass; only the byte-order mark of the text's start is passed
// to the stretches after it.
bool LineReader::scanInStretches(std::vector<TitleSeen>& seen, bool& ok) {
#ifdef TOVANIK_THREADS
    if (indexThreads < 2 || !openAgain || knownSize < indexInStretchesFrom || filePos_ != 0 || len_ != 0)
        return false;
    std::vector<std::uint64_t> cuts{0};
    char look[4096];
    for (unsigned i = 1; i < indexThreads; ++i) {
        const std::uint64_t near = knownSize / indexThreads * i;
        // The first LF at or after `near`, looked for in a few reads.
        for (std::uint64_t at = near; at < near + 16 * sizeof look && at < knownSize;) {
            const long got = file_.seek(at) ? file_.read(look, sizeof look) : -1;
            if (got <= 0) break;
            if (const void* lf = std::memchr(look, '\n', static_cast<std::size_t>(got))) {
                const std::uint64_t cut = at + static_cast<std::uint64_t>(static_cast<const char*>(lf) - look) + 1;
                if (cut > cuts.back() && cut < knownSize) cuts.push_back(cut);
                break;
            }
            at += static_cast<std::uint64_t>(got);
        }
    }
    bool bom = false;
    if (file_.seek(0)) {
        const long got = file_.read(look, 3);
        bom = got == 3 && std::memcmp(look, "\xEF\xBB\xBF", 3) == 0;
    }
    file_.seek(0);
    if (cuts.size() < 2) return false;
    cuts.push_back(knownSize);

    struct Stretch {
        std::unique_ptr<File> own;
        std::unique_ptr<StretchFile> file;
        std::unique_ptr<LineReader> reader;
        std::vector<TitleSeen> seen;
        bool ok = false;
    };
    const std::size_t n = cuts.size() - 1;
    std::vector<Stretch> parts(n);
    for (std::size_t i = 0; i < n; ++i) {
        Stretch& s = parts[i];
        // The first stretch is read through the text's own file.
        if (i > 0 && !(s.own = openAgain())) return false;
        s.file = std::make_unique<StretchFile>(i > 0 ? *s.own : file_, cuts[i], cuts[i + 1]);
        s.reader = std::make_unique<LineReader>(*s.file, utf8_);
        s.reader->titleUse = titleUse;
        if (i > 0) {
            s.reader->textStart_ = false;
            s.reader->guess_.enc.byteOrderMark = bom;
        }
    }
    auto scan = [](Stretch& s) { s.ok = s.reader->scanTitles(s.seen); };
    std::vector<std::thread> threads;
    try {
        for (std::size_t i = 1; i < n; ++i) threads.emplace_back(scan, std::ref(parts[i]));
    } catch (const std::system_error&) {
        // The stretches without a thread are scanned here.
    }
    scan(parts[0]);
    for (std::size_t i = threads.size() + 1; i < n; ++i) scan(parts[i]);
    for (std::thread& t : threads) t.join();

    ok = true;
    long linesBefore = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Stretch& s = parts[i];
        const TextEncoding& e = s.reader->guess_.enc;
        TextEncoding& all = guess_.enc;
        ok = ok && s.ok;
        if (i == 0) all.byteOrderMark = e.byteOrderMark;
        if (all.treePrefixLine == 0 && e.treePrefixLine != 0) all.treePrefixLine = linesBefore + e.treePrefixLine;
        if (all.invalidLine == 0 && e.invalidLine != 0) all.invalidLine = linesBefore + e.invalidLine;
        all.utf8Characters = all.utf8Characters || e.utf8Characters;
        for (TitleSeen& t : s.seen) {
            t.lineAt += cuts[i];
            t.offsetAfter += cuts[i];
            t.line += linesBefore;
            seen.push_back(std::move(t));
        }
        others_.join(s.reader->others_);
        recalls_.join(s.reader->recalls_);
        linesBefore += s.reader->linesScanned_;
        textSize_ = cuts[i] + s.reader->textSize_;
    }
    readError_ = readError_ || !ok;
    return true;
#else
    (void)seen;
    (void)ok;
    return false;
#endif
}

// One pass over the text that looks only at the "[" characters: a "[" after
// nothing but blanks since the last line break starts a title line, which is
// then read whole. The lines in between are only counted, so that each title
// keeps its line number. The encoding scan looks at every chunk as it is
// loaded.
bool LineReader::scanTitles(std::vector<TitleSeen>& seen) {
    scanning_ = true;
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
            const std::uint64_t lineAt = filePos_ + q;
            rawLine(line);  // the title line from its "[": the blanks before it are stripped anyway
            std::string decoded;
            const bool asUtf8 = utf8_ || guess_.enc.byteOrderMark;
            const bool decodes = Utf8ToCp437(line, decoded);
            // A line too long to read is skipped when the sections are
            // read, so it is no title either.
            if (!longLine_ && (!asUtf8 || decodes)) {
                std::string key = KeyOf(asUtf8 ? decoded : line, nullptr);
                const TitleUse use = titleUse ? titleUse(key) : TitleUse::Index;
                if (recalled_) {
                    if (use == TitleUse::Recall) recalled_(physLine_, key, decodes);
                } else if (use == TitleUse::Index) {
                    seen.push_back({lineAt, filePos_ + pos_, physLine_, pendingCR_, decodes, std::move(key)});
                } else {
                    others_.add(decodes);
                    if (use == TitleUse::Recall) recalls_.add(decodes);
                }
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
    scanning_ = false;
    textSize_ = filePos_ + len_;
    linesScanned_ = physLine_;
    endOfScan(physLine_ + 1);
    return !readError_;
}

long LineReader::repeatedAt(std::string_view titleLine, long* first) const {
    auto it = titles_.find(foldCase(titleLine));
    if (first) *first = it == titles_.end() ? 0 : it->second.lineNo;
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
