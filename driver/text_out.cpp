/*
 * Collects exported text in memory and passes it to the file once 64 KiB or more have gathered,
 * and again at close.
 */
#include "driver/text_out.h"

#include "driver/cp437.h"

namespace {
constexpr std::size_t kChunk = 1 << 16;
}

TextOut::TextOut(std::unique_ptr<File> file, bool utf8) : file_(std::move(file)), utf8_(utf8) {
    buf_.reserve(kChunk * 2);
}

TextOut::~TextOut() {
    if (file_) close();
}

void TextOut::put(std::string_view text) {
    if (!utf8_) {
        buf_.append(text);
    } else {
        for (unsigned char c : text) AppendUtf8FromCp437(buf_, c);
    }
    if (buf_.size() >= kChunk) drain();
}

void TextOut::endLine() {
    buf_ += "\r\n";
    if (buf_.size() >= kChunk) drain();
}

void TextOut::drain() {
    // After one failed write nothing more is written, but the buffer is still emptied.
    if (!buf_.empty() && !failed_ && !file_->write(buf_.data(), buf_.size())) failed_ = true;
    buf_.clear();
}

bool TextOut::close() {
    // A repeated close only returns the earlier result.
    if (!file_) return !failed_;
    drain();
    if (!file_->flush()) failed_ = true;
    if (!file_->close()) failed_ = true;
    file_.reset();
    return !failed_;
}
