// The title index of the line reader: one pass over the text that finds
// every title line, on several threads for a large text, so that finding
// any section's title never rescans the text.
#include <algorithm>
#include <cstring>
#ifdef TOVANIK_THREADS
#include <system_error>
#include <thread>
#endif

#include "platform/cp437.h"
#include "text/line_bytes.h"
#include "text/line_reader.h"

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
            if (!(q > from ? IsLineBreak(base[q - 1]) : atHead)) {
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
        if (q > from) atHead = IsLineBreak(base[q - 1]);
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
