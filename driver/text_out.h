// The text file being exported: bytes go out as given, every line ends with
// CR LF (the text is a DOS/OS/2 text file on every host). A failed write is
// remembered so that a half-written text never passes for a good backup.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "driver/fs.h"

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

    void put(std::string_view text);   // part of a line
    void endLine();                    // CR LF
    void line(std::string_view text) { put(text); endLine(); }

    bool failed() const { return failed_; }
    // Writes out what is buffered and closes the file; false when any write
    // of the run, the flush or the close failed.
    bool close();

private:
    void drain();
    std::unique_ptr<File> file_;
    std::string buf_;
    bool utf8_;
    bool failed_ = false;
};
