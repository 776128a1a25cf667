/*
 * Checks tag set files, which hold one INI section per set with a key per field plus numbered
 * comment lines and a count. Also covers importing a session file into a tag set and splitting and
 * joining memo text. Files live in a QTemporaryDir that is removed with the fixture. The write and
 * read helpers work on raw bytes, so tests can hand-craft sections and compare exact file
 * contents.
 */
#include "metatags/TagSetFile.h"

#include "platform/Ansi.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class TagSetFileTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // QFile's WriteOnly truncates, so each rewrite of the same name replaces the previous content
    // entirely. A failed ASSERT only leaves the helper.
    void write(const QString &name, const QByteArray &content) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        // A missing file reads as an empty array, just like an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TagSet everyField()
{
    TagSet set;
    for (const QString &key : TagSetFile::Keys())
        set.values.insert(key, key + QStringLiteral(" value "));
    return set;
}

} // namespace

TEST_F(TagSetFileTest, FieldsAndCommentsComeBackAsSaved)
{
    const struct
    {
        const char *name;
        QStringList comment;
        // comcount is the last comment index: no lines gives -1, one line gives 0, three lines
        // give 2.
        const char *comcount;
    } cases[] = {
        {"no comment", {}, "-1"},
        {"one empty line", {QString()}, "0"},
        {"three lines", {QStringLiteral("a"), QString(), QStringLiteral("c = d")}, "2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TagSet set = everyField();
        set.values.insert(QStringLiteral("title"), QStringLiteral("  Caf\u00e9 | \"quoted\"  "));
        set.comment = c.comment;
        TagSetFile::Write(path(QStringLiteral("t.tag")), QStringLiteral("Home"), set);

        // Written under "Home" and read under "home", so the section lookup is expected to ignore
        // case.
        const TagSet back = TagSetFile::Read(path(QStringLiteral("t.tag")), QStringLiteral("home"));
        EXPECT_EQ(back.values, set.values);
        EXPECT_EQ(back.comment, c.comment);
        EXPECT_TRUE(read(QStringLiteral("t.tag")).contains(QByteArray("comcount=") + c.comcount));
    }
}

TEST_F(TagSetFileTest, KeysAreWrittenInTableOrderUnderTheSetsName)
{
    TagSet set;
    set.comment = {QStringLiteral("x")};
    TagSetFile::Write(path(QStringLiteral("a.tag")), QStringLiteral("My Set"), set);
    const QByteArray expected =
        "[My Set]\r\nurl=\r\ntitle=\r\nauthor=\r\ndescription=\r\ncopyright=\r\ncreator=\r\n"
        "publisher=\r\ndistribution=\r\nrating=\r\nrevisit=\r\nday=\r\ndate=\r\nmonth=\r\n"
        "year=\r\ncharset=\r\nkey1=\r\nowner=\r\nlanguage=\r\nrobots=\r\ncomment0=x\r\n"
        "comcount=0\r\n";
    // Only the leading bytes are compared, so the file may hold more after comcount.
    EXPECT_EQ(read(QStringLiteral("a.tag")).left(expected.size()), expected);
}

TEST_F(TagSetFileTest, TheCommentCountBoundsWhatIsRead)
{
    const struct
    {
        const char *name;
        QByteArray section;
        QStringList comment;
    } cases[] = {
        {"shorter save over a longer one",
         "comment0=new\r\ncomment1=old\r\ncomment2=old\r\ncomcount=0\r\n",
         {QStringLiteral("new")}},
        {"absent keys read as empty lines",
         "comment1=b\r\ncomcount=2\r\n",
         {QString(), QStringLiteral("b"), QString()}},
        {"no count reads one line", "comment0=a\r\ncomment1=b\r\n", {QStringLiteral("a")}},
        {"a count that is no number reads none", "comment0=a\r\ncomcount=x\r\n", {}},
        {"a negative count reads none", "comment0=a\r\ncomcount=-5\r\n", {}},
        {"a huge count reads no more lines than the section has keys",
         "comment0=a\r\ncomcount=2000000000\r\n",
         {QStringLiteral("a"), QString(), QString()}},
        {"the largest count does not overflow",
         "comment0=a\r\ncomcount=9223372036854775807\r\n",
         {QStringLiteral("a"), QString(), QString()}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write(QStringLiteral("c.tag"), "[s]\r\n" + c.section);
        EXPECT_EQ(TagSetFile::Read(path(QStringLiteral("c.tag")), QStringLiteral("s")).comment, c.comment);
    }
}

TEST_F(TagSetFileTest, AMissingFileReadsAsEmptyFieldsWithOneEmptyCommentLine)
{
    const TagSet set = TagSetFile::Read(path(QStringLiteral("missing.tag")), QStringLiteral("missing"));
    for (const QString &key : TagSetFile::Keys())
        EXPECT_TRUE(set.value(key).isEmpty()) << key.toStdString();
    // A missing file yields one empty comment line, unlike an import, which yields none.
    EXPECT_EQ(set.comment, QStringList{QString()});
}

TEST_F(TagSetFileTest, ASessionIsImportedUnderTheNameBeforeTheFirstDot)
{
    QByteArray keys;
    // key1 to key3 get values and key4 to key16 are present but empty.
    for (int k = 1; k <= 16; ++k)
        keys += "key" + QByteArray::number(k) + "=" + (k <= 3 ? "k" + QByteArray::number(k) : QByteArray()) +
                "\r\n";
    const QByteArray shop =
        "[shop]\r\nurl=http://shop.example.com/\r\ntitle=Shop\r\nemail=me@example.com\r\n"
        "description=Things\r\ncatagory=Business\r\nname=Ann\r\nlast=Lee\r\ncompany=Ann Co\r\n" +
        keys;
    // Sixteen keys joined with ", " give fifteen separators: two sit inside "k1, k2, k3" and
    // thirteen follow.
    const QString threeKeywords = QStringLiteral("k1, k2, k3") + QStringLiteral(", ").repeated(13);
    const struct
    {
        const char *file;
        QByteArray content;
        const char *name;
        const char *author;
        QString keywords;
        const char *url;
    } cases[] = {
        {"shop.vqr", shop, "shop", "Ann Lee", threeKeywords, "http://shop.example.com/"},
        {"no.last.vqr", "[no.last]\r\nname=Ann\r\nurl=x\r\n", "no", " ", QStringLiteral(", ").repeated(15),
         ""},
        {"no.last.vqr", "[no]\r\nname=Ann\r\n", "no", "Ann ", QStringLiteral(", ").repeated(15), ""},
        {"nodot", "[nodot]\r\nname=Ann\r\n", "", " ", QStringLiteral(", ").repeated(15), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        write(QString::fromLatin1(c.file), c.content);
        const auto imported = TagSetFile::ImportSession(path(QString::fromLatin1(c.file)));
        EXPECT_EQ(imported.name, QString::fromLatin1(c.name));
        EXPECT_EQ(imported.set.value(QStringLiteral("author")), QString::fromLatin1(c.author));
        EXPECT_EQ(imported.set.value(QStringLiteral("key1")), c.keywords);
        EXPECT_EQ(imported.set.value(QStringLiteral("url")), QString::fromLatin1(c.url));
    }
    const auto shopSet = TagSetFile::ImportSession(path(QStringLiteral("shop.vqr"))).set;
    EXPECT_EQ(shopSet.value(QStringLiteral("title")), QStringLiteral("Shop"));
    EXPECT_EQ(shopSet.value(QStringLiteral("description")), QStringLiteral("Things"));
    EXPECT_EQ(shopSet.value(QStringLiteral("owner")), QStringLiteral("me@example.com"));
    EXPECT_EQ(shopSet.value(QStringLiteral("copyright")), QStringLiteral("Ann Co"));
    EXPECT_TRUE(shopSet.comment.isEmpty());
}

TEST(MemoLinesTest, LinesAndTextConvertBothWays)
{
    const struct
    {
        const char *text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a", {QStringLiteral("a")}},
        {"\n", {QString()}},
        {"a\nb", {QStringLiteral("a"), QStringLiteral("b")}},
        {"a\n\n", {QStringLiteral("a"), QString()}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MemoLines::Split(QString::fromLatin1(c.text)), c.lines);
        EXPECT_EQ(MemoLines::Join(c.lines), QString::fromLatin1(c.text));
    }
    // "a\n" splits to just "a", but Join gives "a" back, so this case is checked in one direction
    // only.
    EXPECT_EQ(MemoLines::Split(QStringLiteral("a\n")), QStringList{QStringLiteral("a")});
}
