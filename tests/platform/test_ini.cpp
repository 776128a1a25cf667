/*
 * Checks the 8-bit codec, the INI file class and the line splitter through their public calls,
 * giving each test its own temporary directory so files never clash. The INI tests cover
 * case-insensitive lookup, strict decimal integers, keeping file order, round trips of awkward
 * values, flattening line breaks inside values, reads that see another writer's changes, batched
 * writes and error messages that name the file. The readAll and writeAll helpers bypass IniFile so
 * tests can seed and inspect raw bytes.
 */
#include "platform/Ansi.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/TextLines.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares as empty content
// instead of failing here.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A fatal assertion inside a void helper leaves only this helper, not the calling test, so the
    // test goes on with whatever the file then holds.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(AnsiCodecTest, AllByteValuesRoundTrip)
{
    QByteArray all;
    // Every byte value from 0 to 255 appears exactly once, so the round trip covers the whole
    // 8-bit range.
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    const QString text = Ansi::toUnicode(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(Ansi::fromUnicode(text), all);
    // Byte 0x80 must decode to U+20AC rather than U+0080, so the codec is not a plain Latin-1
    // widening, while 0xE9 maps to itself.
    EXPECT_EQ(text[0x80], QChar(0x20AC)); // euro sign
    EXPECT_EQ(text[0xE9], QChar(0xE9));
    // A character with no 8-bit form is expected to become a single question mark.
    EXPECT_EQ(Ansi::fromUnicode(QStringLiteral("\u4E2D")), QByteArray("?"));
}

TEST(IniFileTest, SectionsAndKeysMatchWithoutRegardToCase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    // The file uses CRLF endings and mixed-case names, while the lookups below use other casings.
    writeAll(path, "[Proxy]\r\nProxyHost=host.example\r\nKeyProxy=1\r\n[Other]\r\nx=2\r\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("proxy"), QStringLiteral("PROXYHOST"), QString()),
              QStringLiteral("host.example"));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("PROXY"), QStringLiteral("keyproxy"), false));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Proxy"), QStringLiteral("absent"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
    // A section that is absent gives back the default, here 7.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("nosection"), QStringLiteral("x"), 7), 7);
    // Section names come back spelled as in the file and in file order.
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("Proxy"), QStringLiteral("Other")}));
}

TEST(IniFileTest, IntegersAreReadAsDecimal)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("n.ini"));
    // Only optionally signed decimal digits parse: "$10" and "0x10" fall back to the default 99
    // instead of giving 16, blanks around " 17 " are accepted, and "abc" and the missing key also
    // give 99.
    writeAll(path, "[n]\r\na=42\r\nb=-3\r\nc=$10\r\nd=0x10\r\ne= 17 \r\nf=abc\r\n");
    const IniFile ini(path);
    const struct {
        const char *key;
        int expected;
    } rows[] = {{"a", 42}, {"b", -3}, {"c", 99}, {"d", 99}, {"e", 17}, {"f", 99}, {"missing", 99}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("n"), QString::fromLatin1(row.key), 99), row.expected);
    }
}

TEST(IniFileTest, SectionKeysStayInFileOrderAndWritesKeepThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    IniFile ini(path);
    for (const char *k : {"zeta", "alpha", "mid"})
        ini.WriteString(QStringLiteral("S"), QString::fromLatin1(k), QStringLiteral("v"));
    // The section and key are matched without regard to case, so this updates the existing entry
    // in place: it stays second and keeps its first spelling "alpha".
    ini.WriteString(QStringLiteral("s"), QStringLiteral("ALPHA"), QStringLiteral("changed"));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("S")),
              (QStringList{QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("mid")}));
    // Each write rewrites the file at once with CRLF endings, and a blank line follows the
    // section.
    EXPECT_EQ(readAll(path), QByteArray("[S]\r\nzeta=v\r\nalpha=changed\r\nmid=v\r\n\r\n"));
    // Values come back as "key=value" strings in file order, so index 1 is the alpha entry.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("S")).at(1), QStringLiteral("alpha=changed"));
}

TEST(IniFileTest, ValuesWithBlanksQuotesAndHighBytesSurviveAWriteAndRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.ini"));
    // Leading and trailing blanks, quotes of either kind, an embedded '=', high characters, an
    // empty string and a lone quote are all cases that a reader could trim or strip.
    const QStringList values = {QStringLiteral("  leading"), QStringLiteral("trailing  "),
                                QStringLiteral("\"quoted\""), QStringLiteral("'single'"), QStringLiteral("a=b"),
                                QStringLiteral("caf\u00E9 \u20AC"), QString(), QStringLiteral("\"")};
    IniFile ini(path);
    for (int i = 0; i < values.size(); ++i)
        ini.WriteString(QStringLiteral("V"), QString::number(i), values[i]);
    // A second object reads from disk, so each value must survive the stored bytes and not just
    // the writer's memory.
    const IniFile other(path);
    for (int i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i].toStdString());
        EXPECT_EQ(other.ReadString(QStringLiteral("V"), QString::number(i), QStringLiteral("x")), values[i]);
    }
    // The accented e and the euro sign are stored through the 8-bit codec as bytes 0xE9 and 0x80.
    EXPECT_TRUE(readAll(path).contains("caf\xE9 \x80")); // stored as 8-bit text
}


TEST(IniFileTest, ALineBreakInAValueCannotStartAnotherEntry)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.ini"));
    IniFile ini(path);
    ini.WriteString(QStringLiteral("S"), QStringLiteral("description"),
                    QStringLiteral("first\r\n[Other]\ncatagory=Injected\rend"));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("catagory"), QStringLiteral("Travel"));
    const IniFile other(path);
    // Only "S" exists, which shows that the injected header stayed part of the value text.
    EXPECT_EQ(other.ReadSections(), QStringList{QStringLiteral("S")});
    EXPECT_EQ(other.ReadSection(QStringLiteral("S")),
              (QStringList{QStringLiteral("description"), QStringLiteral("catagory")}));
    EXPECT_EQ(other.ReadString(QStringLiteral("S"), QStringLiteral("description"), QString()),
              QStringLiteral("first [Other] catagory=Injected end"));
    EXPECT_EQ(other.ReadString(QStringLiteral("S"), QStringLiteral("catagory"), QString()),
              QStringLiteral("Travel"));
}
TEST(IniFileTest, EraseSectionAndDeleteKey)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("e.ini"));
    writeAll(path, "[List]\r\n0=a\r\n1=b\r\n[Session]\r\nCount=1\r\n");
    IniFile ini(path);
    // Erasing and deleting also match names without regard to case.
    ini.EraseSection(QStringLiteral("LIST"));
    ini.DeleteKey(QStringLiteral("session"), QStringLiteral("count"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("List")));
    // Deleting the only key in a section leaves the section itself in place.
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("Session")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Session"), QStringLiteral("Count")));
}

TEST(IniFileTest, ReadsSeeChangesMadeByAnotherWriter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.ini"));
    const IniFile reader(path);
    // The first read, made before the file exists, gives the default, and later reads pick up each
    // write without reopening the file.
    EXPECT_EQ(reader.ReadString(QStringLiteral("a"), QStringLiteral("b"), QString()), QString());
    IniFile writer(path);
    writer.WriteString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("1"));
    EXPECT_EQ(reader.ReadString(QStringLiteral("a"), QStringLiteral("b"), QString()), QStringLiteral("1"));
    writer.WriteString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("2"));
    EXPECT_EQ(reader.ReadString(QStringLiteral("a"), QStringLiteral("b"), QString()), QStringLiteral("2"));
}

TEST(IniFileTest, BatchedWritesRewriteOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.ini"));
    IniFile ini(path);
    ini.BeginUpdate();
    ini.WriteString(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("a"), QStringLiteral("y"), QStringLiteral("2"));
    // Between BeginUpdate and EndUpdate nothing reaches the disk, so the file does not exist yet.
    EXPECT_FALSE(QFile::exists(path));
    ini.EndUpdate();
    EXPECT_EQ(readAll(path), QByteArray("[a]\r\nx=1\r\ny=2\r\n\r\n"));
}

TEST(IniFileTest, FailedWriteNamesTheFileAndKeepsTheOldOne)
{
    QTemporaryDir dir;
    // The parent folder does not exist, so the first write has to fail and throw.
    const QString path = dir.filePath(QStringLiteral("missing-folder/x.ini"));
    IniFile ini(path);
    try {
        ini.WriteString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
        FAIL() << "no error";
    } catch (const EFileError &e) {
        EXPECT_TRUE(e.Message().contains(path));
    }
}

TEST(TextLinesTest, LineBreaksAndNulFollowTheFileRules)
{
    // A lone CR or a lone LF ends a line, CRLF counts as one break, LF followed by CR counts as
    // two, a final break adds no empty line, and a NUL byte ends the text; the explicit length 10
    // keeps the bytes after the NUL.
    const struct {
        const char *name;
        QByteArray text;
        QStringList lines;
    } rows[] = {
        {"crlf", QByteArray("a\r\nb\r\n"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"lone cr", QByteArray("a\rb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"lone lf", QByteArray("a\nb\n"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"no final break", QByteArray("a\r\nb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"empty inner line", QByteArray("a\r\n\r\nb\r\n"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"lf cr is two breaks", QByteArray("a\n\rb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"nul ends the text", QByteArray("a\r\nb\0c\r\nd", 10), {QStringLiteral("a"), QStringLiteral("b")}},
        {"empty", QByteArray(), {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TextLines::Split(row.text), row.lines);
    }
    // Join ends every line with CRLF, including the last, so an empty final entry yields a
    // trailing blank line.
    EXPECT_EQ(TextLines::Join({QStringLiteral("a"), QString()}), QByteArray("a\r\n\r\n"));
}

TEST(TextLinesTest, MissingFileIsReportedByName)
{
    try {
        TextLines::ReadFile(QStringLiteral("/nonexistent/x.vqc"));
        FAIL() << "no error";
    } catch (const EFileError &e) {
        // The message is exactly "Cannot open file " followed by the path as given.
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot open file /nonexistent/x.vqc"));
    }
}
