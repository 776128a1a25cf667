/*
 * Compresses byte arrays into self-contained blocks and expands them again. CompressStream cuts
 * the source into chunks of kChunkLength bytes, codes each one with CompressBlock and writes it
 * after a 16-bit little-endian length. CompressBlock finds runs itself and asks FindMatch for
 * back-references. ExpandStream reads the length-prefixed blocks, checks each length against the
 * bytes still announced, and hands each block to ExpandBlock. Both stream routines allocate their
 * work buffers once and reuse them for every block; the byte-array forms run the stream routines
 * over a QBuffer.
 */
#include "recordfile/RDBCompress.h"

#include "recordfile/RDBFormat.h"

#include <QBuffer>
#include <QIODevice>

#include <memory>
#include <new>
#include <vector>

namespace rdb {

namespace {

// A copy item packs its distance into 12 bits and its length minus kMinCopy into 4 bits, which is
// why the limits are 4095 and 3..18.
constexpr int kMaxDistance = 4095;
constexpr int kMinCopy = 3;
constexpr int kMaxCopy = 18;
constexpr int kMinRun = 16;
// A run stores its count minus kMinRun in 12 bits, so the top nibble stays 0 and the distance
// field reads 0, which marks the item as a run.
constexpr int kMaxRun = 4095;

void putBE16(quint8 *p, quint32 value)
{
    p[0] = static_cast<quint8>((value >> 8) & 0xFF);
    p[1] = static_cast<quint8>(value & 0xFF);
}

[[noreturn]] void raiseNoMemory() { throw ERDBNoCompress(QString::fromLatin1(kMsgNoMemory)); }
[[noreturn]] void raiseNotValid(const QString &fileName)
{
    throw ERDBIndexError(FormatMessage(kMsgNotValid, fileName));
}

} // namespace

bool FindMatch(const quint8 *input, int position, int n, quint16 *hashTable, int &source, int &length)
{
    const quint32 b0 = input[position];
    const quint32 b1 = input[position + 1];
    const quint32 b2 = input[position + 2];
    // Mixes the three bytes into a slot index from 0 to 4095, matching kHashSlots.
    const quint32 h = ((40543u * ((((b0 << 4) ^ b1) << 4) ^ b2)) >> 4) & 0xFFFu;
    const quint16 candidate = hashTable[h];
    // The position is recorded even when no match is reported, so later lookups find the latest
    // occurrence. Positions stay below 32768, so they never equal kEmptySlot.
    hashTable[h] = static_cast<quint16>(position);
    if (candidate == kEmptySlot || position - int(candidate) > kMaxDistance)
        return false;
    const int c = candidate;
    int len = 0;
    // The match may overlap the current position; this works because the expander copies one byte
    // at a time.
    while (len < kMaxCopy && position + len < n && input[c + len] == input[position + len])
        ++len;
    if (len < kMinCopy)
        return false;
    source = c;
    length = len;
    return true;
}

int CompressBlock(const quint8 *input, int n, quint8 *output, quint16 *hashTable)
{
    for (int i = 0; i < kHashSlots; ++i)
        hashTable[i] = kEmptySlot;
    output[0] = kMethodCoded;
    int controlPos = 1;
    // Byte 0 holds the method and bytes 1 and 2 hold the first control word, so items start at
    // byte 3.
    int outPos = 3;
    quint32 control = 0;
    int items = 0;
    int pos = 0;
    // Coding stops once the output reaches n bytes, because a stored block of n+1 bytes would then
    // be as short. The last item plus one control word can overrun by up to 6 bytes.
    while (pos < n && outPos <= n) {
        if (items == 16) {
            putBE16(output + controlPos, control);
            controlPos = outPos;
            outPos += 2;
            items = 0;
        }
        const quint8 byte = input[pos];
        int run = 1;
        while (run < kMaxRun && pos + run < n && input[pos + run] == byte)
            ++run;
        quint32 bit = 0;
        int source = 0;
        int length = 0;
        if (run >= kMinRun) {
            output[outPos] = 0;
            output[outPos + 1] = static_cast<quint8>((run - kMinRun) >> 8);
            output[outPos + 2] = static_cast<quint8>((run - kMinRun) & 0xFF);
            output[outPos + 3] = byte;
            outPos += 4;
            pos += run;
            bit = 1;
        } else if (pos + 2 < n && FindMatch(input, pos, n, hashTable, source, length)) {
            // Example: distance 100 and length 5 give 100*16+2 = 1602, written as bytes 0x06 0x42.
            // The expander reads this back as offset 100 and length 5.
            putBE16(output + outPos, quint32(pos - source) * 16 + quint32(length - kMinCopy));
            outPos += 2;
            pos += length;
            bit = 1;
        } else {
            output[outPos] = byte;
            outPos += 1;
            pos += 1;
        }
        // Flags enter from the low end, so the first item's flag ends up in bit 15, which is where
        // ExpandBlock tests first.
        control = ((control << 1) | bit) & 0xFFFFu;
        ++items;
    }
    // Shifts a partial group's flags up to the top bits, so the expander reads them first.
    putBE16(output + controlPos, (control << (16 - items)) & 0xFFFFu);
    // The coded form did not turn out shorter, so the chunk is stored as it is, behind method byte
    // 128.
    if (outPos > n) {
        output[0] = kMethodStored;
        std::copy(input, input + n, output + 1);
        return n + 1;
    }
    return outPos;
}

int ExpandBlock(const quint8 *block, int length, quint8 *output)
{
    if (length < 2)
        return 0;
    if (length > kMaxBlockLength)
        return -1;
    if (block[0] == kMethodStored) {
        std::copy(block + 1, block + length, output);
        return length - 1;
    }
    if (length < 3)
        return -1;
    quint32 control = (quint32(block[1]) << 8) | block[2];
    int bitsLeft = 16;
    int in = 3;
    int out = 0;
    while (in < length) {
        if (bitsLeft == 0) {
            if (length - in < 2)
                return -1;
            control = (quint32(block[in]) << 8) | block[in + 1];
            in += 2;
            bitsLeft = 16;
            // A control word with no item after it ends the block.
            if (in >= length)
                break;
        }
        // A clear flag means a single literal byte.
        if ((control & 0x8000u) == 0) {
            if (out >= kChunkLength)
                return -1;
            output[out++] = block[in++];
        } else {
            if (length - in < 2)
                return -1;
            // A real copy has a distance of at least 1, so offset 0 marks a run instead.
            const int offset = (int(block[in]) << 4) | (block[in + 1] >> 4);
            if (offset == 0) {
                if (length - in < 4)
                    return -1;
                const int count = ((int(block[in + 1]) << 8) | block[in + 2]) + kMinRun;
                if (count > kChunkLength - out)
                    return -1;
                std::fill(output + out, output + out + count, block[in + 3]);
                out += count;
                in += 4;
            } else {
                const int len = (block[in + 1] & 0x0F) + kMinCopy;
                // A distance greater than out would read from before the start of the output.
                if (offset > out || len > kChunkLength - out)
                    return -1;
                for (int i = 0; i < len; ++i, ++out)
                    output[out] = output[out - offset];
                in += 2;
            }
        }
        control = (control << 1) & 0xFFFFu;
        --bitsLeft;
    }
    return out;
}

qint64 CompressStream(const QByteArray &source, QIODevice &destination, const QString &fileName)
{
    std::vector<quint8> output;
    std::vector<quint16> hash;
    try {
        // The two extra bytes hold the block's length prefix ahead of the block itself.
        output.resize(kCoderOutputLength + 2);
        hash.resize(kHashSlots);
    } catch (const std::bad_alloc &) {
        raiseNoMemory();
    }
    const auto *input = reinterpret_cast<const quint8 *>(source.constData());
    const qint64 size = source.size();
    qint64 written = 0;
    for (qint64 pos = 0; pos < size; pos += kChunkLength) {
        const int n = int(qMin<qint64>(kChunkLength, size - pos));
        const int b = CompressBlock(input + pos, n, output.data() + 2, hash.data());
        // The block length is at most kMaxBlockLength, which fits the 16-bit little-endian prefix.
        output[0] = static_cast<quint8>(b & 0xFF);
        output[1] = static_cast<quint8>((b >> 8) & 0xFF);
        const qint64 total = qint64(b) + 2;
        if (destination.write(reinterpret_cast<const char *>(output.data()), total) != total)
            throw ERDBFileError(FormatMessage(kMsgCannotExtend, fileName));
        written += total;
    }
    return written;
}

QByteArray ExpandStream(QIODevice &source, qint64 storedSize, const QString &fileName)
{
    std::vector<quint8> block;
    std::vector<quint8> output;
    try {
        block.resize(kMaxBlockLength);
        output.resize(kChunkLength);
    } catch (const std::bad_alloc &) {
        raiseNoMemory();
    }
    if (storedSize < 0)
        raiseNotValid(fileName);
    QByteArray result;
    qint64 consumed = 0;
    while (consumed < storedSize) {
        char lengthBytes[2];
        if (storedSize - consumed < 2 || source.read(lengthBytes, 2) != 2)
            raiseNotValid(fileName);
        const int b = format::readLE16(lengthBytes);
        // A block may not reach past storedSize. This keeps a damaged prefix from reading into
        // whatever follows the stream.
        if (b > kMaxBlockLength || b > storedSize - consumed - 2)
            raiseNotValid(fileName);
        if (source.read(reinterpret_cast<char *>(block.data()), b) != b)
            raiseNotValid(fileName);
        // Counts the two prefix bytes as well, matching what CompressStream adds to its written
        // total.
        consumed += 2 + b;
        const int produced = ExpandBlock(block.data(), b, output.data());
        if (produced < 0)
            raiseNotValid(fileName);
        try {
            result.append(reinterpret_cast<const char *>(output.data()), produced);
        } catch (const std::bad_alloc &) {
            raiseNoMemory();
        }
    }
    return result;
}

QByteArray CompressBytes(const QByteArray &source)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    CompressStream(source, buffer);
    return out;
}

QByteArray ExpandBytes(const QByteArray &stored, const QString &fileName)
{
    // QBuffer needs a non-const array to work on, so it is given a local one.
    QByteArray copy = stored;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ExpandStream(buffer, stored.size(), fileName);
}

} // namespace rdb
