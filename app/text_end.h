// The last line of an export, ";{End of text}", and what the end of a text
// being imported shows: an editor that crashed while saving leaves a text
// cut short, which must not be imported as if its missing lines were
// deleted on purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs.h"

// The line every export ends with (CR LF, ASCII).
inline constexpr std::string_view kEndOfTextLine = ";{End of text}";

struct TextEnd {
    // A line ";{End of text}" (blanks around it allowed) follows the last
    // title line of the text.
    bool endLine = false;
    // The text's last byte is a line break (an empty text counts as ended).
    bool lastLineEnded = true;
};

// The text being imported, read through this file so that its last bytes
// are seen as the reading passes them: the end is then known without a read
// of its own, and a text is still read once.
class EndWatchingFile : public File {
public:
    explicit EndWatchingFile(File& inner) : inner_(inner) {}
    long read(void* buf, std::size_t n) override;
    bool write(const void* buf, std::size_t n) override { return inner_.write(buf, n); }
    bool seek(std::uint64_t pos) override;
    bool flush() override { return inner_.flush(); }
    bool sync() override { return inner_.sync(); }
    bool close() override { return inner_.close(); }

    // What the end of the text shows: from the bytes seen when the reading
    // reached the end, else read now, from `size` bytes before the end when
    // the size is known (not -1), else through the whole file; the file is
    // then left at an unknown position. nullopt when that read fails.
    std::optional<TextEnd> end(long long size);

    // The most bytes of the end looked at: the end line must lie in them.
    static constexpr std::size_t kTail = 1 << 12;

private:
    File& inner_;
    std::uint64_t pos_ = 0;      // where the next read starts
    bool posKnown_ = true;
    std::string tail_;           // the bytes read last, up to tailEnd_
    std::uint64_t tailEnd_ = 0;
    bool endSeen_ = false;       // a read met the end of the file at tailEnd_
};

// What the last bytes of a text, `tail`, show of its end; `whole` when
// they are the whole text.
TextEnd TextEndOf(std::string_view tail, bool whole);
