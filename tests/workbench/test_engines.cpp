/*
 * Checks the engine-database layer from the bottom up. It covers the byte scrambler's recurrence
 * and its length-preserving round trip, the 37-field record lines that EngineRecord builds and
 * splits, and EngineDatabase's sorted set that ignores case. It also covers saving and loading
 * scrambled files through EngineFiles. The last test ties each shipped scrambled database in the
 * program folder to its plain-text source in the source tree, so changing one without regenerating
 * the other fails here.
 */
#include "platform/Exception.h"
#include "workbench/ByteScrambler.h"
#include "workbench/EngineDatabase.h"
#include "workbench/EngineFiles.h"
#include "workbench/EngineRecord.h"

#include "tests/support/ProgramFolder.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ByteScramblerTest, FollowsTheRecurrenceOnAKnownInput)
{
    // state 0x5A17: 'A' ^ 0x5A = 0x1B; state := ((0x5A17 + 0x1B) * 0x8E35 + 0x3A2F) mod 65536.
    std::uint32_t state = 0x5A17;
    QByteArray expected;
    // The explicit length 3 keeps the trailing NUL, so a zero byte must be encoded like any other
    // rather than end the input. The state advances from the encoded byte c, not the plain byte p,
    // and the implementation has to match that feedback.
    for (char p : QByteArray("AB\0", 3)) {
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(p) ^ (state >> 8));
        expected.append(static_cast<char>(c));
        state = ((state + c) * 0x8E35u + 0x3A2Fu) & 0xFFFFu;
    }
    EXPECT_EQ(static_cast<unsigned char>(expected[0]), 0x1B);
    EXPECT_EQ(ByteScrambler::Encode(QByteArray("AB\0", 3)), expected);
}

TEST(ByteScramblerTest, AnyBytesRoundTripWithTheSameLength)
{
    QByteArray random(4096, Qt::Uninitialized);
    for (char &c : random)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    // The inputs are empty, a lone NUL, text holding the record's '=' and '|' separators and
    // CR/LF, and 4096 random bytes. Equal sizes show that Encode adds no padding or terminator.
    for (const QByteArray &input : {QByteArray(), QByteArray(1, '\0'), QByteArray("line=a|b|\r\n"), random}) {
        const QByteArray encoded = ByteScrambler::Encode(input);
        EXPECT_EQ(encoded.size(), input.size());
        EXPECT_EQ(ByteScrambler::Decode(encoded), input);
    }
}

TEST(EngineRecordTest, BuildsAndSplitsLines)
{
    // Fields left unset in the 37-entry list become empty slots in the built line, each followed
    // by its bar.
    QStringList fields(37);
    fields[EngineRecord::Title_Name] = QStringLiteral("title");
    fields[EngineRecord::Url_Name] = QStringLiteral("url");
    fields[EngineRecord::Email_Name] = QStringLiteral("email");
    fields[EngineRecord::Method] = QStringLiteral("POST");
    EXPECT_EQ(EngineRecord::BuildLine(QStringLiteral("Sample"), fields),
              QStringLiteral("Sample=||title|url|email|||||||||||||||POST||||||||||||||||||"));

    const struct {
        const char *name;
        QString record;
        int field;
        QString value;
    } rows[] = {
        {"short record leaves the rest empty", QStringLiteral("a|b"), EngineRecord::cgi_url, QString()},
        {"field before the last bar", QStringLiteral("a|b|"), EngineRecord::cgi_url, QStringLiteral("b")},
        {"text after the 37th bar is ignored", QString(QStringLiteral("x|").repeated(37) + QStringLiteral("extra")),
         EngineRecord::Country_Name, QStringLiteral("x")},
        {"40 fields", QString(QStringLiteral("v|").repeated(40)), EngineRecord::Key16_Name, QStringLiteral("v")},
    };
    // SplitRecord always yields exactly 37 entries, padding short records and dropping anything
    // past the 37th bar. A value counts only when a bar ends it, so in "a|b" the b is lost and
    // that slot stays empty.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList values = EngineRecord::SplitRecord(row.record);
        ASSERT_EQ(values.size(), 37);
        EXPECT_EQ(values[row.field], row.value);
    }
    // IsPost compares case-sensitively.
    EXPECT_TRUE(EngineRecord::IsPost(QStringLiteral("POST")));
    EXPECT_FALSE(EngineRecord::IsPost(QStringLiteral("post")));
    // NameOf splits at the first '=' only and gives an empty name when there is none. RecordOf
    // keeps everything after that first '='.
    EXPECT_EQ(EngineRecord::NameOf(QStringLiteral("no equals sign")), QString());
    EXPECT_EQ(EngineRecord::NameOf(QStringLiteral("a=b=c")), QStringLiteral("a"));
    EXPECT_EQ(EngineRecord::RecordOf(QStringLiteral("a=b=c")), QStringLiteral("b=c"));
}

TEST(EngineDatabaseTest, KeepsASortedSetWithoutRegardToCase)
{
    EngineDatabase db;
    // Add returns a non-negative result for a kept line and -1 for a line equal to an existing one
    // but for case.
    EXPECT_GE(db.Add(QStringLiteral("beta=1|")), 0);
    EXPECT_GE(db.Add(QStringLiteral("Alpha=1|")), 0);
    EXPECT_EQ(db.Add(QStringLiteral("BETA=1|")), -1); // equal but for case: dropped
    EXPECT_GE(db.Add(QStringLiteral("beta=2|")), 0);   // same name, other fields: kept
    EXPECT_GE(db.Add(QStringLiteral("no name")), 0);
    EXPECT_GE(db.Add(QStringLiteral("a-b=1|")), 0);
    EXPECT_GE(db.Add(QStringLiteral("ab=1|")), 0); // differs only in punctuation: both kept
    EXPECT_EQ(db.Count(), 6);
    // A strict less-than between every pair of neighbours shows that the set is sorted under
    // Compare and holds no two lines it counts as equal.
    for (qsizetype i = 1; i < db.Count(); ++i)
        EXPECT_LT(db.Compare(db.Strings(i - 1), db.Strings(i)), 0);
    EXPECT_EQ(db.Values(QStringLiteral("BETA")), QStringLiteral("1|")); // the one that sorts first
    // An unknown name yields an empty string, and so does a line with no '='. Strings past the end
    // throws EListError instead of returning empty.
    EXPECT_EQ(db.Values(QStringLiteral("gamma")), QString());
    EXPECT_EQ(db.Names(db.Lines().indexOf(QStringLiteral("no name"))), QString());
    EXPECT_THROW(db.Strings(99), EListError);
}

TEST(EngineDatabaseTest, NamesAreSortedAsNamesNotAsLines)
{
    EngineDatabase db;
    // Lines sort as whole strings, so "A B=|" comes before "A=|" because a space sorts below '='.
    // AllNames keeps that line order, while SortedNames sorts the names themselves and puts "A"
    // before "A B".
    db.SetLines({QStringLiteral("b=|"), QStringLiteral("A=|"), QStringLiteral("A B=|"), QStringLiteral("A B=x|")});
    EXPECT_EQ(db.AllNames(), (QStringList{QStringLiteral("A B"), QStringLiteral("A B"), QStringLiteral("A"),
                                          QStringLiteral("b")}));
    EXPECT_EQ(db.SortedNames(), (QStringList{QStringLiteral("A"), QStringLiteral("A B"), QStringLiteral("A B"),
                                             QStringLiteral("b")}));
}

TEST(EngineDatabaseTest, ScrambledFilesRoundTripAndEmptyMeansEmpty)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.vqc"));
    EngineDatabase db;
    db.SetLines({QStringLiteral("b=|"), QStringLiteral("a=|")});
    // SetLines sorted the two lines, so the reloaded file comes back as a then b whatever order
    // was given.
    EngineFiles::SaveScrambledText(path, db.Text());
    EngineDatabase back;
    back.SetLines(EngineFiles::LoadScrambledLines(path));
    EXPECT_EQ(back.Lines(), (QStringList{QStringLiteral("a=|"), QStringLiteral("b=|")}));

    // An empty database saves as a zero-byte file and loads as no lines. A missing file throws
    // EFileError instead.
    EngineFiles::SaveScrambledText(path, EngineDatabase().Text());
    EXPECT_EQ(QFile(path).size(), 0);
    EXPECT_TRUE(EngineFiles::LoadScrambledLines(path).isEmpty());
    EXPECT_THROW(EngineFiles::LoadScrambledLines(dir.filePath(QStringLiteral("missing.vqc"))), EFileError);
}

TEST(EngineDatabaseTest, ShippedDatabasesAreTheScrambledSources)
{
    const QString shipped = ProgramFolderCopy::ShippedFolder();
    const QString sources = QStringLiteral(TALLIX_SOURCE_DIR "/workbench/tools/databases/");
    for (const char *pair : {"data", "engines"}) {
        SCOPED_TRACE(pair);
        QFile source(sources + QString::fromLatin1(pair) + QStringLiteral(".txt"));
        QFile scrambled(shipped + QStringLiteral("/data/") + QString::fromLatin1(pair) + QStringLiteral(".vqc"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        ASSERT_TRUE(scrambled.open(QIODevice::ReadOnly));
        // The shipped file must equal the encoding of its source byte for byte, so the two have to
        // be regenerated together.
        EXPECT_EQ(scrambled.readAll(), ByteScrambler::Encode(source.readAll()));
        const QStringList lines = EngineFiles::LoadScrambledLines(scrambled.fileName());
        for (const QString &line : lines) {
            EXPECT_EQ(EngineRecord::SplitRecord(EngineRecord::RecordOf(line)).size(), 37);
            // Every shipped record must split into 37 fields and contain ".invalid/".
            EXPECT_TRUE(line.contains(QStringLiteral(".invalid/"))) << line.toStdString();
        }
        // Guards against an empty database making the per-line checks pass vacuously.
        EXPECT_FALSE(lines.isEmpty());
    }
}
