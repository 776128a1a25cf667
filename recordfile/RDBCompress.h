#pragma once

// Block compressor of the record-file database: an item's bytes are cut into chunks of 32768 bytes,
// each stored as a 16-bit little-endian block length followed by the block. A block is either stored
// (method 128, the chunk as it is) or coded (method 64: groups of a big-endian control word and up to
// 16 items: literal byte, copy of 3..18 bytes at distance 1..4095, or run of 16..4095 equal bytes).
// The coder is one greedy pass over a 4096-slot hash of three-byte groups, reset per block, so
// blocks are independent and the output is byte-exact for a given input.
// The expander trusts nothing: block lengths, item bytes, copy distances and output size are checked.

#include "recordfile/RDBU.h"

#include <QByteArray>
#include <QString>

class QIODevice;

namespace rdb {

inline constexpr int kChunkLength = 32768;       // input bytes per block
inline constexpr int kCoderOutputLength = 32774; // coder output buffer: chunk + 6 bytes of overrun
inline constexpr int kMaxBlockLength = 32769;    // a stored chunk of 32768 bytes
inline constexpr int kHashSlots = 4096;
inline constexpr quint16 kEmptySlot = 65535;
inline constexpr quint8 kMethodStored = 128;
inline constexpr quint8 kMethodCoded = 64;

// Codes n input bytes (1..32768) into output (at least kCoderOutputLength bytes) using hashTable
// (kHashSlots entries). Returns the block length.
int CompressBlock(const quint8 *input, int n, quint8 *output, quint16 *hashTable);

// Looks up the three bytes at position, records position in the hash table, and reports an earlier
// occurrence of at least 3 bytes within 4095 bytes back: its source position and length (at most 18).
bool FindMatch(const quint8 *input, int position, int n, quint16 *hashTable, int &source, int &length);

// Expands a block of length bytes into output (at least kChunkLength bytes). Returns the number of
// bytes produced (0 when length < 2), or -1 when the block is damaged: an item cut short, a copy
// reaching before the output's start, or more than kChunkLength bytes of output.
int ExpandBlock(const quint8 *block, int length, quint8 *output);

// Compresses the whole of source and writes the blocks with their lengths to destination at its
// present position. Returns the number of bytes written. A short write raises ERDBFileError
// "Unable to extend the file %s" with fileName; no memory for the work buffers raises ERDBNoCompress.
qint64 CompressStream(const QByteArray &source, QIODevice &destination, const QString &fileName = QString());

// Reads storedSize bytes of blocks from source's present position and returns the expanded bytes.
// A damaged or short stream raises ERDBIndexError "The file %s is not a valid RDB file" with fileName;
// no memory for the work buffers raises ERDBNoCompress.
QByteArray ExpandStream(QIODevice &source, qint64 storedSize, const QString &fileName = QString());

// In-memory forms of the two stream routines.
QByteArray CompressBytes(const QByteArray &source);
QByteArray ExpandBytes(const QByteArray &stored, const QString &fileName = QString());

} // namespace rdb
