/*
 * Tests how the crawler window creates, opens, saves and refuses engine databases, and how its
 * 38-row table maps onto the fields of a stored record line. Each fixture test gets its own copied
 * program folder and a fresh program, and points the crawler's path box at that folder. File
 * choices and yes/no answers are queued in Dialogs before a button is clicked, so the handlers run
 * without a real dialog. Results are read back from the window's labels, name list, counters,
 * table rows and the file bytes on disk. The RecordRows tests need no window and check the caption
 * order, the row-to-field round trip and the cleaning done when rows become a line.
 */
#include "ffacrawler/ui/CrawlerWindow.h"
#include "ffacrawler/ui/ProfileWindow.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ListItems.h"
#include "platform/TextLines.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ByteScrambler.h"
#include "workbench/EngineDatabase.h"
#include "workbench/EngineRecord.h"
#include "workbench/ui/Program.h"
#include "workbench/RecordRows.h"

#include "tests/support/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

QString record(const QString &name, const QString &site, const QString &method = QStringLiteral("POST"))
{
    QStringList fields(EngineRecord::kFieldCount);
    fields[EngineRecord::Site_Url] = site;
    fields[EngineRecord::cgi_url] = site + QStringLiteral("cgi");
    fields[EngineRecord::Url_Name] = QStringLiteral("url");
    fields[EngineRecord::Method] = method;
    fields[EngineRecord::Key16_Name] = QStringLiteral("k16");
    return EngineRecord::BuildLine(name, fields);
}

// Members are built in declaration order, folder before program, and SetUp runs after both, so the
// crawler window already exists when its path box is set.
class CrawlerDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops boxes left over from program start-up, so counts of shown boxes see only this
        // test's dialogs.
        Dialogs::ClearShown();
        // Every path from file() lies under this folder, so the crawler reads and writes only the
        // copy.
        crawler().Pathtxt->setText(folder.Path());
    }

    TFFA_Crawler &crawler() { return *program->FFA_Crawler; }
    QString file(const char *name) const
    {
        return folder.File(QStringLiteral("data/custom/") + QLatin1String(name));
    }

    // The name must be queued before the click, because the button's handler asks Dialogs for a
    // file name while the click is running.
    void choose(const QString &name, QToolButton *button)
    {
        Dialogs::QueueFileName(name);
        button->click();
    }
    // Collects the value of every table row, in row order.
    QStringList rows() const
    {
        QStringList values;
        for (int row = 0; row < RecordRows::kRowCount; ++row)
            values << program->FFA_Crawler->RowValue(row);
        return values;
    }

    ProgramFolderCopy folder;
    std::unique_ptr<Program> program = StartTestProgram();
};

} // namespace

TEST(RecordRowsTest, ListsTheThirtyEightCaptionsAndTheirFields)
{
    EXPECT_EQ(RecordRows::Caption(0), QStringLiteral("Site_Name"));
    EXPECT_EQ(RecordRows::Caption(2), QStringLiteral("Cgi_Url"));
    EXPECT_EQ(RecordRows::Caption(21), QStringLiteral("Hidden"));
    EXPECT_EQ(RecordRows::Caption(22), QStringLiteral("Keyword1"));
    EXPECT_EQ(RecordRows::Caption(37), QStringLiteral("Keyword16"));
    QList<int> fields;
    // Row 0 holds the record's name rather than a field, so the round trip is checked from row 1
    // on.
    for (int row = 1; row < RecordRows::kRowCount; ++row) {
        EXPECT_EQ(RecordRows::RowOfField(RecordRows::FieldOfRow(row)), row);
        fields << RecordRows::FieldOfRow(row);
    }
    std::sort(fields.begin(), fields.end());
    for (int f = 0; f < EngineRecord::kFieldCount; ++f)
        EXPECT_EQ(fields.value(f), f); // every field shown exactly once
}

// Checks the cleaning done when rows become a line: blanks become '+' ("my site" gives
// "my+site="), line breaks are dropped ("&a=b c\r\n&d=e" gives "&a=b+c&d=e"), and a bar typed
// inside a value is removed. The line then holds one bar per field and no others.
TEST(RecordRowsTest, StoredLinesHaveNoBlanksLineBreaksOrStrayBars)
{
    QStringList rows(RecordRows::kRowCount);
    rows[0] = QStringLiteral("my site");
    rows[RecordRows::RowOfField(EngineRecord::Hidden)] = QStringLiteral("&a=b c\r\n&d=e");
    rows[RecordRows::RowOfField(EngineRecord::Title_Name)] = QStringLiteral("ti|tle");
    const QString line = RecordRows::LineFromRows(rows);
    EXPECT_TRUE(line.startsWith(QStringLiteral("my+site=")));
    const QStringList fields = EngineRecord::SplitRecord(EngineRecord::RecordOf(line));
    EXPECT_EQ(fields[EngineRecord::Hidden], QStringLiteral("&a=b+c&d=e"));
    EXPECT_EQ(fields[EngineRecord::Title_Name], QStringLiteral("title"));
    EXPECT_EQ(line.count(u'|'), EngineRecord::kFieldCount);
}

// Before anything is opened, the Loaded label shows its caption rather than a path, the table has
// 38 rows with Method at row 20, and the engine list is empty.
TEST_F(CrawlerDatabaseTest, StartsWithNoDatabaseAndThirtyEightRows)
{
    EXPECT_EQ(crawler().Loaded->text(), QStringLiteral("Loaded"));
    ASSERT_EQ(crawler().ListView1->topLevelItemCount(), 38);
    EXPECT_EQ(crawler().ListView1->topLevelItem(20)->text(0), QStringLiteral("Method"));
    EXPECT_EQ(crawler().NameList->count(), 33);
    EXPECT_EQ(crawler().ValueList->count(), 33);
    EXPECT_TRUE(crawler().Engines().IsEmpty());
}

// Each row first writes old content under the name that is expected to be stored. A Yes answer is
// queued only when the chosen name differs from the stored one. Zero pending answers afterwards
// shows that the overwrite question was asked in exactly those cases, and the zero-byte file shows
// that New emptied it.
TEST_F(CrawlerDatabaseTest, NewStoresVqrNamesAsCqvAndEmptiesTheFile)
{
    struct Row
    {
        const char *name;
        const char *chosen;
        const char *written;
    };
    const Row rows[] = {
        {"lower case", "x.vqr", "x.cqv"},
        {"upper case", "y.VQR", "y.cqv"},
        {"only the last of two", "z.vqr.vqr", "z.vqr.vqr"},
        {"no extension", "w", "w.cqv"},
        {"plain custom name kept", "p.cqv", "p.cqv"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        folder.Write(QStringLiteral("data/custom/") + QLatin1String(row.written), "old=|\r\n");
        if (QString::fromLatin1(row.chosen) != QString::fromLatin1(row.written))
            Dialogs::QueueAnswer(QMessageBox::Yes); // the stored name differs and exists
        choose(file(row.chosen), crawler().FileNew);
        EXPECT_EQ(Dialogs::PendingAnswers(), 0);
        EXPECT_EQ(QFileInfo(file(row.written)).size(), 0);
        EXPECT_EQ(crawler().Loaded->text(), file(row.written));
        EXPECT_EQ(crawler().KeyList->count(), 0);
        EXPECT_TRUE(crawler().SubStart->isEnabled());
    }
}

// A No answer leaves the existing file's bytes alone, leaves no database bound and keeps Start
// disabled.
TEST_F(CrawlerDatabaseTest, NewKeepsAnotherDatabaseUnderTheStoredNameWhenDeclined)
{
    folder.Write(QStringLiteral("data/custom/keep.cqv"), "kept");
    Dialogs::QueueAnswer(QMessageBox::No);
    choose(file("keep.vqr"), crawler().FileNew);
    EXPECT_EQ(folder.Read(QStringLiteral("data/custom/keep.cqv")), "kept");
    EXPECT_EQ(crawler().Loaded->text(), QStringLiteral("Loaded"));
    EXPECT_FALSE(crawler().SubStart->isEnabled());
}

// The string count is the product of the entry counts in the four term lists. Here that is 2 × 3 ×
// 3 × 3 = 54. Panel10 takes the start number 5 from Cstring, and Panel11 shows 0 records. The
// crawling URL box is cleared, even when it holds the finished-crawl message.
TEST_F(CrawlerDatabaseTest, NewSetsTheCountersFromTheProfileAndClearsTheCrawlingUrl)
{
    program->CustomQ->Terms1->setPlainText(QStringLiteral("a\nb"));
    for (auto *memo : {program->CustomQ->Terms2, program->CustomQ->Bonus1, program->CustomQ->Bonus2})
        memo->setPlainText(QStringLiteral("c\nd\ne"));
    program->CustomQ->Cstring->setText(QStringLiteral("5"));
    crawler().UrlAddr->setText(QStringLiteral("All Done crawling please try another custom search"));
    choose(file("n.cqv"), crawler().FileNew);
    EXPECT_TRUE(crawler().UrlAddr->text().isEmpty());
    EXPECT_EQ(crawler().Panel13->text(), QStringLiteral("54"));
    EXPECT_EQ(crawler().Panel10->text(), QStringLiteral("5"));
    EXPECT_EQ(crawler().Panel11->text(), QStringLiteral("0"));
    EXPECT_EQ(crawler().NextStringNumber, 5);
    EXPECT_EQ(crawler().StatusBar1Text->text(),
              QStringLiteral("Search string count for this profile is: 54 strings"));
}

// A start number that is not an integer shows exactly one conversion box. The file is still bound
// and the text is copied into Panel10, but Start stays disabled.
TEST_F(CrawlerDatabaseTest, NewWithAStartNumberThatIsNoNumberBindsButCannotStart)
{
    program->CustomQ->Cstring->setText(QStringLiteral("one"));
    choose(file("bad.cqv"), crawler().FileNew);
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(Dialogs::ShownBoxes().first().text, QStringLiteral("'one' is not a valid integer value"));
    EXPECT_EQ(crawler().Loaded->text(), file("bad.cqv"));
    EXPECT_EQ(crawler().Panel10->text(), QStringLiteral("one"));
    EXPECT_FALSE(crawler().SubStart->isEnabled());
}

// Opens the same two records once as a scrambled file and once as a plain one. Each time the name
// list comes back sorted as "Alpha", "beta", and the first name's record is shown in the table.
// Save writes the lines in the list's order (lines[1] before lines[0]) and in the same form the
// file was read in. Reopening the saved file gives the same list.
TEST_F(CrawlerDatabaseTest, OpenReadsEachFormAndSaveWritesItBack)
{
    const QStringList lines = {record(QStringLiteral("beta"), QStringLiteral("http://b.example.invalid/")),
                               record(QStringLiteral("Alpha"), QStringLiteral("http://a.example.invalid/"))};
    const QByteArray plain = TextLines::Join(lines);
    struct Row
    {
        const char *name;
        const char *file;
        bool scrambled;
    };
    const Row rows[] = {{"scrambled", "s.CQV", true}, {"plain", "p.vqr", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = QStringLiteral("data/custom/") + QLatin1String(row.file);
        folder.Write(path, row.scrambled ? ByteScrambler::Encode(plain) : plain);
        choose(file(row.file), crawler().OpenPro);
        EXPECT_EQ(ListTexts(crawler().KeyList), (QStringList{"Alpha", "beta"}));
        EXPECT_EQ(crawler().Panel11->text(), QStringLiteral("2"));
        EXPECT_TRUE(crawler().FileSave->isEnabled());
        EXPECT_TRUE(crawler().SubStart->isEnabled());
        // The first name is selected and its record shown.
        EXPECT_EQ(crawler().RowValue(0), QStringLiteral("Alpha"));
        EXPECT_EQ(crawler().RowValue(1), QStringLiteral("http://a.example.invalid/"));
        // Row 37 is the Keyword16 row, and it shows the Key16_Name value set by record().
        EXPECT_EQ(crawler().RowValue(37), QStringLiteral("k16"));

        // Empties the file first, so the read below holds only what Save wrote.
        folder.Write(path, QByteArray());
        crawler().FileSaveClick();
        const QByteArray saved = folder.Read(path);
        EXPECT_EQ(row.scrambled ? ByteScrambler::Decode(saved) : saved,
                  TextLines::Join({lines[1], lines[0]}));
        choose(file(row.file), crawler().OpenPro);
        EXPECT_EQ(ListTexts(crawler().KeyList), (QStringList{"Alpha", "beta"}));
    }
}

// Opening the file the main window has loaded gives one "Database in use" box, and nothing is
// bound. The second half shows that the path comparison is case-sensitive: an upper-cased copy of
// the file opens without a box. The ASSERT on QFile::copy stops the test where the file system
// treats both spellings as one existing file, because copy fails when the target already exists.
TEST_F(CrawlerDatabaseTest, OpenRefusesTheDatabaseOfTheMainWindow)
{
    const QString mainLoaded = program->Tallix->Loaded->text();
    ASSERT_TRUE(QFileInfo::exists(mainLoaded));
    choose(mainLoaded, crawler().OpenPro);
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(Dialogs::ShownBoxes().first().caption, QStringLiteral("Database in use"));
    EXPECT_EQ(Dialogs::ShownBoxes().first().text,
              QStringLiteral("The database you have selected is in use by the drovan."));
    EXPECT_EQ(crawler().Loaded->text(), QStringLiteral("Loaded"));
    EXPECT_FALSE(crawler().SubStart->isEnabled());

    // The comparison minds letter case: the same name spelled otherwise is another database.
    const QFileInfo info(mainLoaded);
    const QString otherCase = info.absolutePath() + QStringLiteral("/") + info.fileName().toUpper();
    ASSERT_NE(otherCase, mainLoaded);
    ASSERT_TRUE(QFile::copy(mainLoaded, otherCase));
    // Clears the refusal box, so the check below sees only boxes from the second open.
    Dialogs::ClearShown();
    choose(otherCase, crawler().OpenPro);
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    EXPECT_EQ(crawler().Loaded->text(), otherCase);
}

// New empties the name list and the engine database, but the table still shows the record that was
// last displayed.
TEST_F(CrawlerDatabaseTest, NewEmptiesTheNameListButLeavesTheTableShown)
{
    folder.Write(QStringLiteral("data/custom/a.vqr"),
                 TextLines::Join({record("one", "http://o.example.invalid/")}));
    choose(file("a.vqr"), crawler().OpenPro);
    choose(file("b.cqv"), crawler().FileNew);
    EXPECT_EQ(crawler().KeyList->count(), 0);
    EXPECT_TRUE(crawler().Engines().IsEmpty());
    EXPECT_EQ(crawler().RowValue(0), QStringLiteral("one"));
    EXPECT_EQ(crawler().RowValue(1), QStringLiteral("http://o.example.invalid/"));
}

// A New aimed at a folder that does not exist shows one box. The earlier file stays bound with its
// one record, and Save rewrites a.vqr with the same plain bytes it was read with.
TEST_F(CrawlerDatabaseTest, NewThatCannotCreateItsFileKeepsTheRecordsOfTheBoundFile)
{
    const QByteArray content = TextLines::Join({record("one", "http://o.example.invalid/")});
    folder.Write(QStringLiteral("data/custom/a.vqr"), content);
    choose(file("a.vqr"), crawler().OpenPro);
    choose(file("no-such-folder/b.cqv"), crawler().FileNew);
    EXPECT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(crawler().Loaded->text(), file("a.vqr"));
    EXPECT_EQ(crawler().Engines().Count(), 1);
    crawler().FileSave->click();
    EXPECT_EQ(folder.Read(QStringLiteral("data/custom/a.vqr")), content);
}

// An open that fails shows one box and leaves the earlier binding, its name list and its records
// unchanged.
TEST_F(CrawlerDatabaseTest, AnUnreadableFileLeavesTheBoundDatabase)
{
    folder.Write(QStringLiteral("data/custom/a.vqr"),
                 TextLines::Join({record("one", "http://o.example.invalid/")}));
    choose(file("a.vqr"), crawler().OpenPro);
    choose(file("missing.vqr"), crawler().OpenPro);
    EXPECT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(crawler().Loaded->text(), file("a.vqr"));
    EXPECT_EQ(ListTexts(crawler().KeyList), QStringList{"one"});
    EXPECT_EQ(crawler().Engines().Count(), 1);
}

// Fills the table as a harvest would, with Method GET at row 20 and a Hidden value ending in a
// line break. Adding the same rows twice stores one record. The stored line has its blank turned
// into '+' and no line break. Clearing the fields keeps the Method row. Showing with no list
// selection leaves the table empty. Selecting the name shows the stored name "site+one" at row 0
// and the Hidden value without its break. Save writes the line scrambled to h.cqv.
TEST_F(CrawlerDatabaseTest, HarvestedRowsAreAddedOnceAndShownBack)
{
    choose(file("h.vqr"), crawler().FileNew); // stored as h.cqv
    crawler().SetRowValue(20, QStringLiteral("GET"));
    crawler().SetRowValue(0, QStringLiteral("site one"));
    crawler().SetRowValue(1, QStringLiteral("http://o.example.invalid/links.htm"));
    crawler().SetRowValue(21, QStringLiteral("&cat=Business\n"));
    crawler().AddEngineRecord();
    crawler().AddEngineRecord();
    ASSERT_EQ(crawler().Engines().Count(), 1);
    const QString line = crawler().Engines().Strings(0);
    EXPECT_TRUE(line.startsWith(QStringLiteral("site+one=http://o.example.invalid/links.htm|")));
    EXPECT_FALSE(line.contains(u'\n'));

    crawler().ClearEngineFields();
    EXPECT_EQ(crawler().RowValue(1), QString());
    EXPECT_EQ(crawler().RowValue(20), QStringLiteral("GET")); // Method keeps its value
    crawler().KeyList->addItem(QStringLiteral("site+one"));
    // KeyList has an item but no current row yet, so nothing is shown.
    crawler().ShowSelectedEngine(); // nothing selected: nothing shown
    EXPECT_EQ(crawler().RowValue(0), QString());
    crawler().KeyList->setCurrentRow(0);
    crawler().ShowSelectedEngine();
    EXPECT_EQ(crawler().RowValue(0), QStringLiteral("site+one"));
    EXPECT_EQ(crawler().RowValue(21), QStringLiteral("&cat=Business"));

    crawler().FileSaveClick();
    EXPECT_EQ(ByteScrambler::Decode(folder.Read(QStringLiteral("data/custom/h.cqv"))),
              TextLines::Join({line}));
}
