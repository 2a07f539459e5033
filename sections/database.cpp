/*
 * Moves fixed-size records between text sections and a pair of files per database, one .FIX of
 * records and one .IDX naming them by number. An export opens a DbReader, takes entries with
 * nextIndex in index order and fetches with readRecord the record each entry names. An import runs
 * a DbWriter through create, append or appendMany, closeTmp or readBack, and writeIndex, which
 * queues the new pair in run.pending for the commit; the old files are only read here. A write
 * failure deletes the new files and lists the base name in run.rejected. The db_walk functions
 * word the messages about records and compare old files with new ones.
 */
#include "sections/database.h"

#include <algorithm>
#include <cstring>

#include "store/commit.h"
#include "text/support.h"

// --- Export side -----------------------------------------------------------

DbReader::DbReader(Run& run, std::string base, std::size_t idxSize)
    : run_(run), base_(std::move(base)), idxSize_(idxSize) {
    // File names given for this base in run.dbFiles replace the default pair, and either of them
    // may be empty.
    if (auto it = run_.dbFiles.find(base_); it != run_.dbFiles.end()) {
        fixName_ = it->second.first;
        idxName_ = it->second.second;
    } else {
        fixName_ = run_.kaldurFile(base_ + ".FIX");
        idxName_ = run_.kaldurFile(base_ + ".IDX");
    }
}

// Existence is tested once and kept, so bothMissing and damaged judge the same state of the disk
// however often they are called.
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

// Damage means exactly one file of the pair exists. With both or neither present this returns
// false, so a missing database has to be told apart by bothMissing, as open does first.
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
    // The index is opened only after the .FIX succeeded, so a null fix_ below means the .FIX
    // failed and the message can name the right file.
    idx_ = fix_ ? run_.fs.open(idxName_, OpenMode::Read) : nullptr;
    if (!fix_ || !idx_) {
        run_.errorAt(0, "cannot open " + (fix_ ? idxName_ : fixName_) + run_.reason() + "; section not written");
        fix_.reset();
        idx_.reset();
        return State::Failed;
    }
    fixSize_ = run_.fs.size(fixName_);
    // An unknown size counts as 0, which makes readRecord treat each record number as past the
    // end.
    if (fixSize_ < 0) fixSize_ = 0;
    // Room for 512 entries at a time, or the whole index where it is smaller.
    const long long idxSize = run_.fs.size(idxName_);
    // With entries of 20 bytes the limit is 10240 bytes, while an index of 300 bytes gets a buffer
    // of 300. The buffer never falls below one entry, or the refill in nextIndex could not
    // complete one.
    const std::size_t most = idxSize_ * 512;
    idxBuf_.resize(idxSize < 0 || static_cast<unsigned long long>(idxSize) >= most
                       ? most
                       : std::max(idxSize_, static_cast<std::size_t>(idxSize)));
    return State::Open;
}

// Copies the next whole entry to idx, which must have room for idxSize_ bytes. False means the end
// or a read error; idxEnd_ then keeps later calls false, so an error is reported once.
bool DbReader::nextIndex(void* idx) {
    if (idxEnd_ || !idx_) return false;
    if (idxLen_ - idxPos_ < idxSize_) {
        // Keep the partial entry at the front and refill behind it.
        std::memmove(idxBuf_.data(), idxBuf_.data() + idxPos_, idxLen_ - idxPos_);
        idxLen_ -= idxPos_;
        idxPos_ = 0;
        // A read may return less than asked, so this repeats until one whole entry is present.
        // With 8-byte entries and a 20-byte index, the third entry has 4 bytes when the read
        // returns 0, and the message says 4 of 8 are missing.
        while (idxLen_ < idxSize_) {
            long n = idx_->read(idxBuf_.data() + idxLen_, idxBuf_.size() - idxLen_);
            if (n < 0) {
                run_.errorAt(0, "cannot read " + idxName_ + run_.reason() + "; the section lacks the records after entry " +
                                    std::to_string(entryNo_));
                idxEnd_ = true;
                return false;
            }
            if (n == 0) {
                // A partial last entry ends the index; the record it was to
                // name is not written, and an import of the text would drop it.
                idxEnd_ = true;
                if (idxLen_ > 0)
                    run_.errorAt(0, idxName_ + " ends inside entry " + std::to_string(entryNo_ + 1) + ": its last " +
                                        std::to_string(idxSize_ - idxLen_) + " of " + std::to_string(idxSize_) +
                                        " bytes are missing; index damaged, a record no whole entry names is not "
                                        "written");
                return false;
            }
            idxLen_ += static_cast<std::size_t>(n);
        }
    }
    std::memcpy(idx, idxBuf_.data() + idxPos_, idxSize_);
    idxPos_ += idxSize_;
    // Entries are counted from 1. Messages use this number, and firstEntry_ relies on it because 0
    // there means that no entry has named the record yet.
    ++entryNo_;
    return true;
}

// Fills all bufSize bytes of buf: record bytes first, then zeros where the buffer is longer than
// the record. On a false return buf is all zeros, and the caller may go on with the next entry.
bool DbReader::readRecord(std::uint32_t recno, std::size_t recordSize, void* buf, std::size_t bufSize) {
    // Widened before multiplying, so a large record number cannot wrap round to a small offset
    // that would pass the size test.
    unsigned long long start = static_cast<unsigned long long>(recno) * recordSize;
    if (start >= static_cast<unsigned long long>(fixSize_)) {
        std::memset(buf, 0, bufSize);
        run_.errorAt(0, base_ + ".IDX entry " + std::to_string(entryNo_) + " names record " + std::to_string(recno) +
                            ", which lies past the end of " + fixName_ + "; skipped");
        return false;
    }
    // Each record is written once: an entry naming a record an earlier
    // entry named is damage in the index, not a second record.
    if (firstEntry_.empty()) {
        // Rounding up counts a cut-off last record too: 1050 bytes of 100-byte records make 11.
        // The table is built on the first record and stops at kMaxRecords; numbers beyond it are
        // not checked for repeats.
        const unsigned long long records = (static_cast<unsigned long long>(fixSize_) + recordSize - 1) / recordSize;
        firstEntry_.assign(static_cast<std::size_t>(std::min<unsigned long long>(records, kMaxRecords)), 0);
    }
    if (recno < firstEntry_.size()) {
        if (const long long first = firstEntry_[recno]) {
            std::memset(buf, 0, bufSize);
            run_.errorAt(0, idxName_ + " entry " + std::to_string(entryNo_) + " names record " + std::to_string(recno) +
                                " again, as entry " + std::to_string(first) +
                                " does; index damaged, the record is written once");
            return false;
        }
        // Marked before the read, so a record that cannot be read still counts as named and a
        // later entry for it is reported as a repeat.
        firstEntry_[recno] = static_cast<std::uint32_t>(entryNo_);
    }
    // A buffer shorter than the record receives only the record's head; the tail is not asked for.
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
        // A record out of order reads just its own bytes. The max matters for a last record cut
        // short, where fewer bytes are left in the file than are wanted.
        const std::size_t chunk = next ? std::max(ahead, want) : want;
        // The buffer only grows, and resize preserves its content, which the move below still
        // needs.
        if (fixBuf_.size() < chunk) fixBuf_.resize(chunk);
        // The head of a record that the last read cut off stays: it moves
        // to the front and the read goes on behind it, where the file stands.
        std::size_t kept = 0;
        const unsigned long long bufEnd = fixBufStart_ + fixBufLen_;
        // Keeping the head requires that the file stands exactly at the buffer's end. With
        // 100-byte records and bytes 0 to 249 buffered, record 2 starts at 200: 50 bytes move to
        // the front and the read goes on at 250.
        if (next && start > fixBufStart_ && start < bufEnd && bufEnd == filePos_) {
            kept = static_cast<std::size_t>(bufEnd - start);
            std::memmove(fixBuf_.data(), fixBuf_.data() + (start - fixBufStart_), kept);
        }
        fixBufStart_ = start;
        // The buffer claims no bytes until the read succeeds, so after a failed seek or read no
        // later record is served from stale content.
        fixBufLen_ = 0;
        if (kept == 0 && start != filePos_ && !fix_->seek(start)) {
            filePos_ = kUnknownPos;
            std::memset(buf, 0, bufSize);
            run_.errorAt(0, "cannot read " + fixName_ + run_.reason() + "; record " + std::to_string(recno) + " skipped");
            return false;
        }
        long n = fix_->read(fixBuf_.data() + kept, chunk - kept);
        if (n < 0) {
            // After a failure the file position is not known. The marker makes the next read seek
            // first instead of trusting the old position.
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
    // Set for buffered records too, so a run stays recognised as sequential when it leaves the
    // buffer. It uses the full recordSize, because the next record starts there even if the caller
    // took only the head.
    lastEnd_ = start + recordSize;
    return true;
}

// --- Import side -----------------------------------------------------------

DbWriter::DbWriter(Run& run, std::string base, std::size_t recordSize)
    : run_(run), base_(std::move(base)), recordSize_(recordSize) {
    tmpName_ = run_.newFile(base_ + ".FIX");
    tdxName_ = run_.newFile(base_ + ".IDX");
}

// A writer dropped before writeIndex succeeded removes its new files. Once done_ is set they
// belong to the queued commit and must stay.
DbWriter::~DbWriter() {
    if (!done_ && !abandoned_) discard();
}

void DbWriter::discard() {
    pending_.clear();
    held_ = false;
    if (tmp_) {
        // Closed before the removal below, since Windows may refuse to delete a file that is still
        // open.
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
            // Marked rejected here and not through abandon, whose discard would try the same
            // removal again and report it twice.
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

// Ends the held state: from here the records go to the file. What pending_ has gathered stays
// there until writePending, so opening alone writes nothing.
bool DbWriter::openTmp(long line) {
    held_ = false;
    tmp_ = run_.fs.open(tmpName_, OpenMode::Create);
    if (tmp_) return true;
    abandon(line, "cannot create " + tmpName_ + run_.reason());
    return false;
}

// Starts again at record 0. clearEntries_ has to run with it, or index entries of the dropped
// records would survive and name numbers that the new records take.
bool DbWriter::restart() {
    discard();
    count_ = 0;
    if (clearEntries_) clearEntries_();
    return create();
}

bool DbWriter::append(const void* rec) {
    // Records are accepted only between create and closeTmp; outside that span neither tmp_ nor
    // held_ is set, unless closeTmp left the records held.
    if (abandoned_ || !(tmp_ || held_)) return false;
    // Records are gathered and written kWriteChunk bytes at a time. The
    // buffer grows to that size as records come, so that a small database
    // costs no more memory than its own records.
    const std::size_t chunk = std::max(kWriteChunk, recordSize_);
    // The buffer is emptied before the record that would overflow it. A record larger than
    // kWriteChunk raises the limit to its own size, so one record always fits.
    if (pending_.size() + recordSize_ > chunk) {
        if (held_ && !openTmp(run_.fpInput ? run_.fpInput->lineNo() : 0)) return false;
        if (!writePending()) {
            abandon(run_.fpInput ? run_.fpInput->lineNo() : 0, "cannot write " + tmpName_ + run_.reason());
            return false;
        }
    } else if (pending_.size() + recordSize_ > pending_.capacity()) {
        // Doubles the room up to the chunk size: 100-byte records ask for 100, 200, 400 and 800
        // bytes as they come, not for a new block per record.
        pending_.reserve(std::min(chunk, std::max(2 * pending_.capacity(), pending_.size() + recordSize_)));
    }
    const auto* p = static_cast<const std::uint8_t*>(rec);
    pending_.insert(pending_.end(), p, p + recordSize_);
    // Records past the last one an index can address are never indexed:
    // finish abandons the database for them.
    if (indexer_ && count_ <= kMaxOffset) indexer_(static_cast<const std::uint8_t*>(rec), count_);
    // Raised after the indexer was called, so the first record is number 0, matching its place in
    // the file.
    ++count_;
    return true;
}

// Writes n records at once, bypassing indexer_. Their index entries must come from elsewhere, for
// instance from readBack.
bool DbWriter::appendMany(const void* recs, std::size_t n) {
    if (abandoned_ || !(tmp_ || held_)) return false;
    // An empty batch succeeds without ending the held state, so it causes no new file.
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
    // Cleared even after a failed write; the callers then abandon the database, so the lost
    // records are not needed.
    pending_.clear();
    return ok;
}

// The first reason wins: once the database is abandoned, later calls do nothing, so one failure
// yields one message. line is the text line to blame, or 0 when no input is open.
void DbWriter::abandon(long line, std::string_view why) {
    if (abandoned_) return;
    reject();
    run_.errorAt(line, std::string(why) + "; " + base_ + " left unchanged");
}

// Drops the database without an error message of its own, for a caller that words the reason
// itself. The base name enters run.rejected once.
void DbWriter::reject() {
    if (abandoned_) return;
    discard();
    abandoned_ = true;
    run_.rejected.push_back(base_);
}

// Ends the adding of records. With mayHold, records still in memory may stay there and the result
// is true with no file made; without it they are written out in any case.
bool DbWriter::closeTmp(bool mayHold) {
    if (abandoned_ || !(tmp_ || held_)) return false;
    long line = run_.fpInput ? run_.fpInput->lineNo() : 0;
    // Numbers start at 0, so a count of 65536 ends with record 65535 and still fits; one more
    // record abandons the database.
    if (count_ > kMaxOffset + 1) {
        abandon(line, "more than 65536 records: record " + std::to_string(kMaxOffset + 1) +
                          " and beyond cannot be indexed");
        return false;
    }
    // Three outcomes in one line: held and allowed to stay returns true, held with a failed
    // openTmp returns false, and a file just opened falls through to be written and closed.
    if (held_ && (mayHold || !openTmp(line))) return mayHold;
    // Not flushed to the disk here: the commit flushes the files it puts in
    // place, and only those.
    bool closed = writePending() && tmp_->flush();
    // close comes first in the expression so that it runs even when the write or flush failed;
    // either failure makes the result false.
    closed = tmp_->close() && closed;
    tmp_.reset();
    if (!closed) {
        abandon(line, "cannot write " + tmpName_ + run_.reason());
        return false;
    }
    return true;
}

// Closes the new .FIX and passes its records to each in file order with their numbers, so an index
// can be built without keeping the records in memory. The pointer is valid only during the call,
// as the buffer is reused.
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
    // For 100-byte records per starts at 655; with 3 records it drops to 4, a buffer of 400 bytes.
    // With no records it is 1, so the buffer is never empty.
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
        // A partial record moves to the front and the next read completes it. It is shorter than
        // one record, so there is always room left to read into, and a read of 0 can only mean the
        // end of the file.
        std::memmove(buf.data(), buf.data() + whole * recordSize_, have - whole * recordSize_);
        have -= whole * recordSize_;
        if (n == 0) break;
    }
    in->close();
    // A file that ended early would give an index lacking records, so the count must equal what
    // was appended.
    if (recno != count_) {
        abandon(line, "cannot read " + tmpName_ + " back whole to build the index");
        return false;
    }
    return true;
}

// The last step: takes n entries in their final order and queues the pair. Unless the records are
// still held, the new .FIX must already be closed, as this does not close it.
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
    // Counted from the old index: 1000 bytes of 20-byte entries give 50. A missing index gives -1,
    // which keeps it apart from an empty one.
    p.recordsBefore = oldIdx < 0 ? -1 : oldIdx / static_cast<long long>(entrySize);
    p.recordsAfter = static_cast<long long>(n);
    if (held_) {
        // Every record is still in memory: when both files would come out
        // as they are, no new file is made.
        if (HoldsBytes(run_.fs, run_.kaldurFile(base_ + ".FIX"), pending_.data(), pending_.size()) &&
            HoldsBytes(run_.fs, oldIdxName, entries, entrySize * n)) {
            pending_.clear();
            held_ = false;
            // The database is queued even though nothing changed, so the commit still knows of it;
            // same tells it that no new files were made.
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
    // With no entries nothing is written, but the created file remains as an empty index.
    bool ok = (n == 0 || out->write(entries, entrySize * n)) && out->flush();
    ok = out->close() && ok;
    out.reset();
    if (!ok) {
        // This also deletes the finished new .FIX, since discard removes both names; half a pair
        // is never left for the commit.
        abandon(line, "cannot write " + tdxName_ + run_.reason());
        return false;
    }
    // Queued only after both files were closed without error. From here the destructor leaves them
    // alone.
    run_.pending.push_back(std::move(p));
    done_ = true;
    return true;
}

namespace {

// PascalView with the search for a NUL done by memchr: the index sorts
// call this twice a comparison.
std::string_view NameOf(const void* field, std::size_t cap) {
    // The field is a length byte followed by cap characters. A length above cap is cut to cap, and
    // a NUL ends the text earlier: length 5 with "AB", NUL, "CD" gives "AB". The view points into
    // the field, which must outlive it.
    const auto* f = static_cast<const std::uint8_t*>(field);
    std::size_t len = f[0] < cap ? f[0] : cap;
    const char* s = reinterpret_cast<const char*>(f + 1);
    if (const void* z = std::memchr(s, 0, len)) len = static_cast<std::size_t>(static_cast<const char*>(z) - s);
    return {s, len};
}

}  // namespace

// Compares bytes as unsigned values, with letter case counting: "B" sorts before "a", and "AB"
// before "ABC".
bool PascalLess(const void* a, std::size_t capA, const void* b, std::size_t capB) {
    return NameOf(a, capA) < NameOf(b, capB);
}

// --- The checks of a record read -------------------------------------------

std::string NameKey(const void* field, std::size_t cap) {
    // Folds only a to z. Bytes above 127 stay as they are, so accented letters in different case
    // remain different keys.
    std::string key(NameOf(field, cap));
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

namespace db_walk {

// Runs the export's own WriteKey into a string, so messages show a key just as the section would.
// Only the first line is kept.
std::string KeyLineOf(Run& run, const KeyTable& t, const KeyDef& d, const void* rec) {
    std::string text;
    {
        TextOut out(std::make_unique<StringSink>(text), false);
        WriteKey(run, out, t, d, rec);
        // Closed before text is examined, because the writer may still hold characters back.
        out.close();
    }
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string::npos) return text;
    // The mark " ..." is added only if something other than line ends follows, so the line end of
    // a single-line key does not count as more text.
    return text.substr(0, end) + (text.find_first_not_of("\r\n", end) != std::string::npos ? " ..." : "");
}

void MissingKeys(Run& run, const KeyTable& t, std::span<const KeyDef* const> missing, const void* rec, bool existing,
                 long recordLine, const std::string& startLine) {
    // A new record commonly leaves keys out, so that is noted only in verbose mode; a record
    // already on disk always gets the warning.
    if (!existing && !run.opt.verbose) return;
    std::string names, lines;
    for (const KeyDef* d : missing) {
        if (!names.empty()) {
            names += ", ";
            lines += ", ";
        }
        names += d->key;
        // A password is named, never shown (but for an empty one).
        const std::string line = KeyLineOf(run, t, *d, rec);
        lines += IsPasswordKey(d->key) && line != std::string(d->key) + "=\"\"" ? std::string(d->key) + "=(a password, not shown)"
                                                                                : line;
    }
    if (existing)
        run.warnAt(recordLine, startLine + " names a record on disk, and its lines lack " + names + "; stored: " + lines +
                                   " (a text cut short, or lines moved to another record?)");
    else
        run.noteAt(recordLine, startLine + " is a new record without " + names + "; stored: " + lines);
}

namespace {

// The record numbers an index lists, in its order; false when it cannot be read.
bool IndexOffsets(Run& run, const std::string& idx, std::size_t idxSize, std::size_t offsetAt,
                  std::vector<std::uint16_t>& out) {
    auto f = run.fs.open(idx, OpenMode::Read);
    if (!f) return false;
    std::vector<std::uint8_t> buf(idxSize * 1024);
    std::size_t have = 0;
    for (;;) {
        const long n = f->read(buf.data() + have, buf.size() - have);
        if (n < 0) return false;
        have += static_cast<std::size_t>(n);
        std::size_t at = 0;
        // Takes whole entries only; a cut-off last one is carried along and dropped at the end of
        // the file. offsetAt plus two bytes must lie within idxSize.
        for (; have - at >= idxSize; at += idxSize) {
            std::uint16_t off;
            // Copied with memcpy because the number may sit at an odd address inside the packed
            // entry.
            std::memcpy(&off, buf.data() + at + offsetAt, sizeof off);
            out.push_back(off);
        }
        std::memmove(buf.data(), buf.data() + at, have - at);
        have -= at;
        if (n == 0) return true;
    }
}

// Record `n` of `size` bytes into rec (cleared first); false when the file
// cannot be read there.
bool RecordAt(File& f, std::uint16_t n, std::size_t size, std::vector<std::uint8_t>& rec) {
    // The buffer is reused between records, so without clearing it a record cut short would show
    // bytes of the one before.
    std::fill(rec.begin(), rec.end(), 0);
    if (!f.seek(std::uint64_t{n} * size)) return false;
    std::size_t got = 0;
    const std::size_t want = std::min(size, rec.size());
    while (got < want) {
        const long r = f.read(rec.data() + got, want - got);
        if (r < 0) return false;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

std::string HexOf(const std::uint8_t* p, std::size_t n) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

}  // namespace

// Reports differences that the exported text does not show, and returns how many it named. Records
// are paired by their position in the two indexes, not by record number, so one that merely moved
// within the .FIX still meets its counterpart. Files that cannot be read give 0, or the count so
// far.
long ListHidden(Run& run, const KeyTable& t, const KeyDef& name, std::size_t bufSize, std::size_t idxSize,
                std::size_t offsetAt, const std::string& oldFix, const std::string& oldIdx, std::size_t oldSize,
                const std::string& newFix, const std::string& newIdx, std::size_t newSize,
                void (*say)(Run&, std::string_view)) {
    std::vector<std::uint16_t> was, now;
    auto oldF = run.fs.open(oldFix, OpenMode::Read);
    auto newF = run.fs.open(newFix, OpenMode::Read);
    if (!oldF || !newF || !IndexOffsets(run, oldIdx, idxSize, offsetAt, was) ||
        !IndexOffsets(run, newIdx, idxSize, offsetAt, now))
        return 0;
    long said = 0;
    if (was.size() != now.size()) return 0;  // records added or removed: the text shows them
    // Old and new records may differ in length; only the bytes that both have and the buffer holds
    // are compared.
    const std::size_t size = std::min({oldSize, newSize, bufSize});
    std::vector<std::uint8_t> a(bufSize), b(bufSize);
    for (std::size_t i = 0; i < was.size(); ++i) {
        if (!RecordAt(*oldF, was[i], oldSize, a) || !RecordAt(*newF, now[i], newSize, b)) return said;
        if (std::memcmp(a.data(), b.data(), size) == 0) continue;
        const std::string who = "  ~ " + KeyLineOf(run, t, name, b.data()) + ": ";
        // What differs, bit by bit; each entry of the table takes the bits it covers.
        std::vector<std::uint8_t> diff(size);
        for (std::size_t k = 0; k < size; ++k) diff[k] = static_cast<std::uint8_t>(a[k] ^ b[k]);
        for (const KeyDef& d : t.defs()) {
            if (d.codec == Codec::Comment || d.codec == Codec::Ignore || d.size == 0 || d.off >= size) continue;
            const std::size_t end = std::min<std::size_t>(size, d.off + d.size);
            bool hit = false;
            for (std::size_t k = d.off; k < end; ++k) {
                std::uint8_t mask = 0xFF;
                // Picks the mask byte that belongs to byte k, low byte first. A mask of 0x0100 in
                // a two-byte field gives 0x00 for the first byte and 0x01 for the second.
                if (d.codec == Codec::Bit) mask = static_cast<std::uint8_t>(d.mask >> (8 * (k - d.off)));
                if (diff[k] & mask) hit = true;
                // Bits a key covers are struck off, so two keys on the same bytes report a change
                // once, and whatever is left after the loop belongs to no key.
                diff[k] = static_cast<std::uint8_t>(diff[k] & ~mask);
            }
            if (!hit) continue;
            ++said;
            if (IsPasswordKey(d.key))
                say(run, who + d.key + ": changed");
            else
                say(run, who + d.key + ": stored " + HexOf(a.data() + d.off, end - d.off) + ", now " +
                             HexOf(b.data() + d.off, end - d.off) + " (the text shows both alike)");
        }
        // Groups what is left into runs of changed bytes: differences 0, 3, 1, 0, 8 are reported
        // as bytes 1..2 and 4..4.
        for (std::size_t k = 0; k < size;) {
            if (diff[k] == 0) {
                ++k;
                continue;
            }
            std::size_t e = k;
            while (e < size && diff[e] != 0) ++e;
            ++said;
            say(run, who + "bytes " + std::to_string(k) + ".." + std::to_string(e - 1) +
                         ", which no key shows: stored " + HexOf(a.data() + k, e - k) + ", now " +
                         HexOf(b.data() + k, e - k));
            k = e;
        }
    }
    // Reached with nothing said when the records agree position by position, yet their numbers
    // differ; without this the change would go unmentioned.
    if (said == 0 && was != now) {
        ++said;
        say(run, "  the index lists the records in another order");
    }
    return said;
}

// Returns the line where key was first noted, or 0 if it is new and now stored. A hash table with
// linear probing: each slot holds an entry number plus one, 0 marks it free, and the key texts lie
// end to end in keys_.
long SeenIdentities::note(std::string_view key, long line) {
    // At most half the slots are filled, so a search always meets a free one and ends. The first
    // key makes 64 slots; the 33rd, as 66 exceeds 64, makes 128.
    if (2 * (entries_.size() + 1) > slots_.size()) {
        // Twice the room, every entry placed again.
        slots_.assign(std::max<std::size_t>(64, 2 * slots_.size()), 0);
        // The slot count is 64 doubled some number of times, a power of two, so masking with size
        // minus one wraps an index correctly.
        const std::size_t mask = slots_.size() - 1;
        for (std::uint32_t e = 0; e < entries_.size(); ++e) {
            std::size_t i = std::hash<std::string_view>{}(keyOf(entries_[e])) & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = e + 1;
        }
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = std::hash<std::string_view>{}(key) & mask;
    for (; slots_[i] != 0; i = (i + 1) & mask)
        if (const Entry& e = entries_[slots_[i] - 1]; keyOf(e) == key) return e.line;
    // The start is taken before the text is appended. Offsets are stored, not pointers, because
    // keys_ may move as it grows.
    entries_.push_back({static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(key.size()), line});
    keys_.append(key);
    slots_[i] = static_cast<std::uint32_t>(entries_.size());
    return 0;
}

// The three go together: slots_ refers to entries_, and entries_ to keys_. The next note builds
// the slots anew.
void SeenIdentities::clear() {
    keys_.clear();
    entries_.clear();
    slots_.clear();
}

long SameIdentity(RecordChecks& checks, std::string key, long line) { return checks.seen.note(key, line); }

// Only a warning: the repeated record is kept, and the import goes on.
void SayTwice(Run& run, long line, long first) {
    run.warnAt(line, "this record names the record of line " + std::to_string(first) +
                         " again, as Kaldur compares them: both are stored, and Kaldur finds only one");
}

}  // namespace db_walk

// --- The walks' shared steps -----------------------------------------------

namespace db_walk {

void Title(Run& run, const char* title) {
    run.fpOutput->line(std::string("[") + title + "]");
}

// An unknown key gives up the whole database, not just its line, so a misspelt key cannot quietly
// lose a value.
void Unknown(Run& run, DbWriter& w) {
    const LineReader& in = *run.fpInput;
    // A line without "=" has no key: it is named by its text.
    const std::string key =
        in.szKey.empty() ? "\"" + std::string(in.szTempString) + "\"" : std::string(in.szKey);
    w.abandon(in.lineNo(), key + ": unknown key");
}

// A key before any record has been started has nowhere to go. The message joins the keys flagged
// kStartsRecord with " or ", so a table with two of them names both.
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

// Turns a value that ApplyKey did not accept into an abandoned database. A refusal brings its own
// wording in st; otherwise the value is taken to be a path that does not exist.
void Rejected(Run& run, DbWriter& w, const KeyDef& d, const void* rec, const KeyState& st, Applied how) {
    const long line = run.fpInput->lineNo();
    if (how == Applied::Refused) {
        w.abandon(line, st.refusal);
        return;
    }
    // The path is shown as it stands in the record, not as typed. The field's size includes the
    // length byte, hence the minus one.
    const std::string stored(PascalView(static_cast<const std::uint8_t*>(rec) + d.off, d.size - 1));
    w.abandon(line, std::string(d.key) + ": " + stored + " does not exist" + run.pathHint);
}

}  // namespace db_walk
