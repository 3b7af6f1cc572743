#pragma once

#include <QString>

#include <optional>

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

// A whole decimal integer, blanks around it allowed; nothing for any other text.
inline std::optional<int> ParseDecimal(const QString& text)
{
    bool ok = false;
    const int value = TrimBlanks(text).toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace lw
