/*
 * Tests how the main window chooses which engine database to load: the classifieds file at
 * start-up, the search-engine file, both shipped files merged, or a custom file picked in an open
 * dialog. Each fixture test copies a program folder, writes two scrambled shipped databases, an
 * ignore list and a batch file, then starts the program and drives the database radio buttons. The
 * checks cover the name lists, the Loaded label, the Batch option, the batch count and the merged
 * flag. Dialogs records every message box and hands out queued file names and answers, so a test
 * can assert that no box appeared or that exactly one error box did.
 */
#include "platform/ui/ListItems.h"
#include "platform/ui/Dialogs.h"
#include "platform/TextLines.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ByteScrambler.h"
#include "workbench/DatabaseChoice.h"
#include "workbench/EngineRecord.h"
#include "workbench/ui/Program.h"

#include "tests/support/ProgramFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

// Readable failures: QString is printed as text (found by argument-dependent lookup).
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Builds one database line for the name with only the action url, the scheme and the method set,
// leaving every other field empty; the url uses the lower-cased name, so each record is distinct.
QString record(const QString &name, const QString &scheme)
{
    QStringList fields(EngineRecord::kFieldCount);
    fields[EngineRecord::cgi_url] = QStringLiteral("http://%1.example.invalid/add").arg(name.toLower());
    fields[EngineRecord::Cat_Type] = scheme;
    fields[EngineRecord::Method] = QStringLiteral("POST");
    return EngineRecord::BuildLine(name, fields);
}

// Names listed when both shipped files are loaded: Bravo is dropped as ignored and "Shared"
// appears twice; lower-case "delta" sits between "Charlie" and "Shared", so the listing is not a
// plain code-point sort, which would put it last.
const QStringList kAll = {QStringLiteral("Alta"), QStringLiteral("Charlie"), QStringLiteral("delta"),
                          QStringLiteral("Shared"), QStringLiteral("Shared")};

class ChoiceTest : public ::testing::Test
{
protected:
    // Every test starts from the same files; the shown-box log is cleared first so boxes from an
    // earlier test are never counted.
    void SetUp() override
    {
        Dialogs::ClearShown();
        // "Shared" is one identical line in both shipped files; "Bravo" is ignored (in another case).
        folder.Write(QStringLiteral("data/engines.vqc"),
                     ByteScrambler::Encode(
                         TextLines::Join({record(QStringLiteral("Shared"), QStringLiteral("Cat1")),
                                          record(QStringLiteral("Alta"), QStringLiteral("Cat1")),
                                          record(QStringLiteral("Bravo"), QStringLiteral("Cat1"))})));
        folder.Write(QStringLiteral("data/data.vqc"),
                     ByteScrambler::Encode(
                         TextLines::Join({record(QStringLiteral("delta"), QStringLiteral("Cat3")),
                                          record(QStringLiteral("Shared"), QStringLiteral("Cat1")),
                                          record(QStringLiteral("Charlie"), QStringLiteral("Cat2"))})));
        // "bravo" differs in case from the "Bravo" record, which shows the match ignores case;
        // "Nowhere" is held by no database yet must still appear in ExcludeList.
        folder.Write(QStringLiteral("data/exclude.tmp"), "bravo\r\nNowhere\r\n");
        // With the classifieds' 3 records, the expected counts fit records plus count plus count2:
        // 3 + 5 + 2 = 10, and ListBox3 shows the one entry of each batch section.
        folder.Write(QStringLiteral("data/batch.vqr"),
                     "[count]\r\ncount=5\r\ncount2=2\r\n[batchlist]\r\nOne=\r\n[batchlist2]\r\nTwo=\r\n");
    }
    void TearDown() override { program.reset(); }

    // Returns the main window of a freshly started program; tests that start several times in a
    // loop reset the previous program before calling this again.
    TTallix &start()
    {
        // A start leaves the reports folder current; every start takes the program folder.
        QDir::setCurrent(folder.Path());
        program = StartTestProgram();
        return *program->Tallix;
    }
    // Looks the button up by object name, so the names in the tables below must match the window's
    // object names exactly.
    QRadioButton *radio(const char *name)
    {
        return program->Tallix->findChild<QRadioButton *>(QLatin1String(name));
    }
    // The Loaded label shows paths with native separators, so expected paths are converted the
    // same way before comparing.
    QString native(const QString &relative) const { return QDir::toNativeSeparators(folder.File(relative)); }

    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;
};

} // namespace

// Both "B" and "b" go for the ignored "b", "zz" matches nothing and has no effect, and the
// remaining names keep their order.
TEST(DatabaseChoiceLogic, DropsEveryEntryOfAnIgnoredNameInAnyCase)
{
    const QStringList names = {QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("b"),
                               QStringLiteral("c")};
    EXPECT_EQ(DatabaseChoice::WithoutIgnored(names, {QStringLiteral("b"), QStringLiteral("zz")}),
              (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
}

// Start-up chooses the classifieds without any click and fills the batch list from both sections
// of batch.vqr.
TEST_F(ChoiceTest, StartUpLoadsTheClassifiedsWithTheBatchTargets)
{
    TTallix &w = start();
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    EXPECT_TRUE(w.Drovin->isChecked());
    EXPECT_EQ(ListTexts(w.KeyList),
              (QStringList{QStringLiteral("Charlie"), QStringLiteral("delta"), QStringLiteral("Shared")}));
    EXPECT_EQ(ListTexts(w.ListBox3), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_EQ(w.Bcount->text(), QStringLiteral("10"));
}

// Each row names the radio buttons clicked after a fresh start, in order, and the state expected
// afterwards; restarting per row makes the outcome depend only on that click sequence.
TEST_F(ChoiceTest, EachChoiceFillsTheListsAndSetsTheBatchOption)
{
    const struct
    {
        const char *name;
        std::vector<const char *> clicks;
        QStringList keys;
        const char *loaded; // relative to the program folder
        bool batch;
        const char *count;
        bool merged;
        qsizetype records;
    } rows[] = {
        {"search engines",
         {"EngineCk"},
         {QStringLiteral("Alta"), QStringLiteral("Shared")},
         "data/engines.vqc",
         false,
         "3",
         false,
         3},
        {"classifieds after search engines",
         {"EngineCk", "Drovin"},
         {QStringLiteral("Charlie"), QStringLiteral("delta"), QStringLiteral("Shared")},
         "data/data.vqc",
         true,
         "10",
         false,
         3},
        {"all engines", {"RadioButton1"}, kAll, "data/data.vqc", true, "13", true, 5},
        {"all engines after search engines",
         {"EngineCk", "RadioButton1"},
         kAll,
         "data/engines.vqc",
         true,
         "13",
         true,
         5},
        {"search engines after all",
         {"RadioButton1", "EngineCk"},
         {QStringLiteral("Alta"), QStringLiteral("Shared")},
         "data/engines.vqc",
         false,
         "3",
         false,
         3},
    };
    // The two "all engines" rows differ only in the Loaded path: the merged choice keeps the label
    // on whichever file was loaded before the click.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TTallix &w = start();
        for (const char *click : row.clicks)
            radio(click)->click();
        EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
        EXPECT_EQ(ListTexts(w.KeyList), row.keys);
        EXPECT_EQ(ListTexts(w.EngineList), row.keys);
        EXPECT_EQ(w.Loaded->text(), native(QString::fromLatin1(row.loaded)));
        EXPECT_EQ(w.Batch->isChecked(), row.batch);
        // The count includes ignored engines: the run's bar maxima take them off.
        EXPECT_EQ(w.Bcount->text(), QString::fromLatin1(row.count));
        // The merged flag is true only after RadioButton1, and a later EngineCk click turns it off
        // again.
        EXPECT_EQ(w.LoadedIsMerged, row.merged);
        // Ignored engines leave the lists, not the database.
        EXPECT_EQ(w.Engines().Count(), row.records);
        EXPECT_EQ(ListTexts(w.ExcludeList), (QStringList{QStringLiteral("bravo"), QStringLiteral("Nowhere")}));
        // Destroys the program so the next row's start begins from the files as SetUp wrote them.
        program.reset();
    }
}

// Writes the same two lines as both shipped files and as a plain custom file, so every way of
// loading, including the merged one that lists each name twice, is checked for name order.
TEST_F(ChoiceTest, EveryChoiceListsTheNamesAsASortedListBoxDoes)
{
    // As lines "A B=" sorts before "A="; as names "A" comes first.
    const QByteArray lines = TextLines::Join({record(QStringLiteral("A B"), QStringLiteral("Cat1")),
                                              record(QStringLiteral("A"), QStringLiteral("Cat1"))});
    folder.Write(QStringLiteral("data/data.vqc"), ByteScrambler::Encode(lines));
    folder.Write(QStringLiteral("data/engines.vqc"), ByteScrambler::Encode(lines));
    folder.Write(QStringLiteral("data/custom/names.vqr"), lines);
    const struct
    {
        const char *click; // nullptr: as started
        QStringList keys;
    } rows[] = {{nullptr, {QStringLiteral("A"), QStringLiteral("A B")}},
                {"EngineCk", {QStringLiteral("A"), QStringLiteral("A B")}},
                {"RadioButton1",
                 {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("A B"), QStringLiteral("A B")}},
                {"Custom", {QStringLiteral("A"), QStringLiteral("A B")}}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.click ? row.click : "start-up");
        TTallix &w = start();
        // The custom database is chosen by a mouse click with a queued file name, because a
        // keyboard-style click does not open the dialog.
        if (row.click && QLatin1String(row.click) == QLatin1String("Custom")) {
            Dialogs::QueueFileName(native(QStringLiteral("data/custom/names.vqr")));
            QTest::mouseClick(w.Custom, Qt::LeftButton);
        } else if (row.click) {
            radio(row.click)->click();
        }
        EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
        EXPECT_EQ(ListTexts(w.KeyList), row.keys);
        EXPECT_EQ(ListTexts(w.EngineList), row.keys);
        program.reset();
    }
}

// The classifieds file is deleted after start-up, so a reload would fail and show a box; no box
// and an unchanged list of 3 prove nothing was read.
TEST_F(ChoiceTest, ClickingTheChosenDatabaseAgainReloadsNothing)
{
    TTallix &w = start();
    folder.Remove(QStringLiteral("data/data.vqc"));
    radio("Drovin")->click();
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    EXPECT_EQ(w.KeyList->count(), 3);
}

// Each row may make one choice while all files exist, then deletes a file and clicks; the expected
// state is the one before the failed click, together with one "Cannot open file" box.
TEST_F(ChoiceTest, AMissingFileLeavesTheLoadedDatabase)
{
    const QStringList classifieds = {QStringLiteral("Charlie"), QStringLiteral("delta"),
                                     QStringLiteral("Shared")};
    const QStringList search = {QStringLiteral("Alta"), QStringLiteral("Shared")};
    const struct
    {
        const char *name;
        const char *before; // a choice made while every file is there, or nullptr
        const char *missing;
        const char *click;
        QStringList keys;
        const char *loaded;
        bool batch;
        bool merged;
    } rows[] = {
        {"search engines", nullptr, "data/engines.vqc", "EngineCk", classifieds, "data/data.vqc", true,
         false},
        {"classifieds", "EngineCk", "data/data.vqc", "Drovin", search, "data/engines.vqc", true, false},
        {"all engines without the search engines", nullptr, "data/engines.vqc", "RadioButton1", classifieds,
         "data/data.vqc", true, false},
        {"all engines without the classifieds", "EngineCk", "data/data.vqc", "RadioButton1", search,
         "data/engines.vqc", false, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The file's bytes are kept so they can be written back at the end of the row and the next
        // row starts with every file present.
        const QByteArray saved = folder.Read(QString::fromLatin1(row.missing));
        TTallix &w = start();
        if (row.before)
            radio(row.before)->click();
        folder.Remove(QString::fromLatin1(row.missing));
        // Boxes from the start and from the first choice are dropped so that only the failing
        // click's box is counted.
        Dialogs::ClearShown();
        radio(row.click)->click();
        ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
        EXPECT_EQ(Dialogs::ShownBoxes()[0].caption, QStringLiteral("Brevane Tallix"));
        EXPECT_TRUE(Dialogs::ShownBoxes()[0].text.startsWith(QStringLiteral("Cannot open file ")));
        EXPECT_EQ(ListTexts(w.KeyList), row.keys);
        EXPECT_EQ(ListTexts(w.EngineList), row.keys);
        EXPECT_EQ(w.Loaded->text(), native(QString::fromLatin1(row.loaded)));
        EXPECT_EQ(w.Batch->isChecked(), row.batch);
        EXPECT_EQ(w.LoadedIsMerged, row.merged);
        program.reset();
        folder.Write(QString::fromLatin1(row.missing), saved);
    }
}

TEST_F(ChoiceTest, CustomDatabaseIsReadScrambledOnlyForACqvName)
{
    const QByteArray plain = TextLines::Join({record(QStringLiteral("Zulu"), QStringLiteral("Cat3")),
                                              record(QStringLiteral("BRAVO"), QStringLiteral("Cat1"))});
    const struct
    {
        const char *file;
        bool scrambled;
    } rows[] = {{"data/custom/mine.cqv", true},        {"data/custom/MINE.CQV", true},
                {"data/custom/mine.CqV", true},        {"data/custom/mine.vqr", false},
                {"data/custom/mine.txt", false},       {"data/custom/noextension", false},
                {"data/custom/x.cqv/plain.vqr", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.file);
        const QString relative = QString::fromLatin1(row.file);
        // Creates the parent folder, which for the last row is the folder named x.cqv itself.
        QDir().mkpath(QFileInfo(folder.File(relative)).absolutePath());
        folder.Write(relative, row.scrambled ? ByteScrambler::Encode(plain) : plain);
        TTallix &w = start(); // the classifieds, with Batch on
        Dialogs::QueueFileName(native(relative));
        QTest::mouseClick(w.Custom, Qt::LeftButton);
        EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
        // Zero pending answers shows the dialog took the queued file name.
        EXPECT_EQ(Dialogs::PendingAnswers(), 0);
        EXPECT_EQ(ListTexts(w.KeyList), QStringList{QStringLiteral("Zulu")});
        EXPECT_EQ(ListTexts(w.EngineList), QStringList{QStringLiteral("Zulu")});
        EXPECT_EQ(w.Loaded->text(), native(relative));
        EXPECT_FALSE(w.Batch->isChecked());
        EXPECT_EQ(w.Bcount->text(), QStringLiteral("2"));
        EXPECT_FALSE(w.LoadedIsMerged);
        // The editor shows the first record, also when it is ignored, and its scheme's categories.
        EXPECT_EQ(w.Site_Name->text(), QStringLiteral("BRAVO"));
        EXPECT_EQ(w.Cat_Type->currentText(), QStringLiteral("Cat1"));
        EXPECT_EQ(w.Cat_Type->count(), 3);
        EXPECT_TRUE(w.Cat_List->toPlainText().startsWith(QStringLiteral("Business\nComputers\n")));
        program.reset();
        folder.Remove(relative);
    }
}

// QAbstractButton::click checks the button as a keyboard press would, without opening the dialog,
// so the queued name stays pending; a right-button release does open it and takes the empty name
// as a cancel.
TEST_F(ChoiceTest, CustomDialogOpensOnEveryMouseReleaseAndNeverFromTheKeyboard)
{
    TTallix &w = start();
    Dialogs::QueueFileName(QString());
    w.Custom->click(); // as the keyboard would: the button is checked, nothing is asked
    EXPECT_TRUE(w.Custom->isChecked());
    EXPECT_EQ(Dialogs::PendingAnswers(), 1);

    QTest::mouseClick(w.Custom, Qt::RightButton); // cancelled: the classifieds stay loaded
    EXPECT_EQ(Dialogs::PendingAnswers(), 0);
    EXPECT_EQ(w.KeyList->count(), 3);
    EXPECT_EQ(w.Loaded->text(), native(QStringLiteral("data/data.vqc")));

    // A plain one-line file with an empty scheme, loaded through a left click while Custom is
    // already checked.
    folder.Write(QStringLiteral("data/custom/again.vqr"),
                 record(QStringLiteral("Again"), QString()).toLatin1());
    Dialogs::QueueFileName(native(QStringLiteral("data/custom/again.vqr")));
    QTest::mouseClick(w.Custom, Qt::LeftButton); // already checked: still asks
    EXPECT_EQ(ListTexts(w.KeyList), QStringList{QStringLiteral("Again")});
}

// The queued name points to a file that does not exist, so opening fails with a single box and the
// classifieds stay loaded.
TEST_F(ChoiceTest, UnreadableCustomFileKeepsTheDatabase)
{
    TTallix &w = start();
    Dialogs::QueueFileName(native(QStringLiteral("data/custom/none.vqr")));
    QTest::mouseClick(w.Custom, Qt::LeftButton);
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_TRUE(Dialogs::ShownBoxes()[0].text.startsWith(QStringLiteral("Cannot open file ")));
    EXPECT_EQ(w.KeyList->count(), 3);
    EXPECT_EQ(w.Loaded->text(), native(QStringLiteral("data/data.vqc")));
}

// Each row replaces batch.vqr after start-up and toggles Batch so the handler rereads the file.
// With 3 records: 3 + 5 + 2 = 10 when count2 is 2, 3 + 5 = 8 when it is 0, and 3 when the option
// is off or the file is missing.
TEST_F(ChoiceTest, BatchCountFollowsTheHiddenOption)
{
    const struct
    {
        const char *name;
        QByteArray file;
        bool checked;
        QStringList batches;
        const char *count;
    } rows[] = {
        {"second list used",
         "[count]\r\ncount=5\r\ncount2=2\r\n[batchlist]\r\nOne=\r\n[batchlist2]\r\nTwo=\r\n",
         true,
         {QStringLiteral("One"), QStringLiteral("Two")},
         "10"},
        {"second list unused",
         "[count]\r\ncount=5\r\ncount2=0\r\n[batchlist]\r\nOne=\r\n[batchlist2]\r\nTwo=\r\n",
         true,
         {QStringLiteral("One")},
         "8"},
        {"option off",
         "[count]\r\ncount=5\r\ncount2=0\r\n[batchlist]\r\nOne=\r\n",
         false,
         {QStringLiteral("One")},
         "3"},
        {"no batch file", QByteArray(), true, {}, "3"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TTallix &w = start();
        if (row.file.isEmpty())
            folder.Remove(QStringLiteral("data/batch.vqr"));
        else
            folder.Write(QStringLiteral("data/batch.vqr"), row.file);
        // Setting the opposite state first makes the click always end with Batch equal to
        // row.checked and always change the state.
        w.Batch->setChecked(!row.checked);
        w.Batch->click();
        EXPECT_EQ(ListTexts(w.ListBox3), row.batches);
        // The count includes ignored engines: the run's bar maxima take them off.
        EXPECT_EQ(w.Bcount->text(), QString::fromLatin1(row.count));
        program.reset();
    }
}

TEST_F(ChoiceTest, ChoosingASchemeShowsItsCategoriesAndRefillingKeepsTheText)
{
    TTallix &w = start();
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is emitted by hand to run the scheme handler.
    w.Cat_Type->setCurrentIndex(2);
    emit w.Cat_Type->activated(2);
    EXPECT_EQ(w.Cat_Type->currentText(), QStringLiteral("Cat3"));
    const QString cat3 = w.Cat_List->toPlainText();
    EXPECT_FALSE(cat3.isEmpty());

    // Refilling the scheme names keeps typed text, and showing the categories of a scheme with no
    // section leaves the list empty.
    w.Cat_Type->setEditText(QStringLiteral("Typed"));
    w.FillSchemeNames();
    EXPECT_EQ(w.Cat_Type->currentText(), QStringLiteral("Typed"));
    EXPECT_EQ(w.Cat_Type->count(), 3);
    w.ShowSchemeCategories();
    EXPECT_TRUE(w.Cat_List->toPlainText().isEmpty());
}
