#include "sections/pieces.h"

#include <algorithm>
#include <cstring>
#ifdef TOVANIK_THREADS
#include <thread>
#endif

namespace db_walk {

unsigned PieceThreads(int forced) {
#ifdef TOVANIK_THREADS
    if (forced >= 0) return static_cast<unsigned>(forced);
    // Each thread holds a piece and its records; eight parse faster than
    // the records are written, and more only add pieces in flight.
    // The count of cores is read once: the library reads it from the system
    // at every call, which costs more than a small section's whole parse.
    static const unsigned n = std::thread::hardware_concurrency();
    return n < 2 ? 0 : std::min(n, 8u);
#else
    (void)forced;
    return 0;
#endif
}

namespace {

// Whether the line (without its line break) starts a record of table t,
// read as the line reader and the walk would read it.
bool IsRecordStart(std::string_view line, const KeyTable& t) {
    std::size_t nb = 0;
    while (nb < line.size() && line[nb] == ' ') ++nb;
    if (nb == line.size() || line[nb] == ';') return false;  // skipped by the reader
    line.remove_prefix(nb);
    std::string_view key = line.substr(0, line.find('='));
    while (!key.empty() && (IsBlank(key.back()) || (key.back() >= '0' && key.back() <= '9'))) key.remove_suffix(1);
    if (key.empty()) return false;  // a line of blanks and tabs, skipped too
    const KeyDef* d = t.find(key);
    return d != nullptr && (d->flags & kStartsRecord);
}

// The start of the first line at or after `from` (a line start is taken
// only after an LF, which always ends a line) that starts a record, when
// the whole line lies in text or the text ends there; npos when none does
// yet, `from` then being where to go on once more text is read.
std::size_t FindCut(std::string_view text, std::size_t& from, const KeyTable& t, bool atEnd) {
    const std::size_t n = text.size();
    while (from < n) {
        if (text[from - 1] != '\n') {
            const void* lf = std::memchr(text.data() + from, '\n', n - from);
            if (!lf) {
                from = n;
                break;
            }
            from = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
            continue;
        }
        // A line starts at `from`: it ends at the first CR or LF.
        std::size_t e = from;
        const std::size_t stop = std::min(n, from + LineReader::kMaxLine + 1);
        while (e < stop && text[e] != '\r' && text[e] != '\n') ++e;
        if (e == n && !atEnd) return std::string_view::npos;  // the line goes on past what was read
        if (e - from <= LineReader::kMaxLine && IsRecordStart(text.substr(from, e - from), t)) return from;
        from = e + 1;
    }
    return std::string_view::npos;
}

// The start of the first title line whose "[" lies at or after `from`: a
// line whose first byte after blanks is "[" and that is no longer than the
// reader reads (a longer one is skipped, so it is no title). The text
// starts at a line's start. npos when the bytes held show none yet, `from`
// then being where to go on once more is read.
std::size_t FindTitle(std::string_view text, std::size_t& from, bool atEnd) {
    const std::size_t n = text.size();
    while (from < n) {
        const void* hit = std::memchr(text.data() + from, '[', n - from);
        if (!hit) {
            from = n;
            break;
        }
        const std::size_t p = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        std::size_t q = p;
        while (q > 0 && text[q - 1] == ' ') --q;
        if (q > 0 && text[q - 1] != '\r' && text[q - 1] != '\n') {
            from = p + 1;
            continue;
        }
        std::size_t e = p;
        while (e < n && text[e] != '\r' && text[e] != '\n') ++e;
        if (e == n && !atEnd) {
            from = p;  // the line goes on past what was read
            break;
        }
        if (e - q <= LineReader::kMaxLine) return q;
        from = e;
    }
    return std::string_view::npos;
}

// What a piece reads past the size it is given at first, for the line
// its cut needs.
constexpr std::size_t kSlack = std::size_t{1} << 13;

}  // namespace

void ByteBuffer::reserve(std::size_t n) {
    if (n <= cap_) return;
    // In whole pieces of the smallest size, so that a buffer kept for the
    // next piece mostly fits it.
    const std::size_t cap = (n + kSmallestPiece - 1) / kSmallestPiece * kSmallestPiece;
    auto grown = std::make_unique_for_overwrite<char[]>(cap);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    cap_ = cap;
}

void ByteBuffer::release() {
    data_.reset();
    size_ = cap_ = 0;
}

SectionText::SectionText(LineReader& in, const KeyTable& t) : in_(in), t_(t), heldAt_(in.lineStart()) {}

// Reads up to n bytes more and looks in them for the section's end.
bool SectionText::readOn(std::size_t n) {
    held_.reserve(held_.size() + n);
    const long got = in_.readRaw(held_.data() + held_.size(), n);
    if (got < 0 || in_.utf8()) return false;
    held_.resize(held_.size() + static_cast<std::size_t>(got));
    const bool atEnd = got == 0;
    const std::size_t end = FindTitle(held_.view(), titleFrom_, atEnd);
    if (end != std::string_view::npos) {
        ended_ = true;
        end_ = end;
    } else if (atEnd) {
        ended_ = true;
        end_ = held_.size();
    }
    return true;
}

bool SectionText::readAhead(std::size_t size) {
    while (!ended_ && held_.size() < size)
        if (!readOn(size - held_.size())) return false;
    return true;
}

SectionText::Took SectionText::take(ByteBuffer& piece, std::size_t size) {
    // A piece that finds no line starting a record this far on is not cut
    // at all: the section is read in order instead. The longest record of
    // any database (a file area list of all 64,000 areas) takes about 1 MB.
    constexpr std::size_t kLongest = 8 * kPieceSize;
    std::size_t cutFrom = std::max<std::size_t>(size, 1);
    for (;;) {
        const std::size_t limit = ended_ ? end_ : held_.size();
        if (cutFrom < limit || ended_) {
            const std::size_t cut = FindCut(held_.view().substr(0, limit), cutFrom, t_, ended_);
            const bool last = cut == std::string_view::npos && ended_;
            if (cut != std::string_view::npos || last) {
                // The piece takes the buffer; what lies after its cut goes
                // to the buffer the piece had.
                const std::size_t n = last ? limit : cut;
                piece.swap(held_);
                held_.resize(0);
                held_.reserve(piece.size() - n);
                if (piece.size() > n) std::memcpy(held_.data(), piece.data() + n, piece.size() - n);
                held_.resize(piece.size() - n);
                piece.resize(n);
                heldAt_ += n;
                end_ -= ended_ ? n : 0;
                titleFrom_ = titleFrom_ > n ? titleFrom_ - n : 0;
                return last ? Took::Last : Took::Piece;
            }
        }
        // The size and a little more at first, for the line the cut needs;
        // then as much again as was read past the size, so that a long
        // record takes few reads.
        const std::size_t want = held_.size() < size ? size - held_.size() + kSlack : std::max(kSlack, held_.size() - size);
        if (held_.size() > kLongest || !readOn(want)) return Took::Failed;
    }
}

PiecePool::PiecePool(unsigned threads, std::uint32_t firstNumber) : chainNumber_(firstNumber) {
#ifdef TOVANIK_THREADS
    try {
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads, or none: then each job runs as it is posted.
    }
#else
    (void)threads;
#endif
}

PiecePool::~PiecePool() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    work_.notify_all();
#ifdef TOVANIK_THREADS
    for (std::thread& th : threads_) th.join();
#endif
}

void PiecePool::post(std::function<void()> job) {
#ifdef TOVANIK_THREADS
    if (!threads_.empty()) {
        {
            std::lock_guard<std::mutex> lock(m_);
            jobs_.push_back(std::move(job));
        }
        work_.notify_one();
        return;
    }
#endif
    job();
}

void PiecePool::work() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        work_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopped, and every job taken
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

std::uint32_t PiecePool::numberFrom(std::size_t k, std::uint32_t n) {
    std::unique_lock<std::mutex> lock(m_);
    // Jobs are taken in the order posted, so the piece before is being
    // parsed already or has counted its records.
    chain_.wait(lock, [&] { return chainPiece_ == k; });
    const std::uint64_t first = chainNumber_;
    chainNumber_ += n;
    ++chainPiece_;
    lock.unlock();
    chain_.notify_all();
    // Numbers past an index's reach make the section be read in order.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(first, ~std::uint32_t{0}));
}

void PiecePool::finished(bool& flag) {
    {
        std::lock_guard<std::mutex> lock(m_);
        flag = true;
    }
    done_.notify_one();
}

void PiecePool::waitFor(const bool& flag) {
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [&] { return flag; });
}

}  // namespace db_walk
