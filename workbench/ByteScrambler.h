#pragma once

#include <QByteArray>

#include <cstdint>

// The running-key scrambler of engine database files. It hides the text from casual reading; it is
// not a cipher and must never protect a secret.
//
// state := kStartKey; for each byte: out := in XOR (state >> 8);
// state := ((state + stored byte) * kMultiplier + kAddend) mod 65536, the stored byte being the
// scrambled one in both directions. Output length equals input length; no header, no checksum.
namespace ByteScrambler {

inline constexpr std::uint16_t kStartKey = 0x5A17;
inline constexpr std::uint16_t kMultiplier = 0x8E35;
inline constexpr std::uint16_t kAddend = 0x3A2F;

QByteArray Encode(const QByteArray &plain);
QByteArray Decode(const QByteArray &scrambled);

} // namespace ByteScrambler
