#pragma once

#include <QString>

namespace lw {

// Removes every leading and trailing character with a code up to and including the space
// (blanks and control characters); other whitespace, such as a no-break space, stays.
inline QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace lw
