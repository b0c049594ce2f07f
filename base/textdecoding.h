#pragma once

#include <QByteArray>
#include <QString>

// Text files written by other programs: UTF-8 with or without a byte-order mark, UTF-16 with one,
// or the legacy Chinese code page GB18030/GBK, which older Windows programs and some bill exports
// still write.

enum class TextEncoding { Utf8, Utf16, Gb18030 };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
    // False when some bytes began no valid character; each became U+FFFD and the rest was read.
    bool exact = true;
};

// The encoding told apart from the bytes: a byte-order mark, else valid UTF-8, else GB18030.
// The mark is not part of the text.
DecodedText decodeText(const QByteArray &bytes);
// The bytes read in the encoding given (UTF-16 little-endian without a mark).
DecodedText decodeTextAs(const QByteArray &bytes, TextEncoding encoding);
// What the encoding is called in messages.
QString encodingName(TextEncoding encoding);
