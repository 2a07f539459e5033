// Where the text being read stands. The line reader is one; the run's
// messages name its current line without knowing the reader itself.
#pragma once

class TextPosition {
public:
    // The number of the current line (counted from 1), 0 before the first.
    long lineNo() const { return lineNo_; }

protected:
    long lineNo_ = 0;
};
