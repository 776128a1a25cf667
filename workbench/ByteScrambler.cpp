/*
 * Turns bytes into the scrambled form of engine database files and back. Encode and Decode run the
 * same key stream, so Decode(Encode(x)) gives x for any input, empty included.
 */
#include "workbench/ByteScrambler.h"

namespace ByteScrambler {

namespace {

// Advances the key. Both directions feed it the scrambled byte, which keeps their states in step.
inline std::uint16_t next(std::uint16_t state, unsigned char stored)
{
    return static_cast<std::uint16_t>((static_cast<unsigned>(state) + stored) * kMultiplier + kAddend);
}

} // namespace

QByteArray Encode(const QByteArray &plain)
{
    QByteArray out(plain.size(), Qt::Uninitialized);
    std::uint16_t state = kStartKey;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(plain[i]) ^ (state >> 8));
        out[i] = static_cast<char>(c);
        state = next(state, c);
    }
    return out;
}

QByteArray Decode(const QByteArray &scrambled)
{
    QByteArray out(scrambled.size(), Qt::Uninitialized);
    std::uint16_t state = kStartKey;
    for (qsizetype i = 0; i < scrambled.size(); ++i) {
        const auto c = static_cast<unsigned char>(scrambled[i]);
        out[i] = static_cast<char>(c ^ (state >> 8));
        state = next(state, c);
    }
    return out;
}

} // namespace ByteScrambler
