#include "driver/database.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#ifdef TOVANIK_THREADS
#include <thread>
#endif

#include "driver/commit.h"
#include "driver/support.h"

// --- Export side -----------------------------------------------------------

DbReader::DbReader(Run& run, std::string base, std::size_t idxSize)
    : run_(run), base_(std::move(base)), idxSize_(idxSize) {
    if (auto it = run_.dbFiles.find(base_); it != run_.dbFiles.end()) {
        fixName_ = it->second.first;
        idxName_ = it->second.second;
    } else {
        fixName_ = run_.kaldurFile(base_ + ".FIX");
        idxName_ = run_.kaldurFile(base_ + ".IDX");
    }
}

void DbReader::look() {
    if (looked_) return;
    looked_ = true;
    fixExists_ = run_.fs.exists(fixName_);
    idxExists_ = run_.fs.exists(idxName_);
}

bool DbReader::bothMissing() {
    if (fixName_.empty() && idxName_.empty()) return true;  // no files given for it
    look();
    return !fixExists_ && !idxExists_;
}

bool DbReader::damaged() {
    look();
    const bool fix = fixExists_, idx = idxExists_;
    if (fix == idx) return false;
    run_.errorAt(0, (fix ? fixName_ + " exists without " + base_ + ".IDX"
                         : idxName_ + " exists without " + base_ + ".FIX") +
                        ": database damaged, section not written");
    return true;
}

DbReader::State DbReader::open() {
    if (bothMissing()) return State::Missing;
    if (damaged()) return State::Damaged;
    fix_ = run_.fs.open(fixName_, OpenMode::Read);
    idx_ = fix_ ? run_.fs.open(idxName_, OpenMode::Read) : nullptr;
    if (!fix_ || !idx_) {
        run_.errorAt(0, "cannot open " + (fix_ ? idxName_ : fixName_) + run_.reason() + "; section not written");
        fix_.reset();
        idx_.reset();
        return State::Failed;
    }
    fixSize_ = run_.fs.size(fixName_);
    if (fixSize_ < 0) fixSize_ = 0;
    // Room for 512 entries at a time, or the whole index where it is smaller.
    const long long idxSize = run_.fs.size(idxName_);
    const std::size_t most = idxSize_ * 512;
    idxBuf_.resize(idxSize < 0 || static_cast<unsigned long long>(idxSize) >= most
                       ? most
                       : std::max(idxSize_, static_cast<std::size_t>(idxSize)));
    return State::Open;
}

bool DbReader::nextIndex(void* idx) {
    if (idxEnd_ || !idx_) return false;
    if (idxLen_ - idxPos_ < idxSize_) {
        // Keep the partial entry at the front and refill behind it.
        std::memmove(idxBuf_.data(), idxBuf_.data() + idxPos_, idxLen_ - idxPos_);
        idxLen_ -= idxPos_;
        idxPos_ = 0;
        while (idxLen_ < idxSize_) {
            long n = idx_->read(idxBuf_.data() + idxLen_, idxBuf_.size() - idxLen_);
            if (n < 0) {
                run_.errorAt(0, "cannot read " + idxName_ + run_.reason() + "; the section lacks the records after entry " +
                                    std::to_string(entryNo_));
                idxEnd_ = true;
                return false;
            }
            if (n == 0) {
                idxEnd_ = true;  // a partial last entry ends the index
                return false;
            }
            idxLen_ += static_cast<std::size_t>(n);
        }
    }
    std::memcpy(idx, idxBuf_.data() + idxPos_, idxSize_);
    idxPos_ += idxSize_;
    ++entryNo_;
    return true;
}

bool DbReader::readRecord(std::uint32_t recno, std::size_t recordSize, void* buf, std::size_t bufSize) {
    unsigned long long start = static_cast<unsigned long long>(recno) * recordSize;
    if (start >= static_cast<unsigned long long>(fixSize_)) {
        std::memset(buf, 0, bufSize);
        run_.errorAt(0, base_ + ".IDX entry " + std::to_string(entryNo_) + " names record " + std::to_string(recno) +
                            ", which lies past the end of " + fixName_ + "; skipped");
        return false;
    }
    std::size_t want = recordSize < bufSize ? recordSize : bufSize;
    const bool buffered = start >= fixBufStart_ && start + want <= fixBufStart_ + fixBufLen_;
    if (!buffered) {
        // Records usually come in file order: a record that starts where the
        // last one ended is read with those after it in one read, and needs
        // no seek. A record out of order is read alone.
        // The read-ahead stops at the end of the file, so that a small file
        // costs no more memory than its own size.
        const bool next = start == lastEnd_;
        const unsigned long long left = static_cast<unsigned long long>(fixSize_) - start;
        const std::size_t ahead = left < kReadAhead ? static_cast<std::size_t>(left) : kReadAhead;
        const std::size_t chunk = next ? std::max(ahead, want) : want;
        if (fixBuf_.size() < chunk) fixBuf_.resize(chunk);
        // The head of a record that the last read cut off stays: it moves
        // to the front and the read goes on behind it, where the file stands.
        std::size_t kept = 0;
        const unsigned long long bufEnd = fixBufStart_ + fixBufLen_;
        if (next && start > fixBufStart_ && start < bufEnd && bufEnd == filePos_) {
            kept = static_cast<std::size_t>(bufEnd - start);
            std::memmove(fixBuf_.data(), fixBuf_.data() + (start - fixBufStart_), kept);
        }
        fixBufStart_ = start;
        fixBufLen_ = 0;
        if (kept == 0 && start != filePos_ && !fix_->seek(start)) {
            filePos_ = kUnknownPos;
            std::memset(buf, 0, bufSize);
            run_.errorAt(0, "cannot read " + fixName_ + run_.reason() + "; record " + std::to_string(recno) + " skipped");
            return false;
        }
        long n = fix_->read(fixBuf_.data() + kept, chunk - kept);
        if (n < 0) {
            filePos_ = kUnknownPos;
            lastEnd_ = kUnknownPos;
            std::memset(buf, 0, bufSize);
            run_.errorAt(0, "cannot read " + fixName_ + run_.reason() + "; record " + std::to_string(recno) + " skipped");
            return false;
        }
        fixBufLen_ = kept + static_cast<std::size_t>(n);
        filePos_ = start + fixBufLen_;
    }
    // A record cut short by the end of the file reads as zeros.
    if (start + recordSize > static_cast<unsigned long long>(fixSize_))
        run_.errorAt(0, fixName_ + " ends inside record " + std::to_string(recno) + " (" + base_ + ".IDX entry " +
                            std::to_string(entryNo_) + "): its last " +
                            std::to_string(start + recordSize - static_cast<unsigned long long>(fixSize_)) + " of " +
                            std::to_string(recordSize) + " bytes are missing; written completed with zeros");
    const unsigned long long have = fixBufStart_ + fixBufLen_ - start;
    const std::size_t got = have < want ? static_cast<std::size_t>(have) : want;
    std::memcpy(buf, fixBuf_.data() + (start - fixBufStart_), got);
    std::memset(static_cast<char*>(buf) + got, 0, bufSize - got);
    lastEnd_ = start + recordSize;
    return true;
}

// --- Import side -----------------------------------------------------------

DbWriter::DbWriter(Run& run, std::string base, std::size_t recordSize)
    : run_(run), base_(std::move(base)), recordSize_(recordSize) {
    tmpName_ = run_.newFile(base_ + ".FIX");
    tdxName_ = run_.newFile(base_ + ".IDX");
}

DbWriter::~DbWriter() {
    if (!done_ && !abandoned_) discard();
}

void DbWriter::discard() {
    pending_.clear();
    held_ = false;
    if (tmp_) {
        tmp_->close();
        tmp_.reset();
    }
    for (const std::string& name : {tmpName_, tdxName_})
        if (run_.fs.kind(name) != FileKind::Missing && !run_.fs.remove(name))
            run_.failure("cannot remove " + name + run_.reason() + "; delete it before the next import");
}

bool DbWriter::create() {
    // New files left by an earlier run are never taken for this run's.
    for (const std::string& stale : {tmpName_, tdxName_}) {
        if (run_.fs.kind(stale) != FileKind::Missing && !run_.fs.remove(stale)) {
            abandoned_ = true;
            run_.rejected.push_back(base_);
            run_.error("cannot remove the old " + stale + run_.reason() + "; " + base_ + " left unchanged");
            return false;
        }
    }
    // X.TMP is made once the records outgrow the write buffer, or at the end
    // when they differ from the old file: a small database that the import
    // leaves as it was costs no new file at all.
    held_ = true;
    return true;
}

bool DbWriter::openTmp(long line) {
    held_ = false;
    tmp_ = run_.fs.open(tmpName_, OpenMode::Create);
    if (tmp_) return true;
    abandon(line, "cannot create " + tmpName_ + run_.reason());
    return false;
}

bool DbWriter::restart() {
    discard();
    count_ = 0;
    if (clearEntries_) clearEntries_();
    return create();
}

bool DbWriter::append(const void* rec) {
    if (abandoned_ || !(tmp_ || held_)) return false;
    // Records are gathered and written kWriteChunk bytes at a time. The
    // buffer grows to that size as records come, so that a small database
    // costs no more memory than its own records.
    const std::size_t chunk = std::max(kWriteChunk, recordSize_);
    if (pending_.size() + recordSize_ > chunk) {
        if (held_ && !openTmp(run_.fpInput ? run_.fpInput->lineNo() : 0)) return false;
        if (!writePending()) {
            abandon(run_.fpInput ? run_.fpInput->lineNo() : 0, "cannot write " + tmpName_ + run_.reason());
            return false;
        }
    } else if (pending_.size() + recordSize_ > pending_.capacity()) {
        pending_.reserve(std::min(chunk, std::max(2 * pending_.capacity(), pending_.size() + recordSize_)));
    }
    const auto* p = static_cast<const std::uint8_t*>(rec);
    pending_.insert(pending_.end(), p, p + recordSize_);
    // Records past the last one an index can address are never indexed:
    // finish abandons the database for them.
    if (indexer_ && count_ <= kMaxOffset) indexer_(static_cast<const std::uint8_t*>(rec), count_);
    ++count_;
    return true;
}

bool DbWriter::appendMany(const void* recs, std::size_t n) {
    if (abandoned_ || !(tmp_ || held_)) return false;
    if (n == 0) return true;
    if (held_ && !openTmp(run_.fpInput ? run_.fpInput->lineNo() : 0)) return false;
    // What single appends gathered goes first; then the records in one
    // write, without a copy here.
    if (!writePending() || !tmp_->write(recs, n * recordSize_)) {
        abandon(run_.fpInput ? run_.fpInput->lineNo() : 0, "cannot write " + tmpName_ + run_.reason());
        return false;
    }
    count_ += static_cast<std::uint32_t>(n);
    return true;
}

bool DbWriter::writePending() {
    const bool ok = pending_.empty() || tmp_->write(pending_.data(), pending_.size());
    pending_.clear();
    return ok;
}

void DbWriter::abandon(long line, std::string_view why) {
    if (abandoned_) return;
    reject();
    run_.errorAt(line, std::string(why) + "; " + base_ + " left unchanged");
}

void DbWriter::reject() {
    if (abandoned_) return;
    discard();
    abandoned_ = true;
    run_.rejected.push_back(base_);
}

bool DbWriter::closeTmp(bool mayHold) {
    if (abandoned_ || !(tmp_ || held_)) return false;
    long line = run_.fpInput ? run_.fpInput->lineNo() : 0;
    if (count_ > kMaxOffset + 1) {
        abandon(line, "more than 65536 records: record " + std::to_string(kMaxOffset + 1) +
                          " and beyond cannot be indexed");
        return false;
    }
    if (held_ && (mayHold || !openTmp(line))) return mayHold;
    // Not flushed to the disk here: the commit flushes the files it puts in
    // place, and only those.
    bool closed = writePending() && tmp_->flush();
    closed = tmp_->close() && closed;
    tmp_.reset();
    if (!closed) {
        abandon(line, "cannot write " + tmpName_ + run_.reason());
        return false;
    }
    return true;
}

bool DbWriter::readBack(const std::function<bool(const std::uint8_t*, std::uint32_t)>& each) {
    if (!closeTmp(false)) return false;
    long line = run_.fpInput ? run_.fpInput->lineNo() : 0;
    auto in = run_.fs.open(tmpName_, OpenMode::Read);
    if (!in) {
        abandon(line, "cannot reopen " + tmpName_ + run_.reason() + " to build the index");
        return false;
    }
    // Read in chunks of whole records.
    std::size_t per = recordSize_ >= (1u << 16) ? 1 : (1u << 16) / recordSize_;
    if (per > count_ + 1) per = count_ + 1;  // no more than the file holds, and its end
    std::vector<std::uint8_t> buf(per * recordSize_);
    std::uint32_t recno = 0;
    std::size_t have = 0;
    for (;;) {
        long n = in->read(buf.data() + have, buf.size() - have);
        if (n < 0) {
            in->close();
            abandon(line, "cannot read " + tmpName_ + run_.reason() + " to build the index");
            return false;
        }
        have += static_cast<std::size_t>(n);
        std::size_t whole = have / recordSize_;
        for (std::size_t i = 0; i < whole; ++i) each(buf.data() + i * recordSize_, recno++);
        std::memmove(buf.data(), buf.data() + whole * recordSize_, have - whole * recordSize_);
        have -= whole * recordSize_;
        if (n == 0) break;
    }
    in->close();
    if (recno != count_) {
        abandon(line, "cannot read " + tmpName_ + " back whole to build the index");
        return false;
    }
    return true;
}

bool DbWriter::writeIndex(const void* entries, std::size_t entrySize, std::size_t n) {
    long line = run_.fpInput ? run_.fpInput->lineNo() : 0;
    PendingDb p;
    p.base = base_;
    p.newFix = tmpName_;
    p.newIdx = tdxName_;
    p.usesAka = usesAka;
    p.usesNumSystems = usesNumSystems;
    const std::string oldIdxName = run_.kaldurFile(base_ + ".IDX");
    long long oldIdx = run_.fs.size(oldIdxName);
    p.recordsBefore = oldIdx < 0 ? -1 : oldIdx / static_cast<long long>(entrySize);
    p.recordsAfter = static_cast<long long>(n);
    if (held_) {
        // Every record is still in memory: when both files would come out
        // as they are, no new file is made.
        if (HoldsBytes(run_.fs, run_.kaldurFile(base_ + ".FIX"), pending_.data(), pending_.size()) &&
            HoldsBytes(run_.fs, oldIdxName, entries, entrySize * n)) {
            pending_.clear();
            held_ = false;
            p.same = true;
            run_.pending.push_back(std::move(p));
            done_ = true;
            return true;
        }
        if (!closeTmp(false)) return false;
    }
    auto out = run_.fs.open(tdxName_, OpenMode::Create);
    if (!out) {
        abandon(line, "cannot create " + tdxName_ + run_.reason());
        return false;
    }
    bool ok = (n == 0 || out->write(entries, entrySize * n)) && out->flush();
    ok = out->close() && ok;
    out.reset();
    if (!ok) {
        abandon(line, "cannot write " + tdxName_ + run_.reason());
        return false;
    }
    run_.pending.push_back(std::move(p));
    done_ = true;
    return true;
}

namespace {

// PascalView with the search for a NUL done by memchr: the index sorts
// call this twice a comparison.
std::string_view NameOf(const void* field, std::size_t cap) {
    const auto* f = static_cast<const std::uint8_t*>(field);
    std::size_t len = f[0] < cap ? f[0] : cap;
    const char* s = reinterpret_cast<const char*>(f + 1);
    if (const void* z = std::memchr(s, 0, len)) len = static_cast<std::size_t>(static_cast<const char*>(z) - s);
    return {s, len};
}

}  // namespace

bool PascalLess(const void* a, std::size_t capA, const void* b, std::size_t capB) {
    return NameOf(a, capA) < NameOf(b, capB);
}

// --- The walks' shared steps -----------------------------------------------

namespace db_walk {

void Title(Run& run, const char* title) {
    run.fpOutput->line(std::string("[") + title + "]");
}

void Unknown(Run& run, DbWriter& w) {
    const LineReader& in = *run.fpInput;
    // A line without "=" has no key: it is named by its text.
    const std::string key =
        in.szKey.empty() ? "\"" + std::string(in.szTempString) + "\"" : std::string(in.szKey);
    w.abandon(in.lineNo(), key + ": unknown key");
}

void BeforeFirst(Run& run, DbWriter& w, const KeyTable& t, const KeyDef& d) {
    std::string starts;
    for (const KeyDef& s : t.defs()) {
        if (!(s.flags & kStartsRecord)) continue;
        if (!starts.empty()) starts += " or ";
        starts += s.key;
    }
    w.abandon(run.fpInput->lineNo(), std::string(d.key) + ": before the first " + starts + " line");
}

void TooMany(Run& run, DbWriter& w) {
    w.abandon(run.fpInput->lineNo(), std::string(run.fpInput->szKey) +
                                         ": more than 65536 records; record numbers above 65535 do not fit the index");
}

void Rejected(Run& run, DbWriter& w, const KeyDef& d, const void* rec, const KeyState& st, Applied how) {
    const long line = run.fpInput->lineNo();
    if (how == Applied::Refused) {
        w.abandon(line, st.refusal);
        return;
    }
    const std::string stored(PascalView(static_cast<const std::uint8_t*>(rec) + d.off, d.size - 1));
    w.abandon(line, std::string(d.key) + ": " + stored + " does not exist" + run.pathHint);
}

}  // namespace db_walk

// --- Reading a section in pieces ---------------------------------------------

namespace db_walk {

std::atomic<int> pieceThreads{-1};
std::atomic<long> piecesKept{0};

unsigned PieceThreads() {
#ifdef TOVANIK_THREADS
    if (const int forced = pieceThreads.load(); forced >= 0) return static_cast<unsigned>(forced);
    // Each thread holds a piece and its records; eight parse faster than
    // the records are written, and more only add pieces in flight.
    // The count of cores is read once: the library reads it from the system
    // at every call, which costs more than a small section's whole parse.
    static const unsigned n = std::thread::hardware_concurrency();
    return n < 2 ? 0 : std::min(n, 8u);
#else
    return 0;
#endif
}

namespace {

// What a piece reads past its stretch at first, for the line that its
// cut at the end needs.
constexpr std::size_t kSlack = std::size_t{1} << 13;

// Whether the line (without its line break) starts a record of table t,
// read as the line reader and the walk would read it.
bool IsRecordStart(std::string_view line, const KeyTable& t) {
    std::size_t nb = 0;
    while (nb < line.size() && line[nb] == ' ') ++nb;
    if (nb == line.size() || line[nb] == ';') return false;  // skipped by the reader
    line.remove_prefix(nb);
    std::string_view key = line.substr(0, line.find('='));
    while (!key.empty() && (key.back() == ' ' || (key.back() >= '0' && key.back() <= '9'))) key.remove_suffix(1);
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

}  // namespace

bool PieceText::more(const std::function<long(std::uint64_t, char*, std::size_t)>& readAt, std::uint64_t end,
                     std::size_t n) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, end - pos_));
    if (len_ + want + 1 > cap_) {
        // Room for what is held and this read, in whole pieces of the
        // smallest size, so that a buffer kept for the next piece mostly
        // fits it; the reads past the stretch double, so a piece whose last
        // record runs on is copied a few times at most.
        const std::size_t cap = (len_ + want + kSmallestPiece) / kSmallestPiece * kSmallestPiece;
        auto grown = std::make_unique_for_overwrite<char[]>(cap);
        if (len_ > 0) std::memcpy(grown.get(), data_.get(), len_);
        data_ = std::move(grown);
        cap_ = cap;
    }
    const long got = readAt(pos_, data_.get() + len_, want);
    if (got <= 0) return false;  // an error, or a text shorter than when it was indexed
    const std::size_t had = len_;
    len_ += static_cast<std::size_t>(got);
    pos_ += static_cast<std::uint64_t>(got);
    for (std::size_t i = len_; i > had; --i) {
        if (data_[i - 1] == '\n') {
            lineFrom_ = i;
            break;
        }
    }
    return true;
}

void PieceText::trim(std::size_t most) {
    if (cap_ <= most) return;
    data_.reset();
    cap_ = len_ = 0;
}

void PieceText::reserve(const PieceBounds& b) {
    const std::size_t need = static_cast<std::size_t>(b.to - b.from) + kSlack + 1;
    if (need <= cap_) return;
    cap_ = (need + kSmallestPiece - 1) / kSmallestPiece * kSmallestPiece;
    data_ = std::make_unique_for_overwrite<char[]>(cap_);
    len_ = 0;
}

bool PieceText::read(const std::function<long(std::uint64_t, char*, std::size_t)>& readAt, const KeyTable& t,
                     const PieceBounds& b, const std::atomic<bool>& stop) {
    // The bytes from the one before `from` on, so that the search sees
    // whether a line starts at `from`; the first piece starts at the
    // section's first line.
    const bool first = b.from == b.begin;
    std::uint64_t origin = first ? b.begin : b.from - 1;  // the file offset of the first byte held
    const std::uint64_t from = origin;
    pos_ = origin;
    len_ = 0;
    lineFrom_ = 0;
    // A piece that finds no line starting a record this far on is not cut
    // at all: the section is read in order instead. The longest record of
    // any database (a file area list of all 64,000 areas) takes about 1 MB.
    constexpr std::size_t kLongest = 8 * kPieceSize;
    // The first cut at or after index `at` of the bytes held, reading on as
    // needed; the end of the section where none follows. False on a read
    // error or past kLongest. With `drop`, the bytes searched are let go
    // (all but the one before where the search goes on), so that a piece
    // that starts inside a long record does not hold it.
    auto cutFrom = [&](std::size_t at, std::size_t& cut, bool drop) {
        for (;;) {
            const bool atEnd = pos_ >= b.end;
            if (at < len_ || atEnd) {
                const std::size_t c = FindCut({data_.get(), len_}, at, t, atEnd);
                if (c != std::string_view::npos) {
                    cut = c;
                    return true;
                }
                if (atEnd) {
                    cut = len_;
                    return true;
                }
            }
            // The stretch and a little more at first, for the line the
            // cut at its end needs; then as much again as was read past the
            // stretch, so that a long record takes few reads.
            const std::size_t stretch = b.to > origin ? static_cast<std::size_t>(b.to - origin) : 0;
            const std::size_t want = len_ == 0 ? stretch + kSlack : std::max(kSlack, len_ - std::min(len_, stretch));
            // Nor is a piece read on past a line longer than the reader
            // reads, which the reading in order reports without holding it.
            if (pos_ - from > kLongest || len_ - lineFrom_ > LineReader::kMaxLine + 1 || stop.load()) return false;
            if (drop && at > 1) {
                const std::size_t gone = at - 1;
                std::memmove(data_.get(), data_.get() + gone, len_ - gone);
                len_ -= gone;
                lineFrom_ = lineFrom_ > gone ? lineFrom_ - gone : 0;
                origin += gone;
                at = 1;
            }
            if (!more(readAt, b.end, want)) return false;
        }
    };
    std::size_t start = 0;
    if (!first && !cutFrom(1, start, true)) return false;
    // The start may lie past the stretch's end: the piece is then empty.
    const std::size_t to = b.to > origin ? static_cast<std::size_t>(b.to - origin) : 0;
    std::size_t end = start;
    if (start < to && !cutFrom(std::max<std::size_t>(to, 1), end, false)) return false;
    start_ = start;
    stop_ = end;
    return true;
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
