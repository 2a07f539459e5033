// Reading a large database section in pieces on several threads: the
// section's text cut into pieces, the pool of threads that parse them, and
// the walk that writes what they hold in order.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#ifdef TOVANIK_THREADS
#include <thread>
#endif
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "context/run.h"
#include "sections/db_files.h"
#include "sections/walk_steps.h"
#include "text/keytable.h"
#include "text/line_reader.h"

template <class Rec, class Idx>
struct Database;
template <class Rec, class Idx>
std::size_t RecordSizeOf(const Run& run, const Database<Rec, Idx>& db);

namespace db_walk {

// Reading a large section in pieces on several threads. The section is
// cut at lines that start a record; each piece is parsed into records on
// a thread of its own, by a quiet copy of the run; the records are then
// written and indexed in text order. A piece in which anything would be
// reported - an unknown key, a value not stored as read, a line that cannot
// be read, a warning of a codec - is no piece to take on trust: the whole
// section is then read again in order on one thread, so that the messages,
// their order and the files are those of a reading in order.

// Sections shorter than this are read on one thread.
inline constexpr std::uint64_t kPiecesFrom = std::uint64_t{1} << 20;
// The threads that parse pieces: 0 where one thread is all there is;
// `forced` (0 or more) where a test chose.
unsigned PieceThreads(int forced);
// The stretch of text a piece starts from: at most kPieceSize, and less
// where its records take more room than its text, so that the pieces in
// flight (one per thread and one more) hold about kInFlight bytes, text
// and records. The first pieces take kFirstPiece, until one shows what its
// records take.
inline constexpr std::size_t kPieceSize = std::size_t{1} << 19;
inline constexpr std::size_t kFirstPiece = std::size_t{1} << 17;
inline constexpr std::size_t kSmallestPiece = std::size_t{1} << 15;
inline constexpr std::size_t kInFlight = std::size_t{4} << 20;

// Bytes held without being set first.
class ByteBuffer {
public:
    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return cap_; }
    std::string_view view() const { return {data_.get(), size_}; }
    // Room for n bytes; the bytes held stay.
    void reserve(std::size_t n);
    // To at most the room there is; bytes added are undefined.
    void resize(std::size_t n) { size_ = n; }
    void swap(ByteBuffer& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(cap_, o.cap_);
    }
    void release();

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, cap_ = 0;
};

// The bytes of a section as the reading thread reads them on from its
// first line, each byte once, cut into pieces at lines that start a record
// (a line start is taken only after an LF, which always ends a line). The
// section ends at its first title line - a line whose first byte after
// blanks is "[", no longer than the reader reads - or at the end of the
// text.
class SectionText {
public:
    SectionText(LineReader& in, const KeyTable& t);
    enum class Took {
        Piece,   // a piece, and more of the section after it
        Last,    // the section's last piece (perhaps empty)
        Failed,  // a read error, the text turned out to be UTF-8, or no
                 // record starts within many pieces' length: the section
                 // is then read in order
    };
    // Moves the bytes from where the last piece ended to the first line
    // that starts a record at or after `size` bytes into `piece`, reading
    // on as needed.
    Took take(ByteBuffer& piece, std::size_t size);
    // Reads on until at least `size` bytes are held or the section ends;
    // false as take fails.
    bool readAhead(std::size_t size);
    bool ended() const { return ended_; }
    // Where the bytes held start in the text, and the bytes held from
    // there: after the last piece, the section's end and what was read
    // past it.
    std::uint64_t heldAt() const { return heldAt_; }
    std::string_view held() const { return held_.view(); }

private:
    bool readOn(std::size_t n);
    LineReader& in_;
    const KeyTable& t_;
    ByteBuffer held_;
    std::uint64_t heldAt_;
    bool ended_ = false;      // the section's end is among the bytes held
    std::size_t end_ = 0;     // ... there
    std::size_t titleFrom_ = 0;  // where the search for the end goes on
};

// The threads that parse the pieces of one section. Jobs run in the order
// posted; each piece learns the number of its first record from the
// piece before it (numberFrom), so that a thread can number and index its
// records without waiting for the reading thread. Without threads, or
// where none can be started, a job runs as it is posted.
class PiecePool {
public:
    PiecePool(unsigned threads, std::uint32_t firstNumber);
    ~PiecePool();  // waits for every job posted
    PiecePool(const PiecePool&) = delete;
    PiecePool& operator=(const PiecePool&) = delete;
    void post(std::function<void()> job);
    // Called by the job of piece `k` (counted from 0 in the order posted)
    // holding n records: waits until the pieces before it have counted
    // theirs and returns the number of its first record.
    std::uint32_t numberFrom(std::size_t k, std::uint32_t n);
    // Marks `flag` set and wakes the waiter; waits until it is set.
    void finished(bool& flag);
    void waitFor(const bool& flag);
    // Set when the pieces are given up: the jobs left stop early.
    std::atomic<bool> stopping{false};

private:
    void work();
    std::mutex m_;
    std::condition_variable work_;   // a job posted, or stop_
    std::condition_variable chain_;  // a piece counted its records
    std::condition_variable done_;   // a piece is done
    std::deque<std::function<void()>> jobs_;
#ifdef TOVANIK_THREADS
    std::vector<std::thread> threads_;
#endif
    bool stop_ = false;
    std::size_t chainPiece_ = 0;
    std::uint64_t chainNumber_;
};

template <class Rec, class Idx>
struct Piece {
    std::size_t k = 0;         // its place in the section
    ByteBuffer text;
    std::unique_ptr<Run> run;  // the quiet copy that parses it
    std::vector<Rec> records;
    std::vector<std::uint8_t> bytes;  // the records as written, where their size differs from sizeof(Rec)
    std::vector<Idx> entries;  // their index entries, numbered
    std::vector<long> starts;  // the line starting each record, counted from the piece's start
    RecordChecks* checks = nullptr;  // onDisk only is read, by every piece
    std::uint32_t first = 0;   // the number of its first record in the file
    bool readFailed = false;
    bool clean = false;        // nothing would have been reported
    bool lookedUpAka = false;
    long lastLine = 0;         // the line of its last line read, counted from the piece's start (0: none)
    long lines = 0;            // the lines it holds
    bool done = false;
};

// Parses a piece into its records, as the walk of ImportDatabase would.
template <class Rec, class Idx>
void ParsePiece(const Database<Rec, Idx>& db, const KeyTable& t, Piece<Rec, Idx>& p) {
    const std::string_view text = p.text.view();
    TextPiece file(text);
    LineReader in(file, false);
    bool unreadable = false;
    in.onBadEncoding = in.onLongLine = [&unreadable](long) { unreadable = true; };
    Run& run = *p.run;
    run.quietReports = 0;
    run.fpInput = &in;
    in.GetLine();
    RecordLines<Rec, Idx> lines(db, t);
    // A piece that starts with a byte-order mark reads apart differently.
    bool clean = text.compare(0, 3, "\xEF\xBB\xBF") != 0;
    // Whether a record lacks a key is seen here; a second record with one
    // identity is seen by the reading thread, across the pieces.
    auto ended = [&](Rec& r) {
        RecordEnded(run, db, t, lines.st, r, *p.checks, false, std::string());
        return true;
    };
    auto next = [&]() -> Rec* {
        p.starts.push_back(in.lineNo());
        return &p.records.emplace_back();
    };
    for (; clean && !in.atTitle(); in.GetLine()) {
        switch (lines.read(run, in, ended, next)) {
        case LineIs::Stored: break;
        case LineIs::BeforeFirst:
            clean = lines.key->codec == Codec::Ignore;  // stores nothing; anything else is reported
            break;
        default: clean = false;
        }
        clean = clean && !unreadable && run.quietReports == 0;
    }
    if (clean && lines.rec) ended(*lines.rec);
    p.clean = clean && !unreadable && run.quietReports == 0 && !in.readError();
    p.lookedUpAka = lines.st.lookedUpAka;
    p.lastLine = in.lineNo();
    p.lines = in.linesRead();
    run.fpInput = nullptr;
}

// Gives the parsed records of a piece their numbers, and makes their index
// entries and the bytes written, as the walk in order does on append.
template <class Rec, class Idx>
void NumberPiece(const Database<Rec, Idx>& db, std::size_t recordSize, Piece<Rec, Idx>& p) {
    const std::size_t n = p.records.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t recno = std::uint64_t{p.first} + i;
        if (recno > kMaxOffset) break;  // past what an index can number: the section is read in order
        Rec& r = p.records[i];
        if (db.numbered) db.numbered(r, static_cast<std::uint32_t>(recno));
        Idx e;
        std::memset(&e, 0, sizeof e);
        if (db.entry(r, e)) {
            e.Offset = static_cast<std::uint16_t>(recno);
            p.entries.push_back(e);
        }
    }
    if (recordSize == sizeof(Rec)) return;  // written as they lie
    p.bytes.resize(n * recordSize);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(p.bytes.data() + i * recordSize, &p.records[i], recordSize);
}

// What reading a section in pieces came to.
enum class InPieces {
    Single,     // not tried, or given up: the section is read on one thread from its first line
    Done,       // every record appended; the reader stands on the line after the section
    Abandoned,  // a write failed (reported); the reader stands on the section's first line
};

// Gives a piece's records what the records on disk keep that the text
// does not carry (`keep`, in text order); the index entries are made again
// where it changed one.
template <class Rec, class Idx>
void KeepInPiece(const Database<Rec, Idx>& db, std::size_t recordSize, const std::function<bool(Rec&)>& keep,
                 Piece<Rec, Idx>& p) {
    bool changed = false;
    for (std::size_t i = 0; i < p.records.size(); ++i) {
        if (!keep(p.records[i])) continue;
        changed = true;
        if (recordSize != sizeof(Rec)) std::memcpy(p.bytes.data() + i * recordSize, &p.records[i], recordSize);
    }
    if (!changed) return;
    p.entries.clear();
    for (std::size_t i = 0; i < p.records.size(); ++i) {
        Idx e;
        std::memset(&e, 0, sizeof e);
        if (db.entry(p.records[i], e)) {
            e.Offset = static_cast<std::uint16_t>(p.first + i);
            p.entries.push_back(e);
        }
    }
}

// What a kept piece took for each byte of its text sets the size of the
// next ones, so that `inFlight` pieces hold about kInFlight bytes; and the
// records per megabyte seen so far, to reserve room for them.
template <class Rec, class Idx>
void SizeNextPieces(const Piece<Rec, Idx>& p, std::size_t inFlight, double& recordsPerMB, std::size_t& pieceSize) {
    const std::size_t len = p.text.size();
    if (len == 0) return;
    const std::size_t held = len + p.records.size() * sizeof(Rec) + p.bytes.size() + p.entries.size() * sizeof(Idx);
    recordsPerMB = std::max(recordsPerMB, static_cast<double>(p.records.size()) * 1e6 / static_cast<double>(len));
    const double perByte = static_cast<double>(held) / static_cast<double>(len);
    const auto fits = static_cast<std::size_t>(static_cast<double>(kInFlight / inFlight) / perByte);
    pieceSize = std::clamp<std::size_t>(fits / kSmallestPiece * kSmallestPiece, kSmallestPiece, kPieceSize);
}

// The reading of one section in pieces (ReadInPieces): the reading thread
// reads the section on, cuts it and writes what the pieces hold, in
// order; the threads of the pool parse, number and index them.
template <class Rec, class Idx>
class PieceReading {
    using PieceOf = Piece<Rec, Idx>;

public:
    PieceReading(Run& run, const Database<Rec, Idx>& db, const KeyTable& t, DbWriter& w,
                 const std::function<bool(Rec&)>& keep, RecordChecks& checks, unsigned threads)
        : run_(run), db_(db), t_(t), w_(w), keep_(keep), checks_(checks), threads_(threads), in_(*run.fpInput),
          begin_(in_.lineStart()), firstLine_(in_.lineNo()), mark_(in_.scanMark()), section_(in_, t),
          lastLine_(firstLine_), linesBefore_(firstLine_ - 1) {}

    InPieces read() {
        if (!section_.readAhead(kFirstPiece)) return inOrder();
        switch (cutFirst()) {
        case First::Failed: return inOrder();
        case First::Whole: {
            // Too short for the threads: read on this thread, from the
            // bytes read so far.
            std::string read;
            read.reserve(taken_ + section_.held().size());
            for (const auto& p : cut_) read.append(p->text.view());
            read.append(section_.held());
            in_.giveBack(begin_, firstLine_ - 1, read);
            return InPieces::Single;
        }
        case First::Long: break;
        }
        recordSize_ = RecordSizeOf(run_, db_);
        InPieces outcome;
        {
            PiecePool pool(threads_, w_.count());
            outcome = writePieces(pool);
        }  // every job has ended
        return finish(outcome);
    }

private:
    enum class First { Failed, Whole, Long };

    // Back to the section's first line, to read it in order. The bytes
    // handed out were looked at for the encoding without their lines'
    // numbers; read again in order, they are looked at again.
    InPieces inOrder() {
        in_.rewindScan(mark_);
        in_.resumeAt(begin_, firstLine_ - 1);
        return InPieces::Single;
    }

    // The first pieces are cut before any thread starts, until the section
    // proves long enough to be worth them. Pieces cut wait in `cut_` until
    // there is room in flight for them.
    First cutFirst() {
        lastOut_ = section_.ended();
        while (!lastOut_ && taken_ < kPiecesFrom) {
            auto p = std::make_unique<PieceOf>();
            const SectionText::Took took = section_.take(p->text, kFirstPiece);
            if (took == SectionText::Took::Failed) return First::Failed;
            lastOut_ = took == SectionText::Took::Last;
            taken_ += p->text.size();
            cut_.push_back(std::move(p));
        }
        return lastOut_ ? First::Whole : First::Long;
    }

    // Hands pieces to the pool and writes each, oldest first, as it is
    // done. Abandoned where a write failed (reported); where a piece cannot
    // be taken on trust, `again_` is set.
    InPieces writePieces(PiecePool& pool) {
        for (;;) {
            while ((!lastOut_ || !cut_.empty()) && !again_ && flight_.size() < inFlight()) launch(pool);
            if (again_) pool.stopping = true;
            if (flight_.empty()) return InPieces::Done;
            PieceOf& p = *flight_.front();
            pool.waitFor(p.done);
            if (again_) {
                flight_.pop_front();
                continue;
            }
            if (p.readFailed || !p.clean || std::uint64_t{p.first} + p.records.size() > kMaxOffset + 1) {
                // Read the section again, in order, from its first line:
                // there a line to report or a record past the last one an
                // index can number is met where it lies.
                again_ = true;
                continue;
            }
            if (!keepPiece(p)) {
                pool.stopping = true;
                return InPieces::Abandoned;  // reported by the writer
            }
            // As many kept as can be in flight: the pieces cut before the
            // threads started are let go.
            if (spare_.size() < inFlight()) spare_.push_back(std::move(flight_.front()));
            flight_.pop_front();
        }
    }

    // Cuts the next piece, or takes one cut before, and posts it.
    void launch(PiecePool& pool) {
        std::unique_ptr<PieceOf> p;
        if (!cut_.empty()) {
            p = std::move(cut_.front());
            cut_.pop_front();
            post(pool, *p);
            flight_.push_back(std::move(p));
            return;
        }
        if (spare_.empty()) {
            p = std::make_unique<PieceOf>();
        } else {
            p = std::move(spare_.back());
            spare_.pop_back();
            p->records.clear();
            p->bytes.clear();
            p->entries.clear();
            p->starts.clear();
        }
        const SectionText::Took took = section_.take(p->text, pieceSize_);
        if (took == SectionText::Took::Failed) {
            again_ = true;
            spare_.push_back(std::move(p));
            return;
        }
        lastOut_ = took == SectionText::Took::Last;
        const auto expected = static_cast<std::size_t>(recordsPerMB_ * static_cast<double>(p->text.size()) / 1e6) + 2;
        p->records.reserve(expected);
        p->entries.reserve(expected);
        if (recordSize_ != sizeof(Rec)) p->bytes.reserve(expected * recordSize_);
        post(pool, *p);
        flight_.push_back(std::move(p));
    }

    // Gives piece p to a thread of the pool, which parses, numbers and
    // indexes it; the quiet copy of the run is made once per piece kept.
    void post(PiecePool& pool, PieceOf& p) {
        p.checks = &checks_;
        if (!p.run) {
            p.run = std::make_unique<Run>(run_);
            p.run->quiet = true;
        }
        p.k = next_++;
        p.done = false;
        PieceOf* q = &p;
        const Database<Rec, Idx>& db = db_;
        const KeyTable& t = t_;
        const std::size_t recordSize = recordSize_;
        pool.post([&db, &t, &pool, recordSize, q] {
            q->readFailed = pool.stopping.load();
            if (!q->readFailed) ParsePiece(db, t, *q);
            q->first = pool.numberFrom(q->k, q->readFailed ? 0 : static_cast<std::uint32_t>(q->records.size()));
            if (!q->readFailed && q->clean) NumberPiece(db, recordSize, *q);
            pool.finished(q->done);
        });
    }

    // Writes the records of a parsed piece; false where the writer failed
    // (reported).
    bool keepPiece(PieceOf& p) {
        // What the file on disk keeps is given in text order, here, where
        // every record before is paired already.
        if (keep_) KeepInPiece(db_, recordSize_, keep_, p);
        const void* recs = recordSize_ == sizeof(Rec) ? static_cast<const void*>(p.records.data())
                                                      : static_cast<const void*>(p.bytes.data());
        if (!w_.appendMany(recs, p.records.size())) return false;
        w_.addEntries(p.entries.data(), p.entries.size());
        noteIdentities(p);
        lookedUpAka_ = lookedUpAka_ || p.lookedUpAka;
        if (p.lastLine > 0) lastLine_ = linesBefore_ + p.lastLine;
        linesBefore_ += p.lines;
        SizeNextPieces(p, inFlight(), recordsPerMB_, pieceSize_);
        ++run_.seam->piecesKept;
        if (p.text.capacity() > 2 * kPieceSize) p.text.release();
        if (p.records.capacity() * sizeof(Rec) > kInFlight / inFlight()) std::vector<Rec>().swap(p.records);
        return true;
    }

    // A second record with the identity of one before is warned at its
    // line, as the reading in order warns it, once every piece is kept.
    void noteIdentities(const PieceOf& p) {
        if (!db_.recordKey) return;
        for (std::size_t i = 0; i < p.records.size() && i < p.starts.size(); ++i) {
            std::string key = db_.recordKey(p.records[i]);
            if (key.empty()) continue;
            const long line = linesBefore_ + p.starts[i];
            if (const long first = SameIdentity(checks_, std::move(key), line)) sameAs_.emplace_back(line, first);
        }
    }

    InPieces finish(InPieces outcome) {
        if (again_) {
            checks_.seen.clear();  // the reading in order sees every record again
            if (w_.restart()) return inOrder();
            outcome = InPieces::Abandoned;
        }
        if (outcome == InPieces::Abandoned) {
            // Where the pieces still in flight end is not known: the reader
            // goes back to the section's first line, and the caller leaves
            // the section there.
            inOrder();
            return outcome;
        }
        w_.usesAka = w_.usesAka || lookedUpAka_;
        for (const auto& [line, first] : sameAs_) SayTwice(run_, line, first);
        // On from the section's end: its title line, or the end of the text.
        if (section_.held().empty())
            in_.giveBack(section_.heldAt(), lastLine_, {});
        else
            in_.giveBack(section_.heldAt(), linesBefore_, section_.held());
        return outcome;
    }

    // One more in flight than there are threads, so that a thread finds
    // the next piece waiting while its last one is written.
    std::size_t inFlight() const { return std::size_t{threads_} + 1; }

    Run& run_;
    const Database<Rec, Idx>& db_;
    const KeyTable& t_;
    DbWriter& w_;
    const std::function<bool(Rec&)>& keep_;
    RecordChecks& checks_;
    const unsigned threads_;
    LineReader& in_;
    const std::uint64_t begin_;
    const long firstLine_;
    const LineReader::ScanMark mark_;
    SectionText section_;
    // Pieces in flight, oldest first; those done with, kept for reuse (the
    // room for their text and records is not allocated again); those cut
    // before the threads started.
    std::deque<std::unique_ptr<PieceOf>> flight_;
    std::vector<std::unique_ptr<PieceOf>> spare_;
    std::deque<std::unique_ptr<PieceOf>> cut_;
    std::size_t taken_ = 0;    // the bytes cut before the threads started
    bool lastOut_ = false;     // the section's last piece is cut
    bool again_ = false;       // the section is read again in order
    std::size_t recordSize_ = sizeof(Rec);
    std::size_t next_ = 0;     // the next piece to post
    std::size_t pieceSize_ = kFirstPiece;
    double recordsPerMB_ = 0;  // in the pieces so far
    std::vector<std::pair<long, long>> sameAs_;  // a record's line, and the line of the first with its identity
    bool lookedUpAka_ = false;
    long lastLine_, linesBefore_;
};

// Reads the section the reader stands in in pieces, if it is large and
// there are threads for it.
template <class Rec, class Idx>
InPieces ReadInPieces(Run& run, const Database<Rec, Idx>& db, const KeyTable& t, DbWriter& w,
                      const std::function<bool(Rec&)>& keep, RecordChecks& checks) {
    LineReader& in = *run.fpInput;
    const unsigned threads = PieceThreads(run.seam->pieceThreads);
    // Pieces are cut in the text as it is stored, which is how the reader
    // reads a text that is not UTF-8.
    if (threads == 0 || in.utf8() || in.atTitle()) return InPieces::Single;
    const std::uint64_t begin = in.lineStart();
    // Where the rest of the text is shorter, so is the section.
    if (in.knownSize != 0 && (in.knownSize < begin || in.knownSize - begin < kPiecesFrom)) return InPieces::Single;
    return PieceReading<Rec, Idx>(run, db, t, w, keep, checks, threads).read();
}

}  // namespace db_walk
