#include "base/textdecoding.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <optional>

namespace
{

struct IconvCloser {
    void operator()(void *handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};

// Nothing when the converter is missing. A byte that begins no valid character becomes U+FFFD and
// makes the text inexact; the rest is still read, so that a GBK file with one stray byte shows
// all its other lines.
std::optional<DecodedText> fromGb18030(const QByteArray &bytes)
{
    const iconv_t opened = iconv_open("UTF-8", "GB18030");
    if (opened == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    const std::unique_ptr<void, IconvCloser> handle(opened);
    DecodedText decoded;
    decoded.encoding = TextEncoding::Gb18030;
    QByteArray utf8;
    utf8.reserve(bytes.size() * 3 / 2 + 16);
    char buffer[65536];
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        char *out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(opened, &in, &inLeft, &out, &outLeft);
        utf8.append(buffer, out - buffer);
        if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // An invalid sequence, or one cut off by the end of the file.
        decoded.exact = false;
        utf8.append("\xEF\xBF\xBD");
        ++in;
        --inLeft;
        iconv(opened, nullptr, nullptr, nullptr, nullptr);
    }
    decoded.text = QString::fromUtf8(utf8);
    if (decoded.text.startsWith(QChar(0xFEFF))) decoded.text.remove(0, 1);
    return decoded;
}

// Stateless: a sequence cut off by the end of the file is an error too, not a character left
// pending.
DecodedText decodeStrictly(QStringConverter::Encoding encoding, const QByteArray &bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    DecodedText decoded;
    decoded.encoding = encoding == QStringConverter::Utf8 ? TextEncoding::Utf8 : TextEncoding::Utf16;
    decoded.text = decoder(bytes);
    decoded.exact = !decoder.hasError() && decoded.text.isValidUtf16();
    return decoded;
}

} // namespace

DecodedText decodeText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) return decodeStrictly(QStringConverter::Utf8, bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) return decodeStrictly(QStringConverter::Utf16LE, bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF")) return decodeStrictly(QStringConverter::Utf16BE, bytes.mid(2));
    // Chinese text in the legacy code page is practically never valid UTF-8, so valid UTF-8
    // decides it.
    const DecodedText utf8 = decodeStrictly(QStringConverter::Utf8, bytes);
    if (utf8.exact) return utf8;
    // A UTF-8 file with a stray or cut-off byte still reads mostly as characters beyond ASCII,
    // a legacy file mostly as replacement characters. Such a file stays UTF-8 even where its bytes
    // happen to form valid GB18030 (an even run of Chinese characters does): read that way it
    // would show, and save, nonsense.
    const qsizetype broken = utf8.text.count(QChar::ReplacementCharacter);
    const qsizetype wide = std::count_if(utf8.text.cbegin(), utf8.text.cend(), [](QChar c) {
        return c.unicode() > 0x7F && c != QChar::ReplacementCharacter;
    });
    if (wide > broken) return utf8;
    const std::optional<DecodedText> legacy = fromGb18030(bytes);
    return legacy ? *legacy : utf8;
}

DecodedText decodeTextAs(const QByteArray &bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return decodeStrictly(QStringConverter::Utf8,
                              bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    case TextEncoding::Utf16:
        if (bytes.startsWith("\xFE\xFF")) return decodeStrictly(QStringConverter::Utf16BE, bytes.mid(2));
        return decodeStrictly(QStringConverter::Utf16LE, bytes.startsWith("\xFF\xFE") ? bytes.mid(2) : bytes);
    case TextEncoding::Gb18030:
        if (std::optional<DecodedText> legacy = fromGb18030(bytes)) return *legacy;
        break;
    }
    DecodedText unreadable;
    unreadable.encoding = encoding;
    unreadable.exact = false;
    return unreadable;
}

QString encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TextEncoding::Utf16:
        return QStringLiteral("UTF-16");
    case TextEncoding::Gb18030:
        return QStringLiteral("GB18030");
    }
    return QString();
}
