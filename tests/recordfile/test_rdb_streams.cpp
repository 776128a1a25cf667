/*
 * Checks the buffered file streams and the work folder they are written in. AllocBuffer's size
 * limits come first. Keys and integers written by a TTempBFStream are read back through a small
 * TBFStream buffer. Commit decides whether the target's old bytes are replaced, and short or
 * missing files are reported. RDBWorkFolder gives unique names and removes itself when destroyed.
 */
#include "recordfile/RDBStreams.h"

#include "recordfile/RDBU.h"
#include "recordfile/RDBWorkFiles.h"
#include "tests/recordfile/test_rdb_helpers.h"

#include <QFileInfo>

using namespace rdbtest;

namespace {

class StreamTest : public RDBTest
{
};

TEST_F(StreamTest, BuffersAreKeptBetweenTheirBounds)
{
    // A request below the floor is raised to 1024 bytes and one above the ceiling is cut to
    // 524288; 5000 lies between and is kept as asked.
    EXPECT_EQ(AllocBuffer(1).size(), 1024u);
    EXPECT_EQ(AllocBuffer(5000).size(), 5000u);
    EXPECT_EQ(AllocBuffer(10000000).size(), 524288u);
}

TEST_F(StreamTest, KeysAndIntegersReadBackAcrossManyBufferRefills)
{
    RDBWorkFolder folder;
    const QString target = folder.MakeTempName(QStringLiteral("RIX"));
    {
        TTempBFStream out(target, folder);
        for (int i = 0; i < 3000; ++i) {
            out.WriteString(QByteArray("key-") + QByteArray::number(i));
            out.WriteInteger(i * 7 - 1000);
        }
        // A 300-byte key is written last and reads back as 255 bytes, so a longer key is cut to
        // that length.
        out.WriteString(QByteArray(300, 'L'));
        out.Commit();
    }
    // A 1024-byte buffer offers 1023 bytes of capacity, so the 3000 key and integer pairs force
    // the reads across many refills.
    TBFStream in(target, 1024, QIODevice::ReadOnly);
    EXPECT_EQ(in.Capacity(), 1023);
    for (int i = 0; i < 3000; ++i) {
        QByteArray key;
        qint32 value = 0;
        ASSERT_TRUE(in.ReadString(key));
        ASSERT_TRUE(in.ReadInteger(value));
        ASSERT_EQ(key, QByteArray("key-") + QByteArray::number(i));
        ASSERT_EQ(value, i * 7 - 1000);
    }
    QByteArray key;
    ASSERT_TRUE(in.ReadString(key));
    EXPECT_EQ(key, QByteArray(255, 'L'));
    qint32 value = 0;
    // Only the cut key follows the last pair, so asking for an integer fails, and after that the
    // file is exhausted.
    EXPECT_FALSE(in.ReadInteger(value));
    EXPECT_FALSE(in.ReadString(key));
}

// Named or hidden, a target takes the new bytes only on Commit(), atomically: a reader that has it open
// keeps the old bytes, as after a rename. The temporary file never outlives the stream.
TEST_F(StreamTest, ATemporaryStreamReplacesItsTargetOnlyWhenCommitted)
{
    struct Row
    {
        const char *name;
        bool hidden;
        bool commit;
    };
    const Row rows[] = {
        {"named, given up", false, false},
        {"named, committed", false, true},
        {"hidden, given up", true, false},
        {"hidden, committed", true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RDBWorkFolder folder;
        const QString prefix = QStringLiteral("RIX");
        const QString target = row.hidden ? folder.MakeHiddenFile(prefix) : folder.MakeTempName(prefix);
        ASSERT_FALSE(target.isEmpty());
        EXPECT_EQ(folder.IsHidden(target), row.hidden);
        writeAll(target, "before");
        QFile reader(target);
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
        {
            TTempBFStream out(target, folder);
            out.WriteString("after");
            if (row.commit)
                out.Commit();
        }
        // A committed target holds the six bytes of "after" with its terminating NUL; one given up
        // keeps its earlier text.
        EXPECT_EQ(readAll(target), row.commit ? QByteArray("after", 6) : QByteArray("before"));
        EXPECT_EQ(reader.readAll(), QByteArray("before"));
        // A named target is the folder's only file afterwards and a hidden one leaves none listed;
        // either way no temporary is left.
        EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden).size(), row.hidden ? 0 : 1);
    }
}

TEST_F(StreamTest, AFileThatEndsMidKeyReadsAsExhausted)
{
    const QString name = path(QStringLiteral("cut"));
    // The first key ends at its NUL, but the bytes after it have none, so the second read finds no
    // complete key and reports the end.
    writeAll(name, QByteArray("whole\0par", 9));
    TBFStream in(name, -1, QIODevice::ReadOnly);
    QByteArray key;
    ASSERT_TRUE(in.ReadString(key));
    EXPECT_EQ(key, QByteArray("whole"));
    EXPECT_FALSE(in.ReadString(key));
}

TEST_F(StreamTest, AStreamOnAMissingFileNamesItAndTheReason)
{
    const QString name = path(QStringLiteral("absent"));
    try {
        TBFStream in(name, -1, QIODevice::ReadOnly);
        FAIL() << "opened a missing file";
    } catch (const ERDBFileError &error) {
        EXPECT_TRUE(error.Message().contains(name)) << error.what();
    }
}

TEST_F(StreamTest, TheWorkFolderMakesUniqueNamesAndGoesAway)
{
    QString path;
    {
        RDBWorkFolder folder;
        ASSERT_TRUE(folder.IsValid());
        path = folder.Path();
        const QString a = folder.MakeTempName(QStringLiteral("RDBX"));
        const QString b = folder.MakeTempName(QStringLiteral("RDB"));
        EXPECT_NE(a, b);
        // The four-letter prefix is cut to its first three letters.
        EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QStringLiteral("RDB")));
        EXPECT_FALSE(QFileInfo(a).fileName().startsWith(QStringLiteral("RDBX")));
        EXPECT_TRUE(QFileInfo::exists(a));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
