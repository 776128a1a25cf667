/*
 * Checks the record-file block coder and the stream framing built on it. CompressBlock codes at
 * most one chunk into a block that ExpandBlock turns back, and it is held to reference blocks byte
 * for byte. CompressBytes and CompressStream split larger input into chunks, each written as a
 * two-byte little-endian length followed by its block, and ExpandBytes and ExpandStream read them
 * back. Damaged blocks must be refused, and damaged or mis-sized streams must end in
 * ERDBIndexError rather than in any other failure.
 */
#include "recordfile/RDBCompress.h"

#include "recordfile/RDBFormat.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The caller supplies an output of kCoderOutputLength bytes and a table of kHashSlots 16-bit
// entries; the count returned is the block's length.
QByteArray blockOf(const QByteArray &input)
{
    std::vector<quint8> out(rdb::kCoderOutputLength);
    std::vector<quint16> hash(rdb::kHashSlots);
    const int length = rdb::CompressBlock(reinterpret_cast<const quint8 *>(input.constData()),
                                          int(input.size()), out.data(), hash.data());
    return QByteArray(reinterpret_cast<const char *>(out.data()), length);
}

// Expands one block; ok tells whether the block was accepted.
QByteArray expandBlock(const QByteArray &block, bool &ok)
{
    // The output is one chunk long, so a block whose expansion would pass the chunk must be
    // refused; a negative count means the block was refused.
    std::vector<quint8> out(rdb::kChunkLength);
    const int produced =
        rdb::ExpandBlock(reinterpret_cast<const quint8 *>(block.constData()), int(block.size()), out.data());
    ok = produced >= 0;
    return ok ? QByteArray(reinterpret_cast<const char *>(out.data()), produced) : QByteArray();
}

// Seeded generator: the same n and seed always give the same bytes without repetition.
QByteArray randomBytes(int n, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(n, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Repeats a few fixed words in a seeded random order, giving compressible text cut to exactly n
// bytes.
QByteArray textLike(int n)
{
    const QByteArray words[] = {"submit ",    "engine ", "record ",  "the ",
                                "<a href=\"", "\">",     "profile ", "\r\n"};
    std::mt19937 random(11);
    QByteArray text;
    while (text.size() < n)
        text += words[random() % 8];
    return text.left(n);
}

} // namespace

TEST(BlockCompressorTest, CodesTheReferenceBlocksByteForByte)
{
    struct Row
    {
        const char *name;
        QByteArray input;
        QByteArray block;
    };
    // Each row gives the exact reference block, in hex, for its input, and the block must also
    // expand back to that input; per the names, a coded block no longer than its input is kept,
    // and one that is a byte longer falls back to stored.
    const Row rows[] = {
        {"three bytes are stored", "abc", QByteArray::fromHex("80616263")},
        {"one byte is stored", "x", QByteArray::fromHex("8078")},
        {"two bytes are stored", "ab", QByteArray::fromHex("806162")},
        {"a coded block as long as its input stays coded", "abcabcab", QByteArray::fromHex("4010006162630032")},
        {"a coded block one byte longer is stored", "abcabc", QByteArray::fromHex("80616263616263")},
        {"a seventeenth item opens a second group", QByteArray("abcdefghijklmnop").repeated(2),
         QByteArray::fromHex("400000") + QByteArray("abcdefghijklmnop") + QByteArray::fromHex("8000010D")},
        {"twenty equal bytes are one run", QByteArray(20, 'a'), QByteArray::fromHex("40800000000461")},
        {"three literals and a copy", QByteArray("abc").repeated(6),
         QByteArray::fromHex("4010006162630"
                             "03C")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(blockOf(row.input).toHex(), row.block.toHex());
        bool ok = false;
        EXPECT_EQ(expandBlock(row.block, ok), row.input);
        EXPECT_TRUE(ok);
    }
}

TEST(BlockCompressorTest, AFullChunkOfOneByteIsEightRunsALiteralAndACopy)
{
    const QByteArray block = blockOf(QByteArray(32768, 'a'));
    // A 32768-byte run codes to 38 bytes: a 3-byte head, eight 4-byte pieces and 3 bytes at the
    // end.
    ASSERT_EQ(block.size(), 38);
    EXPECT_EQ(block.left(3).toHex(), QByteArray("40ff40"));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(block.mid(3 + 4 * i, 4).toHex(), QByteArray("000fef61")) << i;
    EXPECT_EQ(block.mid(35).toHex(), QByteArray("610014"));
}

TEST(BlockCompressorTest, BytesWithoutRepetitionAreStored)
{
    const QByteArray input = randomBytes(32768, 3);
    const QByteArray block = blockOf(input);
    // Random input cannot shrink, so the block is the method byte kMethodStored followed by the
    // input unchanged: 32768 + 1 bytes.
    ASSERT_EQ(block.size(), 32769);
    EXPECT_EQ(quint8(block.at(0)), rdb::kMethodStored);
    EXPECT_EQ(block.mid(1), input);
}

TEST(BlockCompressorTest, StreamsRoundTripOverVariedInputs)
{
    struct Row
    {
        const char *name;
        QByteArray input;
    };
    QByteArray mixed = textLike(20000) + QByteArray(5000, '\0') + randomBytes(3000, 5) + textLike(9000);
    // The edges: nothing at all, the shortest inputs, a run beyond three of the longest runs, and
    // sizes at and just past one chunk.
    const Row rows[] = {
        {"empty", QByteArray()},
        {"one byte", QByteArray("q")},
        {"two bytes", QByteArray("qq")},
        {"short run", QByteArray(17, 'z')},
        {"longest run and more", QByteArray(4095 * 3 + 7, 'r')},
        {"random", randomBytes(50000, 9)},
        {"text", textLike(40000)},
        {"exactly one chunk", textLike(32768)},
        {"one chunk and a byte", textLike(32769)},
        {"mixed", mixed},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray stored = rdb::CompressBytes(row.input);
        EXPECT_EQ(rdb::ExpandBytes(stored), row.input);
    }
}

TEST(BlockCompressorTest, ItemOf70000BytesMakesThreeBlocks)
{
    const QByteArray input = textLike(70000);
    QByteArray stored;
    QBuffer out(&stored);
    out.open(QIODevice::WriteOnly);
    const qint64 written = rdb::CompressStream(input, out);
    EXPECT_EQ(written, stored.size());
    std::vector<int> produced;
    qint64 pos = 0;
    // Walks the framing: each block follows its length as a two-byte little-endian number, and the
    // walk must end exactly at the buffer's end.
    while (pos < stored.size()) {
        const int b = rdb::format::readLE16(stored.constData() + pos);
        bool ok = false;
        produced.push_back(int(expandBlock(stored.mid(pos + 2, b), ok).size()));
        EXPECT_TRUE(ok);
        pos += 2 + b;
    }
    EXPECT_EQ(pos, stored.size());
    // 70000 bytes split into chunks of 32768: two full ones and 70000 - 65536 = 4464 left over.
    EXPECT_EQ(produced, (std::vector<int>{32768, 32768, 4464}));
}

TEST(BlockCompressorTest, AnEmptyItemStoresNothing)
{
    EXPECT_TRUE(rdb::CompressBytes(QByteArray()).isEmpty());
    EXPECT_TRUE(rdb::ExpandBytes(QByteArray()).isEmpty());
}

TEST(BlockExpanderTest, DamagedBlocksAreRefused)
{
    struct Row
    {
        const char *name;
        QByteArray block;
    };
    // Each block breaks one rule of the coded form, as its name says, and the expander must refuse
    // every one.
    const Row rows[] = {
        {"copy reaching before the start", QByteArray::fromHex("40800000 10")},
        {"copy cut short", QByteArray::fromHex("40400061 00")},
        {"run cut short", QByteArray::fromHex("408000000004")},
        {"run past the chunk", QByteArray::fromHex("40ff80") + QByteArray::fromHex("000fef61").repeated(9)},
        {"control word cut short", QByteArray::fromHex("4000")},
        {"block longer than the buffer", QByteArray::fromHex("80") + QByteArray(32769, 'x')},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        bool ok = true;
        expandBlock(row.block, ok);
        EXPECT_FALSE(ok);
    }
}

TEST(BlockExpanderTest, StreamsThatDisagreeWithTheirStoredSizeAreNotValid)
{
    const QByteArray stored = rdb::CompressBytes(textLike(40000));
    struct Row
    {
        const char *name;
        QByteArray bytes;
        qint64 storedSize;
    };
    QByteArray longLength = stored;
    // A first length of 0xFFFF points past the end of the buffer.
    longLength[0] = char(0xFF);
    longLength[1] = char(0xFF);
    // Each row pairs a source with a stored size that does not match it; ExpandStream must throw
    // ERDBIndexError with a message that names the file.
    const Row rows[] = {
        {"source shorter than the stored size", stored.left(stored.size() - 3), stored.size()},
        {"stored size ends inside a block", stored, stored.size() - 1},
        {"stored size ends inside a length", stored, 1},
        {"block length beyond the buffer", longLength, stored.size()},
        {"negative stored size", stored, -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray copy = row.bytes;
        QBuffer in(&copy);
        in.open(QIODevice::ReadOnly);
        try {
            rdb::ExpandStream(in, row.storedSize, QStringLiteral("c:/x.rdb"));
            ADD_FAILURE() << "no error";
        } catch (const ERDBIndexError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("The file c:/x.rdb is not a valid RDB file"));
        }
    }
}

TEST(BlockExpanderTest, FlippedBytesNeverEscapeAsAnythingButTheNamedError)
{
    const QByteArray stored = rdb::CompressBytes(textLike(5000) + QByteArray(300, 'a'));
    std::mt19937 random(1);
    // 2000 copies, each with one bit flipped at a seeded random place: expanding must either
    // return at most two chunks of output or throw ERDBIndexError, and any other exception fails
    // the test.
    for (int i = 0; i < 2000; ++i) {
        QByteArray damaged = stored;
        const auto at = qsizetype(random() % quint32(damaged.size()));
        damaged[at] = static_cast<char>(damaged.at(at) ^ (1 << (random() % 8)));
        try {
            const QByteArray out = rdb::ExpandBytes(damaged);
            EXPECT_LE(out.size(), 32768 * 2);
        } catch (const ERDBIndexError &) {
        }
    }
}
