/*
 * Computes the MD5 digest, with the starting chaining words chosen by the caller, and builds the
 * program's password check on top of it. A Context collects bytes in update(), sends each full
 * 64-byte block through transform(), and on finish() pads the message, appends its bit length and
 * returns the four chaining words as bytes. finish() wipes the context, so each Context gives
 * exactly one digest. TextDigest feeds a QString's UTF-16 code units into digest() from the
 * program's own start. PasswordDigest wraps the password in the fixed prefix and suffix and
 * renders the result as hex, which is what PasswordMatches compares against.
 */
#include "users/md5.h"

#include <QByteArray>
#include <algorithm>

namespace md5
{

namespace
{

// The additive constants of the 64 steps: the integer part of 2^32 * |sin(i + 1)|.
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left rotations, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr std::uint32_t rotateLeft(std::uint32_t x, int n)
{
    // Each shift in kShift is between 4 and 23, never 0 or 32, so both shifts here stay within the
    // 32-bit width.
    return (x << n) | (x >> (32 - n));
}

std::uint32_t readLittleEndian(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void writeLittleEndian(std::uint32_t value, std::uint8_t *p)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(value >> (8 * i));
}

// Plain stores to memory about to be freed may be dropped by the optimiser; volatile ones are not.
void wipeBytes(void *data, std::size_t size)
{
    // Writing through a volatile pointer keeps every store.
    volatile auto *p = static_cast<volatile std::uint8_t *>(data);
    for (std::size_t i = 0; i < size; ++i)
        p[i] = 0;
}

} // namespace

Context::Context(InitialWords start) : m_state{start.a, start.b, start.c, start.d}, m_count{0, 0}, m_buffer{}
{
}

Context::~Context()
{
    wipe();
}

void Context::wipe()
{
    wipeBytes(m_state, sizeof m_state);
    wipeBytes(m_count, sizeof m_count);
    wipeBytes(m_buffer, sizeof m_buffer);
}

void Context::update(const std::uint8_t *data, std::size_t size)
{
    // The bit count before this call, divided by 8 and taken modulo 64, is how many bytes already
    // wait in m_buffer. For example, after 70 bytes the count is 560 bits and the index is 6.
    std::size_t index = (m_count[0] >> 3) & 0x3f;
    // The two 32-bit words are joined, the new length is added in bits, and the sum is split
    // again, so the length is kept modulo 2^64 bits.
    const std::uint64_t bits = (std::uint64_t(m_count[1]) << 32 | m_count[0]) + std::uint64_t(size) * 8;
    m_count[0] = std::uint32_t(bits);
    m_count[1] = std::uint32_t(bits >> 32);

    std::size_t used = 0;
    const std::size_t room = 64 - index;
    // This branch runs only when the input completes the pending block. The buffer is topped up
    // and transformed, whole blocks are then digested straight from data, and the rest is buffered
    // from index 0. With 6 bytes pending and size 130, room is 58: one buffered block plus one
    // direct block use 122 bytes, and 8 are left. When size is 0 nothing is copied.
    if (size >= room) {
        std::copy(data, data + room, m_buffer + index);
        transform(m_buffer);
        for (used = room; used + 64 <= size; used += 64)
            transform(data + used);
        index = 0;
    }
    std::copy(data + used, data + size, m_buffer + index);
}

Digest Context::finish()
{
    std::uint8_t length[8];
    // The length must be captured before padding, because update() adds the padding bytes to
    // m_count.
    writeLittleEndian(m_count[0], length);
    writeLittleEndian(m_count[1], length + 4);

    // One 0x80 byte, then zeros up to 56 modulo 64, then the length in bits.
    const std::size_t index = (m_count[0] >> 3) & 0x3f;
    // The padding brings the pending bytes to 56 modulo 64, and the 8 length bytes then close a
    // block. With index 6 it is 50 bytes; with index 60 it is 60 bytes (60 + 60 = 120 = 64 + 56).
    // The largest case is index 56, which needs 64, so pad[64] is large enough.
    const std::size_t padding = index < 56 ? 56 - index : 120 - index;
    std::uint8_t pad[64] = {0x80};
    update(pad, padding);
    update(length, 8);

    Digest result;
    for (int i = 0; i < 4; ++i)
        writeLittleEndian(m_state[i], result.data() + 4 * i);
    wipe();
    return result;
}

void Context::transform(const std::uint8_t *block)
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = readLittleEndian(block + 4 * i);

    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    // These are the 64 steps in four rounds of 16. Each round has its own mixing function and its
    // own order for picking message words; for instance, in round 1 step 17 reads word (5*17+1) %
    // 16 = 6. After every step the four words rotate one place.
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        std::uint32_t f;
        int word;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            word = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            word = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            word = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            word = (7 * i) % 16;
            break;
        }
        const std::uint32_t next = b + rotateLeft(a + f + kSine[i] + x[word], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The block's result is added to the chaining words rather than replacing them, so each block
    // depends on all the blocks before it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    wipeBytes(x, sizeof x);
}

Digest digest(QByteArrayView message, InitialWords start)
{
    Context context(start);
    context.update(reinterpret_cast<const std::uint8_t *>(message.data()), std::size_t(message.size()));
    return context.finish();
}

} // namespace md5

md5::Digest TextDigest(const QString &text)
{
    // Every code unit, both of its bytes: no character of a password may be left out.
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        bytes[2 * i] = char(unit & 0xff);
        bytes[2 * i + 1] = char(unit >> 8);
    }
    const md5::Digest result = md5::digest(bytes, kPasswordStart);
    // The password's bytes are zeroed once the digest has been taken.
    bytes.fill('\0');
    return result;
}

QString DigestToHex(const md5::Digest &digest)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    QString text;
    text.reserve(32);
    // Each byte gives two digits, high nibble first. For example, 0xa5 gives "a5". The result is
    // always 32 characters long.
    for (const std::uint8_t byte : digest) {
        text.append(QLatin1Char(kDigits[byte >> 4]));
        text.append(QLatin1Char(kDigits[byte & 0x0f]));
    }
    return text;
}

QString PasswordDigest(const QString &password)
{
    return DigestToHex(
        TextDigest(QString::fromUtf16(kPasswordPrefix) + password + QString::fromUtf16(kPasswordSuffix)));
}

bool PasswordMatches(const QString &stored, const QString &typed)
{
    // An empty stored text accepts only an empty box. Any other stored text must equal, exactly,
    // the lowercase hex digest of the typed password.
    if (stored.isEmpty()) return typed.isEmpty();
    return stored == PasswordDigest(typed);
}
