#include "text/text_out.h"

#include "platform/cp437.h"

TextOut::TextOut(std::unique_ptr<File> file, bool utf8)
    : file_(std::move(file)), buf_(new char[kFirst]), utf8_(utf8) {}

TextOut::~TextOut() {
    if (file_) close();
}

void TextOut::putSlow(std::string_view text) {
    if (!utf8_) {
        putRaw(text);
        return;
    }
    utf8Buf_.clear();
    for (unsigned char c : text) AppendUtf8FromCp437(utf8Buf_, c);
    putRaw(utf8Buf_);
}

void TextOut::putRaw(std::string_view bytes) {
    if (bytes.size() > cap_ - len_) {
        makeRoom(bytes.size());
        if (bytes.size() >= kBuffer) {
            // Larger than the buffer: written as it is.
            drain();
            if (!failed_ && !file_->write(bytes.data(), bytes.size())) failed_ = true;
            return;
        }
    }
    std::memcpy(buf_.get() + len_, bytes.data(), bytes.size());
    len_ += bytes.size();
}

void TextOut::makeRoom(std::size_t n) {
    if (cap_ < kBuffer) {
        std::size_t cap = cap_;
        while (cap < kBuffer && cap - len_ < n) cap *= 2;
        if (cap > kBuffer) cap = kBuffer;
        std::unique_ptr<char[]> grown(new char[cap]);
        std::memcpy(grown.get(), buf_.get(), len_);
        buf_ = std::move(grown);
        cap_ = cap;
    }
    if (cap_ - len_ < n) drain();
}

void TextOut::drain() {
    if (len_ != 0 && !failed_ && !file_->write(buf_.get(), len_)) failed_ = true;
    len_ = 0;
}

bool TextOut::close() {
    if (!file_) return !failed_;
    drain();
    // On the disk before it replaces the text it is the new version of.
    if (failed_ || !file_->flush() || !file_->sync()) failed_ = true;
    if (!file_->close()) failed_ = true;
    file_.reset();
    return !failed_;
}
