// The text file being exported: bytes go out as given, every line ends with
// CR LF (the text is a DOS/OS/2 text file on every host). A failed write is
// remembered so that a half-written text never passes for a good backup.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fs.h"

// A File that collects what is written, for texts made in memory.
class StringSink : public File {
public:
    explicit StringSink(std::string& s) : s_(s) {}
    long read(void*, std::size_t) override { return -1; }
    bool write(const void* b, std::size_t n) override {
        s_.append(static_cast<const char*>(b), n);
        return true;
    }
    bool seek(std::uint64_t) override { return false; }
    bool flush() override { return true; }
    bool sync() override { return true; }
    bool close() override { return true; }

private:
    std::string& s_;
};

class TextOut {
public:
    // With utf8 set, every byte above 0x7F is written as the UTF-8 form of
    // its code page 437 character.
    TextOut(std::unique_ptr<File> file, bool utf8);
    ~TextOut();

    // Part of a line.
    void put(std::string_view text) {
        if (!utf8_ && text.size() <= cap_ - len_) {
            std::memcpy(buf_.get() + len_, text.data(), text.size());
            len_ += text.size();
        } else {
            putSlow(text);
        }
    }
    // CR LF.
    void endLine() {
        if (!utf8_ && cap_ - len_ >= 2) {
            buf_[len_] = '\r';
            buf_[len_ + 1] = '\n';
            len_ += 2;
        } else {
            putSlow("\r\n");
        }
    }
    void line(std::string_view text) { put(text); endLine(); }
    // key=value CR LF, and key="value" CR LF: the key lines that make up
    // nearly all of a text, copied in one go when they fit the buffer.
    void keyLine(std::string_view key, std::string_view value) { keyLine(key, value, "=", "\r\n"); }
    void quotedLine(std::string_view key, std::string_view value) { keyLine(key, value, "=\"", "\"\r\n"); }

    // Bytes whose source stays readable for kSlack bytes past their end,
    // such as a padded table of prepared lines. A piece of at most kSlack
    // bytes is moved as one fixed-size block, a few wide moves instead of a
    // call per piece; the bytes past its end are overwritten by what comes
    // next.
    static constexpr std::size_t kSlack = 64;
    void putPadded(std::string_view text) {
        if (!utf8_ && text.size() <= kSlack && cap_ - len_ >= kSlack) {
            std::memcpy(buf_.get() + len_, text.data(), kSlack);
            len_ += text.size();
        } else {
            put(text);
        }
    }

    // Room for n bytes (at most 64 KB) at the end of the buffer, for a
    // writer that formats a piece in place and then hands its end to
    // commit. The piece must be ASCII, which both forms of the text share.
    char* space(std::size_t n) {
        if (cap_ - len_ < n) makeRoom(n);
        return buf_.get() + len_;
    }
    void commit(const char* end) { len_ = static_cast<std::size_t>(end - buf_.get()); }

    bool failed() const { return failed_; }
    // Writes out what is buffered and closes the file; false when any write
    // of the run, the flush or the close failed.
    bool close();

private:
    // The text goes out kBuffer bytes at a time. The buffer starts at
    // kFirst bytes and doubles as the text grows, up to kBuffer, so that a
    // short text costs no large buffer.
    static constexpr std::size_t kBuffer = 1 << 17;
    static constexpr std::size_t kFirst = 1 << 13;
    template <std::size_t A, std::size_t B>
    void keyLine(std::string_view key, std::string_view value, const char (&sep)[A], const char (&end)[B]) {
        const std::size_t n = key.size() + (A - 1) + value.size() + (B - 1);
        if (!utf8_ && n <= cap_ - len_) {
            char* p = buf_.get() + len_;
            std::memcpy(p, key.data(), key.size());
            p += key.size();
            std::memcpy(p, sep, A - 1);
            p += A - 1;
            std::memcpy(p, value.data(), value.size());
            p += value.size();
            std::memcpy(p, end, B - 1);
            len_ += n;
        } else {
            put(key);
            put(std::string_view(sep, A - 1));
            put(value);
            put(std::string_view(end, B - 1));
        }
    }
    // A piece that does not fit what is left of the buffer, or any piece
    // of a UTF-8 text.
    void putSlow(std::string_view text);
    void putRaw(std::string_view bytes);
    // Makes room for n more bytes: grows the buffer, or writes it out once
    // it is as large as it gets.
    void makeRoom(std::size_t n);
    void drain();
    std::unique_ptr<File> file_;
    std::unique_ptr<char[]> buf_;
    std::size_t cap_ = kFirst;
    std::size_t len_ = 0;
    std::string utf8Buf_;
    bool utf8_;
    bool failed_ = false;
};
