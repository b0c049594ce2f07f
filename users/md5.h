#pragma once

#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

namespace md5
{

using Digest = std::array<std::uint8_t, 16>;

// The chaining words A, B, C, D that a digest starts from.
struct InitialWords {
    std::uint32_t a, b, c, d;
};

// The start published with the algorithm: the core is proved against its test vectors with it.
inline constexpr InitialWords kPublishedStart{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

// One digest in progress: the chaining words, the message length in bits (low word first) and
// the block not yet complete. Wiped once the digest has been taken, and when it goes away.
class Context
{
public:
    explicit Context(InitialWords start);
    ~Context();
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    void update(const std::uint8_t *data, std::size_t size);
    // Pads the message, gives the digest and wipes the context; update() must not follow.
    Digest finish();

private:
    void transform(const std::uint8_t *block);
    void wipe();

    std::uint32_t m_state[4];
    std::uint32_t m_count[2];
    std::uint8_t m_buffer[64];
};

Digest digest(QByteArrayView message, InitialWords start);

} // namespace md5

// The constants of this program's password digest. Every stored digest depends on them: they
// must never change, or no stored password would match again.
inline constexpr md5::InitialWords kPasswordStart{0x7a3c91e5u, 0xd46b0f28u, 0x1f85c3a7u, 0xb2e6497du};
inline constexpr char16_t kPasswordPrefix[] = u"q";
inline constexpr char16_t kPasswordSuffix[] = u"73190562";

// The digest of every UTF-16 code unit of the text, little-endian, from the program's own start.
md5::Digest TextDigest(const QString &text);
// 32 lowercase hexadecimal digits, two per byte, high nibble first.
QString DigestToHex(const md5::Digest &digest);
// What "pass" holds for a user with a password: the digest text of prefix + password + suffix,
// the password exactly as typed.
QString PasswordDigest(const QString &password);
// The password check: the stored text is the digest of the typed one, compared exactly; a user
// without password (empty stored text) is let in only with an empty box.
bool PasswordMatches(const QString &stored, const QString &typed);
