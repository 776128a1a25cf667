/*
 * Tests the engine record editor on the main window: clicking an engine fills the fields, the
 * category list and the list view; Clear and Add build and validate a record; and Delete removes
 * it and shows a neighbour. It also covers Save and Save As, which write plain or scrambled files
 * depending on the name, and the ignore-list buttons, which move engines between EngineList and
 * ExcludeList and rewrite exclude.tmp. SetUp writes four classifieds (Bravo ignored), two search
 * engines and a batch file, starts the program and drops its start-up boxes. Widgets are found by
 * object name, and list rows are clicked with the real mouse, so selection follows a user's
 * clicks.
 */
#include "platform/ui/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/ui/ListItems.h"
#include "platform/TextLines.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ByteScrambler.h"
#include "workbench/EngineRecord.h"
#include "workbench/ui/Program.h"

#include "tests/support/ProgramFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <ostream>

// Readable failures: QString is printed as text (found by argument-dependent lookup).
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Fills Site_Url, cgi_url, Title_Name, the scheme and the method; the method defaults to POST, so
// only records built with GET check the Get radio button.
QString record(const QString &name, const QString &scheme, const QString &method = QStringLiteral("POST"))
{
    QStringList fields(EngineRecord::kFieldCount);
    fields[EngineRecord::Site_Url] = QStringLiteral("http://www.example.com/%1/").arg(name.toLower());
    fields[EngineRecord::cgi_url] = QStringLiteral("http://%1.example.invalid/add").arg(name.toLower());
    fields[EngineRecord::Title_Name] = QStringLiteral("title");
    fields[EngineRecord::Cat_Type] = scheme;
    fields[EngineRecord::Method] = method;
    return EngineRecord::BuildLine(name, fields);
}

// Joins the lines and encodes them as the shipped database files are stored.
QByteArray scrambled(const QStringList &lines) { return ByteScrambler::Encode(TextLines::Join(lines)); }

// Bravo is ignored, so KeyList starts as Alpha, Charlie, Delta; the three schemes differ so that a
// change of category list can be seen.
const QStringList kData = {record(QStringLiteral("Alpha"), QStringLiteral("Cat1")),
                           record(QStringLiteral("Bravo"), QStringLiteral("Cat1")),
                           record(QStringLiteral("Charlie"), QStringLiteral("Cat2"), QStringLiteral("GET")),
                           record(QStringLiteral("Delta"), QStringLiteral("Cat3"))};
const QStringList kEngines = {record(QStringLiteral("Echo"), QStringLiteral("Cat1")),
                              record(QStringLiteral("Foxtrot"), QStringLiteral("Cat2"))};

class EditorTest : public ::testing::Test
{
protected:
    // The first clear drops boxes from earlier tests, and the second drops any box start-up
    // raised, so each test counts only its own.
    void SetUp() override
    {
        Dialogs::ClearShown();
        folder.Write(QStringLiteral("data/data.vqc"), scrambled(kData));
        folder.Write(QStringLiteral("data/engines.vqc"), scrambled(kEngines));
        // "Bravo" is ignored, in another letter case.
        folder.Write(QStringLiteral("data/exclude.tmp"), "bravo\r\n");
        // "Batch Net" is the one batch entry; Add refuses an action url containing that name.
        folder.Write(QStringLiteral("data/batch.vqr"), "[count]\r\ncount=2\r\n[batchlist]\r\nBatch Net=\r\n");
        QDir::setCurrent(folder.Path());
        program = StartTestProgram();
        Dialogs::ClearShown();
    }
    void TearDown() override { program.reset(); }

    TTallix &w() { return *program->Tallix; }
    void click(const char *button) { w().findChild<QPushButton *>(QLatin1String(button))->click(); }
    // Field index f maps to the line edit whose object name is that field's name in
    // EngineRecord::FieldNames.
    QLineEdit *field(int f)
    {
        return w().findChild<QLineEdit *>(EngineRecord::FieldNames()[static_cast<size_t>(f)]);
    }
    QLineEdit *siteName() { return w().findChild<QLineEdit *>(QStringLiteral("Site_Name")); }
    // Page 2 also needs PageControl3 on TabSheet8, where the ignore lists are; processing events
    // lets the shown widgets lay out before item rectangles are used for clicks.
    void showPage(int index)
    {
        w().TabbedNotebook1->setCurrentIndex(index);
        if (index == 2)
            w().PageControl3->setCurrentWidget(w().TabSheet8);
        QApplication::processEvents();
    }
    // Scrolls the row into view and clicks its centre on the viewport, so selection follows mouse
    // rules and Ctrl adds to it.
    static void clickRow(QListWidget *list, int row, Qt::KeyboardModifiers modifiers = {})
    {
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                          list->visualItemRect(list->item(row)).center());
    }
    // Page 5 holds KeyList; the row is found by text, so the name must be listed, not ignored.
    void clickEngine(const QString &name)
    {
        showPage(5);
        const qsizetype row = ListTexts(w().KeyList).indexOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        clickRow(w().KeyList, static_cast<int>(row));
    }
    // An empty log yields a default Shown, so expectBox fails on its fields instead of reading
    // past an empty list.
    Dialogs::Shown lastBox() const
    {
        return Dialogs::ShownBoxes().isEmpty() ? Dialogs::Shown{} : Dialogs::ShownBoxes().last();
    }
    void expectBox(const QString &caption, const QString &text,
                   Dialogs::Icon icon = Dialogs::Icon::Exclamation)
    {
        const Dialogs::Shown box = lastBox();
        EXPECT_EQ(box.caption, caption);
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.icon, icon);
    }
    QStringList lines(const QString &relative, bool isScrambled) const
    {
        const QByteArray bytes = folder.Read(relative);
        return TextLines::Split(isScrambled ? ByteScrambler::Decode(bytes) : bytes);
    }
    // Column 1 of a top-level row; the tests use row 0 for the name, 2 for cgi_url, 16 for
    // Title_Name, 19 for Cat_Type and 20 for Method.
    QString listView(int row) { return w().ListView1->topLevelItem(row)->text(1); }

    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;
};

// Charlie is the one GET record, so the Get button must be checked; its category list must equal
// the Cat2 section joined with newlines.
TEST_F(EditorTest, ClickingAnEngineShowsItsRecordCategoriesAndListView)
{
    clickEngine(QStringLiteral("Charlie"));
    EXPECT_EQ(siteName()->text(), QStringLiteral("Charlie"));
    EXPECT_EQ(field(EngineRecord::cgi_url)->text(), QStringLiteral("http://charlie.example.invalid/add"));
    EXPECT_TRUE(w().Get->isChecked());
    EXPECT_EQ(w().Cat_Type->currentText(), QStringLiteral("Cat2"));
    EXPECT_EQ(w().Cat_List->toPlainText(),
              w().CategoryTable->ReadSection(QStringLiteral("Cat2")).join(u'\n'));
    EXPECT_EQ(listView(0), QStringLiteral("Charlie"));
    EXPECT_EQ(listView(2), QStringLiteral("http://charlie.example.invalid/add"));
    EXPECT_EQ(listView(16), QStringLiteral("title"));
    EXPECT_EQ(listView(19), QStringLiteral("Cat2"));
    EXPECT_EQ(listView(20), QStringLiteral("GET"));

    // The keyboard moves through the list as clicks do.
    w().KeyList->setFocus();
    // Down from Charlie lands on Delta because the ignored Bravo is not listed, and the list view
    // and categories follow the key.
    QTest::keyClick(w().KeyList, Qt::Key_Down);
    EXPECT_EQ(siteName()->text(), QStringLiteral("Delta"));
    EXPECT_EQ(listView(20), QStringLiteral("POST"));
    EXPECT_EQ(w().Cat_List->toPlainText(),
              w().CategoryTable->ReadSection(QStringLiteral("Cat3")).join(u'\n'));
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

// Method and Cat_Type are skipped in the loop; they are checked through the scheme box and the
// Post button below.
TEST_F(EditorTest, ClearEmptiesTheEditorAndChecksPost)
{
    clickEngine(QStringLiteral("Charlie"));
    click("BaseClear");
    EXPECT_TRUE(siteName()->text().isEmpty());
    for (int f = 0; f < EngineRecord::kFieldCount; ++f)
        if (f != EngineRecord::Method && f != EngineRecord::Cat_Type) {
            EXPECT_TRUE(field(f)->text().isEmpty()) << f;
        }
    EXPECT_TRUE(w().Cat_Type->currentText().isEmpty());
    EXPECT_TRUE(w().Post->isChecked());
}

// Blanks in the name become underscores before storing, the GET choice appears as "|GET|" in the
// line, and the count goes from 4 to 5.
TEST_F(EditorTest, AddStoresANewEngineInMemoryWithBlanksOfTheNameAsUnderscores)
{
    const QByteArray before = folder.Read(QStringLiteral("data/data.vqc"));
    click("BaseClear");
    siteName()->setText(QStringLiteral("my engine one"));
    field(EngineRecord::cgi_url)->setText(QStringLiteral("http://mine.example.invalid/add"));
    w().Get->setChecked(true);
    click("BaseAdd");

    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    EXPECT_EQ(siteName()->text(), QStringLiteral("my_engine_one"));
    const QStringList listed = {QStringLiteral("Alpha"), QStringLiteral("Charlie"), QStringLiteral("Delta"),
                                QStringLiteral("my_engine_one")};
    EXPECT_EQ(ListTexts(w().KeyList), listed);
    EXPECT_EQ(ListTexts(w().EngineList), listed);
    EXPECT_EQ(w().KeyList->currentItem()->text(), QStringLiteral("my_engine_one"));
    const QString stored = w().Engines().Strings(w().Engines().IndexOfName(QStringLiteral("my_engine_one")));
    EXPECT_EQ(stored, EngineRecord::BuildLine(QStringLiteral("my_engine_one"), w().EditorFields()));
    EXPECT_TRUE(stored.contains(QLatin1String("|GET|")));
    EXPECT_EQ(w().Engines().Count(), 5);
    // Only Save writes the file.
    EXPECT_EQ(folder.Read(QStringLiteral("data/data.vqc")), before);
}

// Each case clears the editor, sets a name and at most one field, then clicks Add; every case must
// show one box and leave the database and both lists as they were.
TEST_F(EditorTest, AddRefusesWhatWouldNotMakeASoundRecord)
{
    struct Case
    {
        const char *name;
        QString siteName;
        int field; // -1: none
        QString value;
        QString caption;
        QString text;
        QString shownName; // Site_Name after the click
    };
    const QString invalid = QStringLiteral("Invalid Record");
    const Case cases[] = {
        {"empty name",
         QString(),
         -1,
         {},
         QStringLiteral("No Session Name"),
         QStringLiteral("You have no Site_Name to save."),
         QString()},
        {"batch name in the action url", QStringLiteral("new one"), EngineRecord::cgi_url,
         QStringLiteral("http://x.invalid/Batch Net/add"), QStringLiteral("Already Exists"),
         QStringLiteral("This page is already included in the batch submissions."),
         QStringLiteral("new_one")},
        {"name with =",
         QStringLiteral("a=b"),
         -1,
         {},
         invalid,
         QStringLiteral("The Site_Name can not hold \"=\"."),
         QStringLiteral("a=b")},
        {"name with a line break",
         QStringLiteral("a\nb"),
         -1,
         {},
         invalid,
         QStringLiteral("The Site_Name can not hold a line break."),
         QStringLiteral("a\nb")},
        {"action url with |", QStringLiteral("Neu"), EngineRecord::cgi_url, QStringLiteral("http://x|y"),
         invalid, QStringLiteral("The field cgi_url can not hold \"|\"."), QStringLiteral("Neu")},
        {"hidden values with CR LF", QStringLiteral("Neu"), EngineRecord::Hidden,
         QStringLiteral("&a=1\r\n&b=2"), invalid,
         QStringLiteral("The field Hidden can not hold a line break."), QStringLiteral("Neu")},
        {"keyword with |", QStringLiteral("Neu"), EngineRecord::Key1_Name + 2, QStringLiteral("k|w"), invalid,
         QStringLiteral("The field Key3_Name can not hold \"|\"."), QStringLiteral("Neu")},
        {"scheme with |", QStringLiteral("Neu"), EngineRecord::Cat_Type, QStringLiteral("Cat|1"), invalid,
         QStringLiteral("The field Cat_Type can not hold \"|\"."), QStringLiteral("Neu")},
        {"country with a NUL", QStringLiteral("Neu"), EngineRecord::Country_Name,
         QStringLiteral("co") + QChar(u'\0') + QStringLiteral("untry"), invalid,
         QStringLiteral("The field Country_Name can not hold a null character."), QStringLiteral("Neu")},
    };
    const QStringList databaseBefore = w().Engines().Lines();
    const QStringList listedBefore = ListTexts(w().KeyList);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs::ClearShown();
        click("BaseClear");
        siteName()->setText(c.siteName);
        // Cat_Type is edited through the scheme box's text, not a line edit.
        if (c.field == EngineRecord::Cat_Type)
            w().Cat_Type->setEditText(c.value);
        else if (c.field >= 0)
            field(c.field)->setText(c.value);
        click("BaseAdd");
        ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
        expectBox(c.caption, c.text);
        // The blank-to-underscore change is shown even when the record is refused, as "new_one"
        // shows.
        EXPECT_EQ(siteName()->text(), c.shownName);
        EXPECT_EQ(w().Engines().Lines(), databaseBefore);
        EXPECT_EQ(ListTexts(w().KeyList), listedBefore);
        EXPECT_EQ(ListTexts(w().EngineList), listedBefore);
    }
}

// Runs No, then Yes; a name matching a listed one in another case asks the duplicate question, and
// only Yes replaces the Charlie line with one starting with the typed "charlie".
TEST_F(EditorTest, AddOfAListedNameReplacesItsRecordOnlyWhenAnsweredYes)
{
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        Dialogs::ClearShown();
        clickEngine(QStringLiteral("Charlie"));
        siteName()->setText(QStringLiteral("charlie"));
        field(EngineRecord::Title_Name)->setText(QStringLiteral("newtitle"));
        if (yes)
            Dialogs::QueueAnswer(QMessageBox::Yes);
        click("BaseAdd");
        ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
        expectBox(QStringLiteral("Duplicate Name"),
                  QStringLiteral("This Name already exists.\nDo you wish to modify it  ?"),
                  Dialogs::Icon::Question);

        const QStringList stored = w().Engines().Lines();
        ASSERT_EQ(stored.size(), 4);
        // Bravo is ignored and sorts before Charlie: its record stays as it was.
        EXPECT_EQ(stored[0], kData[0]);
        EXPECT_EQ(stored[1], kData[1]);
        EXPECT_EQ(stored[3], kData[3]);
        if (yes) {
            EXPECT_TRUE(stored[2].startsWith(QLatin1String("charlie=")));
            EXPECT_TRUE(stored[2].contains(QLatin1String("|newtitle|")));
        } else {
            EXPECT_EQ(stored[2], kData[2]);
        }
        // Both answers leave the list and the selection on "Charlie".
        EXPECT_EQ(ListTexts(w().KeyList),
                  QStringList({QStringLiteral("Alpha"), QStringLiteral("Charlie"), QStringLiteral("Delta")}));
        EXPECT_EQ(w().KeyList->currentItem()->text(), QStringLiteral("Charlie"));
    }
}

// An ignored name is not checked as a duplicate, so Add stores a fifth record beside the old Bravo
// and lists it, while "bravo" stays in ExcludeList.
TEST_F(EditorTest, AddUnderAnIgnoredNameAddsWithoutAQuestion)
{
    click("BaseClear");
    siteName()->setText(QStringLiteral("Bravo"));
    field(EngineRecord::cgi_url)->setText(QStringLiteral("http://other.example.invalid/"));
    click("BaseAdd");
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    EXPECT_EQ(w().Engines().Count(), 5);
    const QStringList listed = {QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"),
                                QStringLiteral("Delta")};
    EXPECT_EQ(ListTexts(w().KeyList), listed);
    EXPECT_EQ(ListTexts(w().EngineList), listed);
    EXPECT_EQ(ListTexts(w().ExcludeList), QStringList{QStringLiteral("bravo")});
}

// Steps run in sequence on one database: deleting a middle row shows the next, deleting the last
// shows the first, and deleting the only one leaves the editor empty.
TEST_F(EditorTest, DeleteRemovesTheEngineAndShowsItsNeighbour)
{
    // The lists are refilled at the end of start-up, so nothing is selected yet.
    ASSERT_TRUE(w().KeyList->selectedItems().isEmpty());
    click("BaseDelete");
    expectBox(QStringLiteral("No Item"), QStringLiteral("You have not selected an item to Delete"));

    struct Step
    {
        const char *name;
        QString clicked;
        QString shown;
        QStringList left;
        QString scheme; // of the record shown after the delete
    };
    const Step steps[] = {
        {"middle",
         QStringLiteral("Charlie"),
         QStringLiteral("Delta"),
         {QStringLiteral("Alpha"), QStringLiteral("Delta")},
         QStringLiteral("Cat3")},
        {"last",
         QStringLiteral("Delta"),
         QStringLiteral("Alpha"),
         {QStringLiteral("Alpha")},
         QStringLiteral("Cat1")},
        {"only", QStringLiteral("Alpha"), QString(), {}, QString()},
    };
    const auto categories = [this](const QString &scheme) {
        return w().CategoryTable->ReadSection(scheme).join(u'\n');
    };
    // The category texts must differ, or the category check after each delete could pass with the
    // wrong scheme.
    ASSERT_NE(categories(QStringLiteral("Cat2")), categories(QStringLiteral("Cat3")));
    ASSERT_NE(categories(QStringLiteral("Cat3")), categories(QStringLiteral("Cat1")));
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        Dialogs::ClearShown();
        clickEngine(s.clicked);
        click("BaseDelete");
        EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
        EXPECT_EQ(ListTexts(w().KeyList), s.left);
        EXPECT_EQ(ListTexts(w().EngineList), s.left);
        EXPECT_EQ(w().Engines().IndexOfName(s.clicked), -1);
        EXPECT_EQ(siteName()->text(), s.shown);
        EXPECT_EQ(listView(0), s.shown);
        if (!s.left.isEmpty()) {
            EXPECT_EQ(w().KeyList->currentItem()->text(), s.shown);
        }
        // The expected batch count is the listed names plus 2 at each step.
        EXPECT_EQ(w().Bcount->text(), QString::number(s.left.size() + 2));
        EXPECT_EQ(w().Cat_Type->currentText(), s.scheme);
        EXPECT_EQ(w().Cat_List->toPlainText(), categories(s.scheme))
            << "the category list follows the record shown";
    }
    // The ignored engine's record stays; the file is untouched.
    EXPECT_EQ(w().Engines().Lines(), QStringList{kData[1]});
    EXPECT_EQ(lines(QStringLiteral("data/data.vqc"), true), kData);
}

// Cases run in order on one program, each loading a file, adding "Added" and saving; with no
// answer queued, the Save As question does not lead to a new file and the loaded file is rewritten
// in the form it was read.
TEST_F(EditorTest, SaveRewritesTheLoadedFileInTheFormItWasRead)
{
    folder.Write(QStringLiteral("data/custom/x.cqv"), scrambled({kEngines[0]}));
    folder.Write(QStringLiteral("data/custom/x.vqr"), TextLines::Join({kEngines[1]}));
    struct Case
    {
        const char *name;
        const char *radio;
        QString custom; // chosen in the open dialog
        QString file;
        bool isScrambled;
        bool removedMeanwhile = false;
    };
    const Case cases[] = {
        {"classifieds at start", nullptr, {}, QStringLiteral("data/data.vqc"), true},
        {"search engines", "EngineCk", {}, QStringLiteral("data/engines.vqc"), true},
        {"search engines, file removed meanwhile",
         nullptr,
         {},
         QStringLiteral("data/engines.vqc"),
         true,
         true},
        {"custom .cqv", "Custom", QStringLiteral("data/custom/x.cqv"), QStringLiteral("data/custom/x.cqv"),
         true},
        {"custom .vqr", "Custom", QStringLiteral("data/custom/x.vqr"), QStringLiteral("data/custom/x.vqr"),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs::ClearShown();
        if (c.radio && !c.custom.isEmpty()) {
            Dialogs::QueueFileName(folder.File(c.custom));
            QTest::mouseClick(w().Custom, Qt::LeftButton);
        } else if (c.radio) {
            w().findChild<QRadioButton *>(QLatin1String(c.radio))->click();
        }
        // Confirms which file is loaded before saving by comparing the label, cleaned and with
        // forward slashes, to the expected path.
        ASSERT_EQ(QDir::cleanPath(QDir::fromNativeSeparators(w().Loaded->text())), folder.File(c.file));
        click("BaseClear");
        siteName()->setText(QStringLiteral("Added"));
        click("BaseAdd");
        // Deleting the file makes Save create it again rather than overwrite it.
        if (c.removedMeanwhile)
            folder.Remove(c.file);
        // Drops any box Add raised, such as a duplicate question when "Added" already exists, so
        // only Save's question is counted.
        Dialogs::ClearShown();
        click("BitBtn4");
        ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
        expectBox(QStringLiteral("Save As"),
                  QStringLiteral("Do you want to save this file as a custom database?"),
                  Dialogs::Icon::Question);
        EXPECT_EQ(lines(c.file, c.isScrambled), w().Engines().Lines());
        // The bytes must match exactly: scrambled for the .vqc and .cqv files, plain for the .vqr
        // file.
        EXPECT_EQ(folder.Read(c.file),
                  c.isScrambled ? ByteScrambler::Encode(w().Engines().Text()) : w().Engines().Text());
    }
}

// Answered Yes, Save As turns a .vqr name or a name without extension into .cqv and writes it
// scrambled; .cqv in any case is kept, and any other extension stays plain.
TEST_F(EditorTest, SaveAsCustomDatabaseWritesScrambledUnderACqvName)
{
    struct Case
    {
        const char *name;
        QString chosen;
        QString written;
        bool isScrambled;
    };
    const Case cases[] = {
        {".vqr in any case", QStringLiteral("Mine.VqR"), QStringLiteral("Mine.cqv"), true},
        {"no extension", QStringLiteral("Plain"), QStringLiteral("Plain.cqv"), true},
        {".cqv", QStringLiteral("Other.CQV"), QStringLiteral("Other.CQV"), true},
        {"another extension stays plain", QStringLiteral("List.txt"), QStringLiteral("List.txt"), false},
    };
    const QString loaded = w().Loaded->text();
    const QByteArray before = folder.Read(QStringLiteral("data/data.vqc"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs::ClearShown();
        Dialogs::QueueAnswer(QMessageBox::Yes);
        Dialogs::QueueFileName(folder.File(QStringLiteral("data/custom/") + c.chosen));
        click("BitBtn4");
        EXPECT_EQ(Dialogs::ShownBoxes().size(), 1);
        EXPECT_EQ(Dialogs::PendingAnswers(), 0);
        const QString written = QStringLiteral("data/custom/") + c.written;
        ASSERT_TRUE(QFile::exists(folder.File(written)));
        EXPECT_EQ(lines(written, c.isScrambled), w().Engines().Lines());
        if (c.chosen != c.written) {
            EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("data/custom/") + c.chosen)));
        }
        // After Save As the label names the written file, so a later Save goes there.
        EXPECT_EQ(w().Loaded->text(), QDir::toNativeSeparators(folder.File(written)))
            << "the label names the file the database in memory now is";
    }
    EXPECT_NE(w().Loaded->text(), loaded);
    // "Save" answered No now rewrites the file saved last, as it was written (plain), not data.vqc.
    Dialogs::ClearShown();
    Dialogs::QueueAnswer(QMessageBox::No);
    // Emptying List.txt first shows that the following Save really rewrites it.
    folder.Write(QStringLiteral("data/custom/List.txt"), "");
    click("BitBtn4");
    EXPECT_EQ(lines(QStringLiteral("data/custom/List.txt"), false), w().Engines().Lines());
    EXPECT_EQ(folder.Read(QStringLiteral("data/data.vqc")), before);

    // Cancelling the dialog writes nothing.
    Dialogs::ClearShown();
    // Yes with no file name queued cancels the dialog, so nothing is written and no default .cqv
    // name appears.
    Dialogs::QueueAnswer(QMessageBox::Yes);
    click("BitBtn4");
    EXPECT_EQ(folder.Read(QStringLiteral("data/data.vqc")), before);
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("data/custom/Custom.cqv"))));
}

// Mine.vqr becomes Mine.cqv, which already exists, so a second question follows; its answer is
// queued only on the Yes pass, and only then is "keep" overwritten.
TEST_F(EditorTest, SaveAsAsksBeforeReplacingTheFileTheNameTurnedInto)
{
    folder.Write(QStringLiteral("data/custom/Mine.cqv"), "keep");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        Dialogs::ClearShown();
        Dialogs::QueueAnswer(QMessageBox::Yes);
        if (yes)
            Dialogs::QueueAnswer(QMessageBox::Yes);
        Dialogs::QueueFileName(folder.File(QStringLiteral("data/custom/Mine.vqr")));
        click("BitBtn4");
        ASSERT_EQ(Dialogs::ShownBoxes().size(), 2);
        EXPECT_EQ(lastBox().caption, QStringLiteral("Confirm Save As"));
        EXPECT_EQ(lastBox().icon, Dialogs::Icon::Question);
        EXPECT_EQ(folder.Read(QStringLiteral("data/custom/Mine.cqv")) == "keep", !yes);
    }
}

// Merging both shipped files refuses Save; a cancelled custom dialog checks Custom but keeps the
// merged database, so Save is still refused and neither file changes.
TEST_F(EditorTest, SaveIsRefusedWhileBothShippedDatabasesAreLoaded)
{
    const QByteArray data = folder.Read(QStringLiteral("data/data.vqc"));
    const QByteArray engines = folder.Read(QStringLiteral("data/engines.vqc"));
    w().RadioButton1->click();
    ASSERT_TRUE(w().LoadedIsMerged);
    struct Case
    {
        const char *name;
        bool cancelCustom;
    };
    for (const Case c : {Case{"All Engines chosen", false}, Case{"custom dialog cancelled after", true}}) {
        SCOPED_TRACE(c.name);
        if (c.cancelCustom) {
            QTest::mouseClick(w().Custom, Qt::LeftButton);
            ASSERT_TRUE(w().Custom->isChecked());
            ASSERT_FALSE(w().RadioButton1->isChecked());
        }
        Dialogs::ClearShown();
        Dialogs::QueueAnswer(QMessageBox::Ok);
        Dialogs::QueueAnswer(QMessageBox::No);
        click("BitBtn4");
        ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
        expectBox(QStringLiteral("Overwrite not allowed"),
                  QStringLiteral("Sorry you can not Save while All Engines are selected"));
        EXPECT_EQ(folder.Read(QStringLiteral("data/data.vqc")), data);
        EXPECT_EQ(folder.Read(QStringLiteral("data/engines.vqc")), engines);
    }
}

// Loads a custom file, then removes its folder so Save cannot create the file; the error names the
// native path, the database stays, and the folder is not made again.
TEST_F(EditorTest, SaveThatCannotWriteReportsAndKeepsTheDatabase)
{
    const QString dir = folder.File(QStringLiteral("gone"));
    folder.Write(QStringLiteral("gone/y.vqr"), TextLines::Join({kEngines[0]}));
    Dialogs::QueueFileName(dir + QStringLiteral("/y.vqr"));
    QTest::mouseClick(w().Custom, Qt::LeftButton);
    ASSERT_TRUE(QDir(dir).removeRecursively());
    const QStringList stored = w().Engines().Lines();
    Dialogs::ClearShown();
    click("BitBtn4");
    expectBox(QStringLiteral("Brevane Tallix"),
              QStringLiteral("Cannot create file ") +
                  QDir::toNativeSeparators(dir + QStringLiteral("/y.vqr")),
              Dialogs::Icon::Error);
    EXPECT_EQ(w().Engines().Lines(), stored);
    EXPECT_FALSE(QFile::exists(dir));
}

// With no classifieds file, start-up loads nothing and the label keeps its text "Loaded"; Save
// then fails on that name and no such file appears.
TEST_F(EditorTest, SaveBeforeAnyDatabaseWasLoadedWritesNoFile)
{
    folder.Remove(QStringLiteral("data/data.vqc"));
    program.reset();
    QDir::setCurrent(folder.Path());
    program = StartTestProgram();
    ASSERT_EQ(w().Loaded->text(), QStringLiteral("Loaded"));
    Dialogs::ClearShown();
    click("BitBtn4");
    expectBox(QStringLiteral("Brevane Tallix"), QStringLiteral("Cannot create file Loaded"),
              Dialogs::Icon::Error);
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("reports/Loaded"))));
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("Loaded"))));
}

TEST_F(EditorTest, IgnoreListButtonsMoveEnginesAndRewriteTheFile)
{
    // Names no database holds may stay in the file.
    folder.Write(QStringLiteral("data/exclude.tmp"), "bravo\r\nNowhere\r\n");
    // The ignore list is read at start-up, so the program is restarted after rewriting it.
    program.reset();
    QDir::setCurrent(folder.Path());
    program = StartTestProgram();
    Dialogs::ClearShown();
    showPage(2);
    ASSERT_EQ(ListTexts(w().ExcludeList), QStringList({QStringLiteral("bravo"), QStringLiteral("Nowhere")}));

    // Both buttons with nothing selected show the same box.
    for (const char *button : {"SpeedButton1", "SpeedButton2"}) {
        SCOPED_TRACE(button);
        Dialogs::ClearShown();
        click(button);
        expectBox(QStringLiteral("No Item"), QStringLiteral("You have not selected an item to Remove"));
    }

    // Three selected engines go to the ignore list together.
    clickRow(w().EngineList, 0);
    clickRow(w().EngineList, 1, Qt::ControlModifier);
    clickRow(w().EngineList, 2, Qt::ControlModifier);
    Dialogs::ClearShown();
    click("SpeedButton1");
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    EXPECT_TRUE(ListTexts(w().EngineList).isEmpty());
    EXPECT_TRUE(ListTexts(w().KeyList).isEmpty());
    EXPECT_EQ(folder.Read(QStringLiteral("data/exclude.tmp")),
              "Alpha\r\nbravo\r\nCharlie\r\nDelta\r\nNowhere\r\n");
    EXPECT_EQ(ListTexts(w().ExcludeList), lines(QStringLiteral("data/exclude.tmp"), false));

    // Back: a name the database holds returns to both lists; one it does not hold just leaves.
    clickRow(w().ExcludeList, 1);
    clickRow(w().ExcludeList, 4, Qt::ControlModifier);
    click("SpeedButton2");
    EXPECT_EQ(ListTexts(w().EngineList), QStringList{QStringLiteral("bravo")});
    EXPECT_EQ(ListTexts(w().KeyList), QStringList{QStringLiteral("bravo")});
    EXPECT_EQ(folder.Read(QStringLiteral("data/exclude.tmp")), "Alpha\r\nCharlie\r\nDelta\r\n");
    EXPECT_EQ(ListTexts(w().ExcludeList), lines(QStringLiteral("data/exclude.tmp"), false));
}

// Both shipped files hold a different "Shared" line, so the merged listing shows it twice;
// ignoring one row removes both.
TEST_F(EditorTest, IgnoreListKeepsEachNameOnceInEveryList)
{
    // "Shared" differs between the two shipped files, so "All Engines" lists it twice.
    folder.Write(QStringLiteral("data/engines.vqc"),
                 scrambled({kEngines[0], record(QStringLiteral("Shared"), QStringLiteral("Cat1"))}));
    folder.Write(QStringLiteral("data/data.vqc"),
                 scrambled({kData[0], kData[1], record(QStringLiteral("Shared"), QStringLiteral("Cat2"))}));
    program.reset();
    QDir::setCurrent(folder.Path());
    program = StartTestProgram();
    w().RadioButton1->click();
    showPage(2);
    const QStringList all = {QStringLiteral("Alpha"), QStringLiteral("Echo"), QStringLiteral("Shared"),
                             QStringLiteral("Shared")};
    ASSERT_EQ(ListTexts(w().EngineList), all);

    // Ignoring one line of a name ignores the engine: no copy is left to submit.
    clickRow(w().EngineList, 2);
    click("SpeedButton1");
    EXPECT_EQ(ListTexts(w().EngineList), QStringList({QStringLiteral("Alpha"), QStringLiteral("Echo")}));
    EXPECT_EQ(ListTexts(w().KeyList), ListTexts(w().EngineList));
    EXPECT_EQ(folder.Read(QStringLiteral("data/exclude.tmp")), "bravo\r\nShared\r\n");

    // An engine added under an ignored name is listed already; moving the name back lists it once.
    click("BaseClear");
    siteName()->setText(QStringLiteral("Bravo"));
    click("BaseAdd");
    ASSERT_EQ(ListTexts(w().EngineList).count(QStringLiteral("Bravo")), 1);
    clickRow(w().ExcludeList, 0);
    clickRow(w().ExcludeList, 1, Qt::ControlModifier);
    click("SpeedButton2");
    EXPECT_EQ(ListTexts(w().EngineList), QStringList({QStringLiteral("Alpha"), QStringLiteral("Bravo"),
                                                      QStringLiteral("Echo"), QStringLiteral("Shared")}));
    EXPECT_EQ(ListTexts(w().KeyList), ListTexts(w().EngineList));
    EXPECT_TRUE(ListTexts(w().ExcludeList).isEmpty());
    EXPECT_EQ(folder.Read(QStringLiteral("data/exclude.tmp")), QByteArray());
}

// A folder in the file's place makes both buttons fail with the same error, and all three lists
// stay as they were before the clicks.
TEST_F(EditorTest, IgnoreListThatCannotBeWrittenLeavesTheListsAsTheFileIs)
{
    showPage(2);
    folder.Remove(QStringLiteral("data/exclude.tmp"));
    // A folder in the file's place makes every write fail.
    ASSERT_TRUE(QDir(folder.Path()).mkpath(QStringLiteral("data/exclude.tmp")));
    const QStringList submit = ListTexts(w().EngineList);
    const QStringList ignored = ListTexts(w().ExcludeList);
    const QString expected = QStringLiteral("Cannot create file ") +
                             QDir::toNativeSeparators(folder.File(QStringLiteral("data/exclude.tmp")));

    clickRow(w().EngineList, 0);
    Dialogs::ClearShown();
    click("SpeedButton1");
    expectBox(QStringLiteral("Brevane Tallix"), expected, Dialogs::Icon::Error);
    clickRow(w().ExcludeList, 0);
    Dialogs::ClearShown();
    click("SpeedButton2");
    expectBox(QStringLiteral("Brevane Tallix"), expected, Dialogs::Icon::Error);

    EXPECT_EQ(ListTexts(w().EngineList), submit);
    EXPECT_EQ(ListTexts(w().KeyList), submit);
    EXPECT_EQ(ListTexts(w().ExcludeList), ignored);
}

} // namespace
