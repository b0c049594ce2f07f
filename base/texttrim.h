#pragma once

#include <QString>

// The text without the characters at either end that isBlank calls blank. What counts differs by
// file: an item of info.ini keeps an ideographic space, a cell of a bill loses it.
template <typename IsBlank> QString trimmedBy(const QString &text, IsBlank isBlank)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text.at(from)))
        ++from;
    while (to > from && isBlank(text.at(to - 1)))
        --to;
    return from == 0 && to == text.size() ? text : text.mid(from, to - from);
}
