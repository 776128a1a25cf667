/*
 * Tests the container layer end to end. buildParts lays out a data part and an encoded index part
 * the way a database writes them, and WriteContainerBytes or WriteContainer wraps them with an
 * optional password. ReadContainerBytes or ReadContainer splits them back into copies of both
 * parts plus a TContainerInfo holding the decoded entries, the case switch and whether a password
 * was used. The password tests work through the held TPassword and the handler that is asked for
 * one, and the keystream tests rebuild the expected bytes with seedOf and step. readOutcome turns
 * any read into an error class name and message, which the corruption tests compare with the
 * damage they made.
 */
#include "recordfile/RDBContainer.h"

#include "recordfile/RDBCompress.h"
#include "recordfile/RDBFormat.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

// Passed as the file name to every read, write and growth check, and quoted by the expected error
// messages below.
const QString kName = QStringLiteral("/data/setting.set");

// Admin items form their own run at the front of the index and get kFlagAdmin; compressed items
// are stored as CompressBytes output and get kFlagCompressed.
struct Item
{
    QByteArray key;
    QByteArray bytes;
    bool admin = false;
    bool compressed = false;
};

// The two parts of a container holding items, laid out as a database writes them: data appended in
// the given order, entries admin first, each run in descending key order.
struct Parts
{
    QByteArray data;
    QByteArray index;
    // The entries the index part encodes, in its order, so they can be compared directly with what
    // a read decodes.
    std::vector<rdb::TIndexEntry> entries;
};

// Positions are the running size of the data part, so items lie back to back in input order while
// only the entries are sorted afterwards. For sampleItems the entry order is RF.0002, RF.0001,
// Zulu, empty, default, alpha: the admin run first, each run descending with case ignored.
// caseSensitive applies to the item run only, since admin keys are always compared without case.
Parts buildParts(const std::vector<Item> &items, bool caseSensitive = false)
{
    Parts parts;
    for (const Item &item : items) {
        const QByteArray stored = item.compressed ? rdb::CompressBytes(item.bytes) : item.bytes;
        // StoredSize is the size after compression, not of the original bytes, so reading an item
        // cuts exactly the stored range.
        TIndex index{qint32(parts.data.size()), qint32(stored.size()),
                     (item.admin ? kFlagAdmin : 0) | (item.compressed ? kFlagCompressed : 0)};
        parts.data += stored;
        parts.entries.push_back({item.key, index});
    }
    // Admin entries sort ahead of items; within a run a positive comparison puts a first, which
    // gives descending order.
    std::stable_sort(parts.entries.begin(), parts.entries.end(),
                     [caseSensitive](const rdb::TIndexEntry &a, const rdb::TIndexEntry &b) {
                         if (a.Index.IsAdmin() != b.Index.IsAdmin())
                             return a.Index.IsAdmin();
                         return rdb::CompareKeys(a.Key, b.Key, a.Index.IsAdmin() ? false : caseSensitive) > 0;
                     });
    parts.index = rdb::EncodeIndexPart(parts.entries);
    return parts;
}

// Covers a long repeated text, 3000 equal bytes, a key starting in upper case, an empty item and
// two admin items that are never compressed, one ending in a zero byte, so round trips see text,
// binary and empty content.
std::vector<Item> sampleItems(bool compressed)
{
    std::vector<Item> items;
    items.push_back({"default", QByteArray("search profile: default\r\n").repeated(40), false, compressed});
    items.push_back({"alpha", QByteArray(3000, 'a'), false, compressed});
    items.push_back({"Zulu", QByteArray("z"), false, compressed});
    items.push_back({"empty", QByteArray(), false, compressed});
    items.push_back({"RF.0001", QByteArray("layout\0", 7), true, false});
    items.push_back({"RF.0002", QByteArray("more layout", 11), true, false});
    return items;
}

// SHA-1 digest of 20 bytes, used to derive the expected password key and verifier.
QByteArray sha1(const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1); }

// Folds the key into the keystream seed by XORing its five little-endian 32-bit words. The key
// must hold at least 20 bytes, as a PasswordKey result does (40 hex digits in
// PasswordVerifierTest).
quint32 seedOf(const QByteArray &key)
{
    quint32 seed = 0;
    for (int i = 0; i < 20; i += 4)
        seed ^= rdb::format::readLE32u(key.constData() + i);
    return seed;
}

// One linear congruential step, wrapping modulo 2^32 through unsigned overflow; the keystream runs
// step(seed), step(step(seed)) and so on.
quint32 step(quint32 seed) { return seed * 1664525u + 1013904223u; }

// The error class name and message a read of bytes gives, or "ok".
std::pair<QString, QString> readOutcome(const QByteArray &container, TPassword password = TPassword())
{
    // Both part pointers are null, so nothing is copied out. No handler is given, so a protected
    // container can only be read with the right password passed in. Catch clauses are tried in
    // order, so ERDBError is reported only when neither narrower class matched.
    try {
        rdb::ReadContainerBytes(container, nullptr, nullptr, password, nullptr, kName);
        return {QStringLiteral("ok"), QString()};
    } catch (const ERDBIndexError &e) {
        return {QStringLiteral("ERDBIndexError"), e.Message()};
    } catch (const ERDBFileError &e) {
        return {QStringLiteral("ERDBFileError"), e.Message()};
    } catch (const ERDBError &e) {
        return {QStringLiteral("ERDBError"), e.Message()};
    }
}

} // namespace

// The empty container is fixed byte for byte, and reading one back gives no entries, an empty data
// part and an index part of 5 bytes.
TEST(ContainerFormatTest, TheEmptyContainerIsTwentyOneKnownBytes)
{
    // toHex with a separator makes a mismatch show which byte differs.
    EXPECT_EQ(rdb::EmptyContainerBytes().toHex(' '),
              QByteArray("52 44 42 00 00 00 00 00 52 49 58 00 05 00 00 00 00 00 00 00 00"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profiles.RDB"));
    rdb::CreateEmptyFile(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), rdb::EmptyContainerBytes());
    EXPECT_THROW(rdb::CreateEmptyFile(path), ERDBFileError); // never replaces a file

    TPassword none;
    // Besides returning the info, ReadContainer writes the two parts to the given working file
    // paths.
    const rdb::TContainerInfo info =
        rdb::ReadContainer(path, dir.filePath(QStringLiteral("RDB1.tmp")),
                           dir.filePath(QStringLiteral("RIX1.tmp")), none, nullptr);
    EXPECT_TRUE(info.Entries.empty());
    EXPECT_EQ(info.DataLength, 0);
    EXPECT_EQ(info.IndexLength, 5);
}

// Each row writes the sample items and reads them back; the last row combines compression with a
// 255-byte password.
TEST(ContainerFormatTest, ContainersRoundTripWithAndWithoutCompressionAndPassword)
{
    struct Row
    {
        const char *name;
        bool compressed;
        QByteArray password;
    };
    const Row rows[] = {
        {"plain", false, ""},
        {"compressed", true, ""},
        {"with password", false, "s3cret"},
        {"compressed with password", true, QByteArray(255, 'p')},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Item> items = sampleItems(row.compressed);
        const Parts parts = buildParts(items);
        const QByteArray container = rdb::WriteContainerBytes(parts.data, parts.index, row.password, kName);
        // Bytes 4 to 7 hold the password tag only when a password is set; unprotected, the data
        // length sits there, as the padding test shows.
        EXPECT_EQ(container.mid(4, 4) == QByteArray("RPW\0", 4), !row.password.isEmpty());
        if (!row.password.isEmpty()) {
            // The first 20 bytes of the first item must not appear, which for the uncompressed row
            // shows the password transforms the data part.
            EXPECT_EQ(container.indexOf(items[0].bytes.left(20)), -1); // not readable as it is
        }

        // held starts empty, so a protected container must call the handler exactly once, and the
        // answer the handler writes stays in held afterwards.
        int asked = 0;
        TPassword held;
        QByteArray data;
        QByteArray index;
        const rdb::TContainerInfo info = rdb::ReadContainerBytes(
            container, &data, &index, held,
            [&](TPassword &password) {
                ++asked;
                password = row.password;
            },
            kName);
        EXPECT_EQ(asked, row.password.isEmpty() ? 0 : 1);
        EXPECT_EQ(held, row.password);
        EXPECT_EQ(info.PasswordProtected, !row.password.isEmpty());
        EXPECT_EQ(data, parts.data);
        EXPECT_EQ(index, parts.index);
        // The decoded entries must equal the written ones in the same order.
        EXPECT_EQ(info.Entries, parts.entries);
        EXPECT_FALSE(info.CaseSensitive);
        // Each item is found by key, its stored range is cut from the data part by Position and
        // StoredSize, and it is expanded when flagged compressed; this must give back the original
        // bytes.
        for (const Item &item : items) {
            const auto found = std::find_if(info.Entries.begin(), info.Entries.end(),
                                            [&](const rdb::TIndexEntry &e) { return e.Key == item.key; });
            ASSERT_NE(found, info.Entries.end());
            const QByteArray stored = data.mid(found->Index.Position, found->Index.StoredSize);
            EXPECT_EQ(found->Index.IsCompressed() ? rdb::ExpandBytes(stored) : stored, item.bytes);
        }
    }
}

// Both parts go to working files, WriteContainer joins them into a protected container, and
// ReadContainer splits it into two fresh working files whose contents must equal the parts. held
// is preset to the password, so no handler is needed.
TEST(ContainerFormatTest, FilesRoundTripThroughTheWorkingFiles)
{
    QTemporaryDir dir;
    const Parts parts = buildParts(sampleItems(true));
    const QString data = dir.filePath(QStringLiteral("RDB2.tmp"));
    const QString index = dir.filePath(QStringLiteral("RIX2.tmp"));
    const QString container = dir.filePath(QStringLiteral("RDD2.tmp"));
    for (const auto &[path, bytes] : {std::pair{data, parts.data}, std::pair{index, parts.index}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    rdb::WriteContainer(data, index, container, "pw", kName);
    TPassword held = "pw";
    const QString data2 = dir.filePath(QStringLiteral("RDB3.tmp"));
    const QString index2 = dir.filePath(QStringLiteral("RIX3.tmp"));
    const rdb::TContainerInfo info = rdb::ReadContainer(container, data2, index2, held, nullptr);
    EXPECT_EQ(info.Entries, parts.entries);
    QFile dataFile(data2);
    ASSERT_TRUE(dataFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(dataFile.readAll(), parts.data);
    QFile indexFile(index2);
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(indexFile.readAll(), parts.index);

    // A missing container path gives ERDBFileError.
    held.clear();
    EXPECT_THROW(
        rdb::ReadContainer(dir.filePath(QStringLiteral("missing.rdb")), data2, index2, held, nullptr),
        ERDBFileError);
}

// Four ways of lacking the right password: a wrong one already held, a wrong or empty answer from
// the handler, and no handler with nothing held. Each must throw ERDBInvalidPW with the same
// message.
TEST(ContainerFormatTest, WrongOrMissingPasswordsAreRefused)
{
    const Parts parts = buildParts(sampleItems(false));
    const QByteArray container = rdb::WriteContainerBytes(parts.data, parts.index, "right", kName);
    struct Row
    {
        const char *name;
        QByteArray held;
        QByteArray answer;
        bool handler;
    };
    const Row rows[] = {
        {"wrong held password", "wrong", "", false},
        {"wrong answer", "", "wrong", true},
        {"empty answer", "", "", true},
        {"no handler", "", "", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TPassword held = row.held;
        rdb::TPasswordHandler handler;
        if (row.handler)
            handler = [&](TPassword &password) { password = row.answer; };
        try {
            rdb::ReadContainerBytes(container, nullptr, nullptr, held, handler, kName);
            ADD_FAILURE() << "no error";
        } catch (const ERDBInvalidPW &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("The password you have provided is invalid"));
        }
        // The expected value is the held password, or the handler's answer when nothing was held;
        // for the no-handler row both are empty.
        EXPECT_EQ(held, row.held.isEmpty() ? row.answer : row.held); // a failed password stays held
    }
}

// A held password must neither be checked nor bring about a handler call when the container
// carries no password tag.
TEST(ContainerFormatTest, AnUnprotectedContainerIgnoresAHeldPassword)
{
    const Parts parts = buildParts(sampleItems(false));
    const QByteArray container = rdb::WriteContainerBytes(parts.data, parts.index, TPassword(), kName);
    TPassword held = "something";
    QByteArray data;
    const rdb::TContainerInfo info = rdb::ReadContainerBytes(
        container, &data, nullptr, held, [](TPassword &) { ADD_FAILURE() << "asked"; }, kName);
    EXPECT_EQ(data, parts.data);
    EXPECT_FALSE(info.PasswordProtected);
}

// PasswordKey is the SHA-1 of the password, matching the standard test digest of abc, and the
// verifier is the SHA-1 of that key cut before its first zero byte.
TEST(PasswordVerifierTest, VerifierIsTheDigestOfTheKeyBeforeItsFirstZeroByte)
{
    EXPECT_EQ(rdb::PasswordKey("abc").toHex(), QByteArray("a9d6c8324dd7c13bf798e82164c14c0bfe27f39f"));
    EXPECT_EQ(rdb::PasswordVerifier("abc"), sha1(sha1("abc")));

    QByteArray zeroFirst;
    QByteArray zeroInside;
    // Searches pw0, pw1 and so on for two passwords. In the first, the key starts with a zero
    // byte, so the verifier is the SHA-1 of nothing. In the second, the key's first zero comes
    // later. Each key byte is zero with a chance of 1 in 256, so 100000 candidates are ample.
    for (int i = 0; i < 100000 && (zeroFirst.isEmpty() || zeroInside.isEmpty()); ++i) {
        const QByteArray candidate = "pw" + QByteArray::number(i);
        const QByteArray k = sha1(candidate);
        // The else keeps a key with a leading zero out of the second case; indexOf > 0 means the
        // first zero lies past byte 0.
        if (k.at(0) == 0 && zeroFirst.isEmpty())
            zeroFirst = candidate;
        else if (k.indexOf('\0') > 0 && zeroInside.isEmpty())
            zeroInside = candidate;
    }
    ASSERT_FALSE(zeroFirst.isEmpty());
    EXPECT_EQ(rdb::PasswordVerifier(zeroFirst), sha1(QByteArray()));
    const QByteArray k = sha1(zeroInside);
    EXPECT_EQ(rdb::PasswordVerifier(zeroInside), sha1(k.left(k.indexOf('\0'))));

    // Such a password still protects and opens a container.
    const Parts parts = buildParts(sampleItems(true));
    const QByteArray container = rdb::WriteContainerBytes(parts.data, parts.index, zeroFirst, kName);
    // The verifier occupies bytes 8 to 27, right after the password tag.
    EXPECT_EQ(container.mid(8, 20), sha1(QByteArray()));
    TPassword held = zeroFirst;
    QByteArray data;
    rdb::ReadContainerBytes(container, &data, nullptr, held, nullptr, kName);
    EXPECT_EQ(data, parts.data);
}

// From the rows: parts up to 1024 bytes get 1024-byte chunks, lengths between 1024 and 524288 are
// one chunk of their own length (5000 gives 5000), and longer parts are cut into chunks of 524288
// (3000000 gives 524288).
TEST(KeystreamTest, ChunksFollowThePartLength)
{
    const std::pair<qint64, qint64> rows[] = {{0, 1024},        {6, 1024},        {1023, 1024},
                                              {1024, 1024},     {5000, 5000},     {524288, 524288},
                                              {524289, 524288}, {3000000, 524288}};
    for (const auto &[length, chunk] : rows) {
        SCOPED_TRACE(length);
        EXPECT_EQ(rdb::ChunkLength(length), chunk);
    }
}

// ApplyKeystream XORs the buffer with the keystream. On six zero bytes, the first four take the
// first step as a little-endian word, and each remaining byte takes the low byte of one further
// step. A second application restores the zeros.
TEST(KeystreamTest, ASixByteChunkTakesOneWordAndTwoByteSteps)
{
    const QByteArray key = rdb::PasswordKey("key");
    QByteArray chunk(6, '\0');
    rdb::ApplyKeystream(chunk.data(), chunk.size(), key);
    const quint32 s1 = step(seedOf(key));
    const quint32 s2 = step(s1);
    const quint32 s3 = step(s2);
    EXPECT_EQ(rdb::format::readLE32u(chunk.constData()), s1);
    EXPECT_EQ(quint8(chunk.at(4)), s2 & 0xFF);
    EXPECT_EQ(quint8(chunk.at(5)), s3 & 0xFF);
    rdb::ApplyKeystream(chunk.data(), chunk.size(), key);
    EXPECT_EQ(chunk, QByteArray(6, '\0'));
}

// ApplyKeystreamToPart restarts the keystream at every multiple of 524288, so each chunk start
// carries the first keystream value again.
TEST(KeystreamTest, PartsRestartTheKeystreamAtEachChunk)
{
    const QByteArray key = rdb::PasswordKey("key");
    const quint32 first = step(seedOf(key));
    struct Row
    {
        const char *name;
        qsizetype length;
        std::vector<qsizetype> chunkStarts;
    };
    const Row rows[] = {
        {"below 1024 is one chunk", 1000, {0}},
        {"exactly 524288 is one chunk and an empty one", 524288, {0}},
        {"524289 is a full chunk and one byte", 524289, {0, 524288}},
        {"two full chunks and a rest", 2 * 524288 + 10, {0, 524288, 2 * 524288}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray part(row.length, '\0');
        rdb::ApplyKeystreamToPart(part, key);
        for (const qsizetype start : row.chunkStarts) {
            // A chunk with fewer than 4 bytes starts with a single byte, which takes the low byte
            // of the first step, as the tail bytes in the six-byte test do; 524289 leaves one such
            // byte at 524288.
            if (row.length - start >= 4)
                EXPECT_EQ(rdb::format::readLE32u(part.constData() + start), first) << start;
            else
                EXPECT_EQ(quint8(part.at(start)), first & 0xFF) << start;
        }
        // Nowhere else does the keystream start again.
        qsizetype restarts = 0;
        // Counts aligned words equal to the first keystream word; more of them than chunk starts
        // would mean the keystream restarts somewhere else.
        for (qsizetype at = 0; at + 4 <= row.length; at += 4)
            restarts += rdb::format::readLE32u(part.constData() + at) == first;
        EXPECT_LE(restarts, qsizetype(row.chunkStarts.size()));
        // The first chunk, at most 524288 bytes, must equal one ApplyKeystream call over the same
        // span.
        QByteArray whole(qMin<qsizetype>(row.length, 524288), '\0');
        rdb::ApplyKeystream(whole.data(), whole.size(), key);
        EXPECT_EQ(part.left(whole.size()), whole);
    }
}

// In a protected container the data part starts at byte 32, after the file tag, the password tag,
// the 20-byte verifier and the 4-byte length. The stored part must therefore equal the plain part
// run through ApplyKeystreamToPart.
TEST(KeystreamTest, LargeProtectedPartsAreCopiedInWholeChunksAndARemainder)
{
    const QByteArray key = rdb::PasswordKey("pw");
    for (const qsizetype length : {qsizetype(524288), qsizetype(524289), qsizetype(2 * 524288 + 1000)}) {
        SCOPED_TRACE(length);
        Parts parts;
        parts.data = QByteArray(length, '\0');
        parts.entries = {{"item", TIndex{0, qint32(length), 0}}};
        parts.index = rdb::EncodeIndexPart(parts.entries);
        const QByteArray container = rdb::WriteContainerBytes(parts.data, parts.index, "pw", kName);
        QByteArray expected = parts.data;
        rdb::ApplyKeystreamToPart(expected, key);
        EXPECT_TRUE(container.mid(32, length) == expected);
        // The last chunk starts the keystream afresh.
        const qsizetype lastStart = length - length % 524288 == length ? length - 524288 : length - length % 524288;
        EXPECT_EQ(quint8(container.at(32 + lastStart)), step(seedOf(key)) & 0xFF);
        TPassword held = "pw";
        QByteArray data;
        rdb::ReadContainerBytes(container, &data, nullptr, held, nullptr, kName);
        EXPECT_TRUE(data == parts.data);
    }
}

// Unprotected, the data length sits at bytes 4 to 7, where a protected container has its tag. A
// data part whose length reads like the tag is therefore written one byte longer, and the reader
// returns the padded part with the entries unchanged.
TEST(ContainerFormatTest, ADataPartThatLooksLikeThePasswordTagIsPadded)
{
    Parts parts;
    parts.data = QByteArray(rdb::format::kPasswordTagAsLength, 'd');
    parts.entries = {{"item", TIndex{0, rdb::format::kPasswordTagAsLength, 0}}};
    parts.index = rdb::EncodeIndexPart(parts.entries);
    const QByteArray container = rdb::WriteContainerBytes(parts.data, parts.index, TPassword(), kName);
    EXPECT_EQ(rdb::format::readLE32(container.constData() + 4), rdb::format::kPasswordTagAsLength + 1);
    TPassword held;
    QByteArray data;
    const rdb::TContainerInfo info = rdb::ReadContainerBytes(container, &data, nullptr, held, nullptr, kName);
    EXPECT_FALSE(info.PasswordProtected);
    EXPECT_EQ(data.size(), parts.data.size() + 1);
    EXPECT_EQ(info.Entries, parts.entries);

    // Protected, the length follows the verifier and needs no padding.
    const QByteArray protectedContainer = rdb::WriteContainerBytes(parts.data, parts.index, "pw", kName);
    EXPECT_EQ(rdb::format::readLE32(protectedContainer.constData() + 28), rdb::format::kPasswordTagAsLength);
}

// Growth is allowed while the current length plus the growth stays within kMaxPartLength; one byte
// past it throws ERDBFileError naming the file.
TEST(ContainerFormatTest, PartsCannotGrowPastThirtyTwoBitOffsets)
{
    EXPECT_NO_THROW(rdb::CheckPartGrowth(rdb::format::kMaxPartLength - 10, 10, kName));
    try {
        rdb::CheckPartGrowth(rdb::format::kMaxPartLength - 10, 11, kName);
        ADD_FAILURE() << "no error";
    } catch (const ERDBFileError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to extend the file /data/setting.set"));
    }
}

// The admin item RDBCaseSensitive decides the collation of the item run. With the byte 1, the
// reader reports CaseSensitive and accepts abc and Abc as two keys in case-sensitive order, giving
// 4 entries.
TEST(ContainerFormatTest, TheCaseSwitchDecidesTheItemOrder)
{
    std::vector<Item> items = {
        {"abc", "1"}, {"Abc", "2"}, {"b", "3"}, {"RDBCaseSensitive", QByteArray(1, '\1'), true}};
    const Parts caseSensitive = buildParts(items, true);
    TPassword held;
    const rdb::TContainerInfo info = rdb::ReadContainerBytes(
        rdb::WriteContainerBytes(caseSensitive.data, caseSensitive.index, held, kName), nullptr, nullptr,
        held, nullptr, kName);
    EXPECT_TRUE(info.CaseSensitive);
    EXPECT_EQ(info.Entries.size(), 4u);

    // Without the switch, the two case variants are one key twice.
    items.back().bytes = QByteArray(1, '\2');
    // The order is still built case-sensitively, but with the byte 2 the reader compares items
    // without case, finds abc and Abc equal and refuses the index.
    const Parts folded = buildParts(items, true);
    EXPECT_EQ(readOutcome(rdb::WriteContainerBytes(folded.data, folded.index, held, kName)).first,
              QStringLiteral("ERDBIndexError"));
}

// Each row damages one field of a valid unprotected container. The offsets follow its layout: the
// file tag and data length, the data part from byte 8, then an index tag and index length. The
// index part starts with its 4-byte entry count, and each entry is a zero-terminated key followed
// by 12 bytes of position, stored size and flags.
TEST(CorruptContainerTest, DamagedContainersGiveTheNamedError)
{
    const Parts parts = buildParts(sampleItems(true));
    const QByteArray good = rdb::WriteContainerBytes(parts.data, parts.index, TPassword(), kName);
    ASSERT_EQ(readOutcome(good).first, QStringLiteral("ok"));
    const qsizetype indexTag = 8 + parts.data.size();
    const qsizetype indexStart = indexTag + 8;
    const qsizetype firstEntry = indexStart + 4;
    const qsizetype firstKeyEnd = good.indexOf('\0', firstEntry);
    // Takes the bytes by value and returns the changed copy, so good stays intact for the other
    // rows.
    const auto setLE32 = [](QByteArray bytes, qsizetype at, qint32 value) {
        QByteArray le;
        rdb::format::putLE32(le, value);
        bytes.replace(at, 4, le);
        return bytes;
    };
    // Entries in file order: RF.0002, RF.0001 (admin), then Zulu, empty, default, alpha.
    const auto entryOffset = [&](int n) {
        // Skips n entries, each made of its key, the terminating zero and 12 bytes.
        qsizetype at = firstEntry;
        for (int i = 0; i < n; ++i)
            at = good.indexOf('\0', at) + 1 + 12;
        return at;
    };
    // Replaces the span of entries a and a+1 with the same two entries in swapped order, so only
    // their order changes. Row 0 swaps the two admin entries, row 1 puts Zulu before RF.0001, and
    // row 3 swaps empty and default.
    const auto swapEntries = [&](int a) {
        const qsizetype first = entryOffset(a);
        const qsizetype second = entryOffset(a + 1);
        const qsizetype end = entryOffset(a + 2);
        QByteArray bytes = good;
        bytes.replace(first, end - first, good.mid(second, end - second) + good.mid(first, second - first));
        return bytes;
    };
    // The first key and its zero are replaced by 300 non-zero bytes, so no terminator appears
    // within the 256 bytes a key may take.
    QByteArray unterminated = good;
    unterminated.replace(firstEntry, firstKeyEnd - firstEntry + 1, QByteArray(300, 'k'));

    struct Row
    {
        const char *name;
        QByteArray bytes;
        const char *error;
    };
    // Damage to the framing gives a file error and damage inside the index part an index error,
    // yet every row must give the same message.
    const Row rows[] = {
        {"empty file", QByteArray(), "ERDBFileError"},
        {"flipped file tag", QByteArray(good).replace(0, 1, "X"), "ERDBFileError"},
        {"cut inside the data part", good.left(indexTag - 3), "ERDBFileError"},
        {"flipped index tag", QByteArray(good).replace(indexTag + 1, 1, "X"), "ERDBFileError"},
        {"data length beyond the file", setLE32(good, 4, qint32(good.size())), "ERDBFileError"},
        {"negative data length", setLE32(good, 4, -5), "ERDBFileError"},
        {"negative index length", setLE32(good, indexTag + 4, -1), "ERDBFileError"},
        {"cut inside the index part", good.left(good.size() - 5), "ERDBIndexError"},
        {"index part without its count", good.left(indexStart + 2), "ERDBIndexError"},
        {"entry count too large", setLE32(good, indexStart, 7), "ERDBIndexError"},
        {"entry count huge", setLE32(good, indexStart, 0x7FFFFFFF), "ERDBIndexError"},
        {"negative entry count", setLE32(good, indexStart, -1), "ERDBIndexError"},
        {"key not terminated within 256 bytes", unterminated, "ERDBIndexError"},
        {"negative position", setLE32(good, firstKeyEnd + 1, -1), "ERDBIndexError"},
        {"position past the data part", setLE32(good, firstKeyEnd + 1, qint32(parts.data.size())),
         "ERDBIndexError"},
        {"stored size past the data part", setLE32(good, firstKeyEnd + 5, 0x7FFFFFF0), "ERDBIndexError"},
        {"negative stored size", setLE32(good, firstKeyEnd + 5, -2), "ERDBIndexError"},
        {"admin entries out of order", swapEntries(0), "ERDBIndexError"},
        {"item entries out of order", swapEntries(3), "ERDBIndexError"},
        {"admin entry among the items", swapEntries(1), "ERDBIndexError"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto [error, message] = readOutcome(row.bytes);
        EXPECT_EQ(error, QString::fromLatin1(row.error));
        EXPECT_EQ(message, QStringLiteral("The file /data/setting.set is not a valid RDB file"));
    }
}

// b and B are one key when case is ignored, so the index is refused; without B, the same data
// reads without error.
TEST(CorruptContainerTest, DuplicateItemKeysAreNotValid)
{
    std::vector<rdb::TIndexEntry> entries = {
        {"b", TIndex{0, 1, 0}}, {"B", TIndex{1, 1, 0}}, {"a", TIndex{0, 2, 0}}};
    TPassword none;
    const QByteArray container = rdb::WriteContainerBytes("xy", rdb::EncodeIndexPart(entries), none, kName);
    EXPECT_EQ(readOutcome(container).first, QStringLiteral("ERDBIndexError"));
    entries.erase(entries.begin() + 1);
    EXPECT_EQ(readOutcome(rdb::WriteContainerBytes("xy", rdb::EncodeIndexPart(entries), none, kName)).first,
              QStringLiteral("ok"));
}

// Reads every seventh prefix of the container, and 3000 copies with one flipped bit, with and
// without a password. Prefixes must end in one of the three named errors. Flips may also succeed;
// the read only has to return, since an exception that readOutcome does not catch would fail the
// test.
TEST(CorruptContainerTest, EveryCutAndFlipEndsInSuccessOrANamedError)
{
    const Parts parts = buildParts(sampleItems(true));
    for (const QByteArray &password : {QByteArray(), QByteArray("pw")}) {
        const QByteArray good = rdb::WriteContainerBytes(parts.data, parts.index, password, kName);
        for (qsizetype cut = 0; cut < good.size(); cut += 7) {
            const QString error = readOutcome(good.left(cut), password).first;
            EXPECT_TRUE(error == QStringLiteral("ERDBFileError") ||
                        error == QStringLiteral("ERDBIndexError") || error == QStringLiteral("ERDBError"))
                << cut;
        }
        // A fixed seed keeps the flipped positions the same on every run.
        std::mt19937 random(5);
        for (int i = 0; i < 3000; ++i) {
            QByteArray damaged = good;
            const auto at = qsizetype(random() % quint32(damaged.size()));
            damaged[at] = static_cast<char>(damaged.at(at) ^ (1 << (random() % 8)));
            readOutcome(damaged, password); // must simply return
        }
    }
}
