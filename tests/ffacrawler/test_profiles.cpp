/*
 * Drives the crawler's profile window through its buttons, combo box and keyboard, and checks what
 * reaches the profile store file, the crawler's panels and the message boxes. Each case starts the
 * test program on a copied program folder; the fixture then deletes the store, so opening the
 * crawler creates an empty one. Expected question boxes get their answers queued in `Dialogs`
 * before the click that shows them. `Dialogs::ShownBoxes` then gives caption, text and icon to
 * compare. Several cases end the program and start it again in the same folder to see what the
 * file kept.
 */
#include "ffacrawler/ui/CrawlerWindow.h"
#include "ffacrawler/ui/ProfileWindow.h"
#include "platform/ui/Dialogs.h"
#include "recordfile/ui/RDBView.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ui/Program.h"

#include "tests/support/ProgramFolder.h"
#include "tests/support/StrictAnswers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Fixture giving short access to the profile window, its record view and its name combo, plus
// helpers that save, select and list profiles.
class ProfilesTest : public ::testing::Test
{
protected:
    // These cases start from a store with no profile; the shipped one holds "default".
    ProfilesTest()
    {
        // The members below are built before this body runs, so the program is already started
        // here and only loses `setting.set` afterwards; any boxes shown during start-up are also
        // forgotten.
        Dialogs::ClearShown();
        folder.Remove(QStringLiteral("setting.set"));
    }

    // `CustomQ` is the profile window; `CRDB1` is its record view and `CkeyList` the editable
    // combo holding the profile names.
    TCustomQ &win() { return *program->CustomQ; }
    TRDBView &view() { return *win().CRDB1; }
    QComboBox &names() { return *win().CkeyList; }
    QString setting() const { return folder.File(QStringLiteral("setting.set")); }

    // Clicking `BitBtn2` on `Tallix` is the route used to open the crawler, which binds the view
    // to the store and loads the names.
    void openCrawler() { program->Tallix->BitBtn2->click(); }
    // "New", the name, the values, "Save".
    void saveNew(const QString &name, const QString &ckb, const QString &terms1 = QString())
    {
        win().Button1->click();
        names().setEditText(name);
        win().Ckb->setText(ckb);
        win().Csec->setText(QStringLiteral("30"));
        win().Cstring->setText(QStringLiteral("1"));
        win().Terms1->setPlainText(terms1);
        win().Button2->click();
    }
    void select(const QString &name)
    {
        // An unknown name fails the assertion and returns before the index is touched.
        const int index = names().findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        names().setCurrentIndex(index);
        // `setCurrentIndex` does not emit `activated`, which Qt sends only for a user's choice, so
        // it is emitted by hand to make the window load the profile.
        emit names().activated(index);
    }
    // The names as the combo shows them, in combo order; the cases compare them with sorted
    // expectations such as alpha, default, zeta.
    QStringList listed()
    {
        QStringList items;
        for (int i = 0; i < names().count(); ++i)
            items.append(names().itemText(i));
        return items;
    }
    // The profile names stored in the container file itself.
    QStringList namesOnDisk()
    {
        // A second handle on the same file, separate from the window's view, so the result shows
        // what the file holds rather than what the view has in memory.
        TRDB db;
        db.SetSaveOnClose(false);
        db.SetFileName(setting());
        QStringList keys;
        db.ListKeys(keys);
        return keys;
    }

    // Declared before `program`, so the folder copy exists before the program starts and is
    // destroyed only after it.
    ProgramFolderCopy folder;
    std::unique_ptr<Program> program = StartTestProgram();
};

TEST_F(ProfilesTest, BeforeTheCrawlerOpensTheControlsHoldTheFormDefaults)
{
    // Until the crawler is opened the view has no file, yet it already knows its panel and its
    // nine fields, and `Ckb` shows the form's 200, locked.
    EXPECT_FALSE(view().FileAssigned());
    EXPECT_EQ(view().Panel(), win().Panel2);
    EXPECT_EQ(view().FieldCount(), 9);
    EXPECT_EQ(win().Ckb->text(), QStringLiteral("200"));
    EXPECT_TRUE(win().Ckb->isReadOnly());
}

TEST_F(ProfilesTest, OpeningTheCrawlerCreatesAnEmptyStore)
{
    // Removed again, so this case depends on nothing left by the fixture.
    folder.Remove(QStringLiteral("setting.set"));
    openCrawler();
    EXPECT_TRUE(view().FileAssigned());
    EXPECT_TRUE(QFile::exists(setting()));
    EXPECT_EQ(names().count(), 0);
    EXPECT_EQ(win().Ckb->text(), QStringLiteral("200"));
    EXPECT_FALSE(view().EditMode());
    // The store's admin entries `RF.0000` to `RF.0008` name the nine controls in this order, from
    // `Ckb` to `Terms1`; each entry must equal the fixed prefix followed by that name.
    const char *records[] = {"Ckb.TEdit",    "Csec.TEdit",   "Memo3.TMemo",  "Memo1.TMemo", "Cstring.TEdit",
                             "Bonus2.TMemo", "Bonus1.TMemo", "Terms2.TMemo", "Terms1.TMemo"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(view().ReadAdminString(QByteArray("RF.000") + QByteArray::number(i)),
                  QStringLiteral("\x06.") + QLatin1String(records[i]));
}

TEST_F(ProfilesTest, OpeningTheCrawlerShowsTheDefaultProfile)
{
    openCrawler();
    saveNew(QStringLiteral("alpha"), QStringLiteral("111"));
    // Saving under "default" asks before overwriting, so the Yes is queued first; alpha and zeta
    // are saved without any question.
    Dialogs::QueueAnswer(QMessageBox::Yes);
    saveNew(QStringLiteral("default"), QStringLiteral("999"));
    saveNew(QStringLiteral("zeta"), QStringLiteral("333"));
    // Reopening selects "default" and shows its Ckb of 999, even though zeta was the profile saved
    // last.
    openCrawler();
    EXPECT_EQ(win().Ckb->text(), QStringLiteral("999"));
    EXPECT_EQ(listed(), QStringList({"alpha", "default", "zeta"}));
    EXPECT_EQ(names().currentText(), QStringLiteral("default"));
}

TEST_F(ProfilesTest, WithoutADefaultProfileTheLineAtTheCurrentIndexIsSelected)
{
    openCrawler();
    saveNew(QStringLiteral("zeta"), QStringLiteral("333"));
    saveNew(QStringLiteral("alpha"), QStringLiteral("111"));
    openCrawler();
    EXPECT_EQ(listed(), QStringList({"alpha", "zeta"}));
    // With no "default" profile the combo line follows the view's current record.
    EXPECT_EQ(names().currentIndex(), view().CurrentIndex());
}

// Each row builds a fresh store, optionally holding "default" with Ckb 111, optionally turns on
// case sensitivity, saves `name` with Ckb 5, then restarts and checks the file. In a
// case-insensitive store any spelling of default asks. The text names the stored profile when the
// spellings differ: "Default" over "default" gives `naming`, "default" over "default" gives
// `plain`. Yes to "DEFAULT" keeps the stored key "default" and only replaces its values (Ckb 5).
// With the switch on, "Default" is a different key, so it is stored beside "default" without a
// question.
TEST_F(ProfilesTest, EveryNameTheStoreTakesForDefaultAsksBeforeSaving)
{
    const QString plain =
        QStringLiteral("You are about to overwrite your default settings.\n Do you wish to continue  ?");
    const QString naming = QStringLiteral("You are about to overwrite your default settings (the profile "
                                          "\"default\").\n Do you wish to continue  ?");
    const struct
    {
        const char *name;
        bool storedFirst;                   // "default" with Ckb 111 is in the store
        bool caseSensitive;                 // the container's switch is on
        QMessageBox::StandardButton answer; // NoButton: no question expected
        QString question;
        QStringList namesAfter;
        const char *defaultCkbAfter; // nullptr: no default profile
    } rows[] = {
        {"default", false, false, QMessageBox::No, plain, {}, nullptr},
        {"default", false, false, QMessageBox::Yes, plain, {"default"}, "5"},
        {"default", true, false, QMessageBox::No, plain, {"default"}, "111"},
        {"Default", true, false, QMessageBox::No, naming, {"default"}, "111"},
        {"DEFAULT", true, false, QMessageBox::No, naming, {"default"}, "111"},
        {"DEFAULT", true, false, QMessageBox::Yes, naming, {"default"}, "5"},
        {"dEfAuLt", true, false, QMessageBox::Yes, naming, {"default"}, "5"},
        {"Default", true, true, QMessageBox::NoButton, QString(), {"Default", "default"}, "111"},
        {"default", true, true, QMessageBox::No, plain, {"default"}, "111"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.storedFirst ? " over default" : "") +
                     (row.caseSensitive ? " case-sensitive" : "") +
                     (row.answer == QMessageBox::Yes ? " yes" : ""));
        // Unbinding the view before deleting the file makes the next `openCrawler` create a new,
        // empty store.
        view().SetFileName(QString());
        folder.Remove(QStringLiteral("setting.set"));
        openCrawler();
        if (row.storedFirst) {
            Dialogs::QueueAnswer(QMessageBox::Yes);
            saveNew(QStringLiteral("default"), QStringLiteral("111"));
        }
        if (row.caseSensitive) {
            // A one-byte admin item of value 1 sets the container's switch; the index is saved and
            // the view rebound so that the switch is read back from the file.
            view().AddAdminItem("RDBCaseSensitive", QByteArray(1, '\x01'));
            view().SaveIndex();
            view().SetFileName(QString());
            openCrawler();
            ASSERT_TRUE(view().CaseSensitive());
        }
        // Forgets the box shown by the "default" save above, so only the question of this row's
        // save is counted.
        Dialogs::ClearShown();
        // `NoButton` rows queue nothing, and the check below then requires that no box appeared.
        if (row.answer != QMessageBox::NoButton)
            Dialogs::QueueAnswer(row.answer);
        saveNew(QLatin1String(row.name), QStringLiteral("5"));
        if (row.answer != QMessageBox::NoButton) {
            ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
            EXPECT_EQ(Dialogs::ShownBoxes()[0].caption, QStringLiteral("Default Overwrite WARNING!!"));
            EXPECT_EQ(Dialogs::ShownBoxes()[0].text, row.question);
            EXPECT_EQ(Dialogs::ShownBoxes()[0].icon, Dialogs::Icon::Question);
        } else {
            EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
        }
        // After a refused save the view may still be editing; cancelling leaves no pending change
        // behind when the program is ended.
        view().CancelChanges();

        // What a restart finds (the program takes its folder from the current directory).
        program.reset();
        QDir::setCurrent(folder.Path());
        program = StartTestProgram();
        openCrawler();
        EXPECT_EQ(listed(), row.namesAfter);
        if (row.defaultCkbAfter) {
            // Finding the key moves the view to that record, and `Refresh` copies it into the
            // controls, so `Ckb` shows the stored value.
            ASSERT_TRUE(view().FindKey("default"));
            view().Refresh();
            EXPECT_EQ(win().Ckb->text(), QLatin1String(row.defaultCkbAfter));
        }
    }
}

TEST_F(ProfilesTest, SavingWithoutANameIsRefused)
{
    openCrawler();
    // A marker value on the crawler's `Panel10` shows whether the refused save touched the
    // crawler.
    program->FFA_Crawler->Panel10->setText(QStringLiteral("before"));
    saveNew(QString(), QStringLiteral("5"));
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(Dialogs::ShownBoxes()[0].caption, QStringLiteral("No Custom Name Entered"));
    EXPECT_EQ(Dialogs::ShownBoxes()[0].text,
              QStringLiteral("You have not entered custom name to save in the Custom List Box"));
    EXPECT_EQ(Dialogs::ShownBoxes()[0].icon, Dialogs::Icon::Exclamation);
    EXPECT_EQ(view().ItemCount(), 0);
    EXPECT_EQ(program->FFA_Crawler->Panel10->text(), QStringLiteral("before"));
}

// Each row enters numbers into a new profile named "mine". Out-of-range or non-numeric values get
// one "Invalid Profile Value" box naming the field and its range: 1 to 2000000 for Ckb, 1 to 86400
// for Csec, 1 to 2147483647 for Cstring. Nothing is stored and `Panel10` is untouched. The row "
// 200 " passes, so spaces around a number are accepted. It comes last because it stores "mine".
TEST_F(ProfilesTest, AProfileWhoseNumbersCannotServeIsNotStored)
{
    struct Row
    {
        const char *ckb;
        const char *csec;
        const char *cstring;
        const char *message; // nullptr: stored
    };
    const Row rows[] = {
        {"abc", "30", "1", "\"Load Max Size: Kb\" must be a whole number from 1 to 2000000."},
        {"0", "30", "1", "\"Load Max Size: Kb\" must be a whole number from 1 to 2000000."},
        {"200", "0", "1", "\"Time out: sec\" must be a whole number from 1 to 86400."},
        {"200", "", "1", "\"Time out: sec\" must be a whole number from 1 to 86400."},
        {"200", "30", "one", "\"String #:\" must be a whole number from 1 to 2147483647."},
        {" 200 ", "5", "3", nullptr},
    };
    openCrawler();
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.ckb) + "/" + row.csec + "/" + row.cstring);
        Dialogs::ClearShown();
        program->FFA_Crawler->Panel10->setText(QStringLiteral("before"));
        win().Button1->click();
        names().setEditText(QStringLiteral("mine"));
        win().Ckb->setText(QString::fromLatin1(row.ckb));
        win().Csec->setText(QString::fromLatin1(row.csec));
        win().Cstring->setText(QString::fromLatin1(row.cstring));
        win().Button2->click();
        if (!row.message) {
            EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
            EXPECT_EQ(listed(), QStringList({"mine"}));
            continue;
        }
        ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
        EXPECT_EQ(Dialogs::ShownBoxes()[0].caption, QStringLiteral("Invalid Profile Value"));
        EXPECT_EQ(Dialogs::ShownBoxes()[0].text, QString::fromLatin1(row.message));
        EXPECT_EQ(view().ItemCount(), 0);
        EXPECT_EQ(program->FFA_Crawler->Panel10->text(), QStringLiteral("before"));
        // Leaves the edit the refused save kept open, so the next row's "New" starts cleanly.
        view().CancelChanges();
    }
}

TEST_F(ProfilesTest, SavingIsDurableAtOnceAndUpdatesTheCrawlersPanels)
{
    openCrawler();
    program->FFA_Crawler->Panel10->setText(QStringLiteral("x"));
    program->FFA_Crawler->Panel13->setText(QStringLiteral("x"));
    win().Button1->click();
    names().setEditText(QStringLiteral("mine"));
    win().Ckb->setText(QStringLiteral("200"));
    win().Csec->setText(QStringLiteral("30"));
    win().Cstring->setText(QStringLiteral("7"));
    win().Terms1->setPlainText(QStringLiteral("a\nb"));
    win().Terms2->setPlainText(QStringLiteral("c\nd\ne"));
    win().Bonus1->setPlainText(QStringLiteral("f"));
    win().Bonus2->setPlainText(QStringLiteral("g"));
    win().Button2->click();
    // `Panel10` takes Cstring's 7 and `Panel13` the string count: Terms1 has two lines, Terms2
    // three, Bonus1 and Bonus2 one each, giving 2 × 3 × 1 × 1 = 6.
    EXPECT_EQ(program->FFA_Crawler->Panel10->text(), QStringLiteral("7"));
    EXPECT_EQ(program->FFA_Crawler->Panel13->text(), QStringLiteral("6"));
    EXPECT_EQ(names().currentText(), QStringLiteral("mine"));
    EXPECT_FALSE(view().EditMode());
    EXPECT_TRUE(win().Terms1->isReadOnly());
    // Read from the file by a separate handle, so the profile is on disk right after Save and not
    // only at close.
    EXPECT_EQ(namesOnDisk(), QStringList({"mine"}));
}

TEST_F(ProfilesTest, SelectingANameShowsThatProfileAndItsStringCount)
{
    openCrawler();
    // Like `saveNew`, but fills all four term lists so that the string count depends on Terms1
    // only.
    const auto save = [&](const QString &name, const QString &terms1) {
        win().Button1->click();
        names().setEditText(name);
        win().Ckb->setText(QStringLiteral("200"));
        win().Csec->setText(QStringLiteral("30"));
        win().Cstring->setText(QStringLiteral("1"));
        win().Terms1->setPlainText(terms1);
        win().Terms2->setPlainText(QStringLiteral("x"));
        win().Bonus1->setPlainText(QStringLiteral("y"));
        win().Bonus2->setPlainText(QStringLiteral("z"));
        win().Button2->click();
    };
    save(QStringLiteral("one"), QStringLiteral("a"));
    save(QStringLiteral("two"), QStringLiteral("a\nb"));
    // After saving "two" the label shows its count: 2 × 1 × 1 × 1 = 2; selecting "one" gives 1.
    EXPECT_EQ(win().Label5->text(), QStringLiteral("2"));
    select(QStringLiteral("one"));
    EXPECT_EQ(win().Terms1->toPlainText(), QStringLiteral("a"));
    EXPECT_EQ(win().Label5->text(), QStringLiteral("1"));
}

namespace {

// How the user leaves the name just typed.
enum class Leave { Tab, Return, ClickSave };

// One row of the typed-name case: its trace label, the text typed into the combo, how the user
// leaves the combo, and the question Save is expected to ask.
struct TypedNameRow
{
    const char *name;
    const char *typed;
    Leave leave;
    const char *question; // the Save's question (answered No), or nullptr when none is asked
};

} // namespace

// Real mouse and key events are sent, so the window is shown and made active first; Qt delivers
// focus and keys only to an active window.
TEST_F(ProfilesTest, ATypedNameNeitherLoadsAProfileNorChangesItsText)
{
    openCrawler();
    saveNew(QStringLiteral("prof1"), QStringLiteral("555"));
    Dialogs::QueueAnswer(QMessageBox::Yes);
    saveNew(QStringLiteral("default"), QStringLiteral("111"));
    win().show();
    QApplication::setActiveWindow(&win());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win()));

    const TypedNameRow rows[] = {
        {"a stored name, then Tab", "prof1", Leave::Tab, nullptr},
        {"a stored name, then Return", "prof1", Leave::Return, nullptr},
        {"a stored name, then a click on Save", "prof1", Leave::ClickSave, nullptr},
        {"another case of default, then Tab", "Default", Leave::Tab,
         "You are about to overwrite your default settings (the profile \"default\").\n Do you wish to "
         "continue  ?"},
    };
    // Each row types a new Ckb value (445, 446, and so on), so a profile loaded over the typed
    // values would show a different number.
    int typedValue = 444;
    for (const TypedNameRow &row : rows) {
        SCOPED_TRACE(row.name);
        Dialogs::ClearShown();
        StrictAnswers strict;
        const QString value = QString::number(++typedValue);
        const QString typed = QString::fromLatin1(row.typed);
        // Clicking "New" starts a profile; every field is then clicked and typed into, the name
        // last, so focus ends in the combo's line edit.
        QTest::mouseClick(win().Button1, Qt::LeftButton);
        const auto type = [](QWidget *control, const QString &text) {
            QTest::mouseClick(control, Qt::LeftButton);
            QTest::keyClicks(control, text);
        };
        type(win().Ckb, value);
        type(win().Csec, QStringLiteral("30"));
        type(win().Cstring, QStringLiteral("1"));
        type(names().lineEdit(), typed);
        ASSERT_TRUE(names().lineEdit()->hasFocus());

        // For Tab and Return the text and values are checked before Save, so a profile loaded on
        // leaving the combo would show up here.
        if (row.leave != Leave::ClickSave) {
            QTest::keyClick(names().lineEdit(), row.leave == Leave::Tab ? Qt::Key_Tab : Qt::Key_Return);
            if (row.leave == Leave::Tab) {
                EXPECT_FALSE(names().lineEdit()->hasFocus());
            }
            EXPECT_EQ(names().currentText(), typed) << "the typed name stays as typed";
            EXPECT_EQ(win().Ckb->text(), value) << "no profile is loaded over what was typed";
        }
        if (row.question)
            Dialogs::QueueAnswer(QMessageBox::No);
        QTest::mouseClick(win().Button2, Qt::LeftButton);
        if (row.question) {
            ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
            EXPECT_EQ(Dialogs::ShownBoxes()[0].text, QString::fromLatin1(row.question));
            EXPECT_EQ(win().Ckb->text(), value);
            // The refused overwrite leaves the edit open; `Button6` cancels it before the next
            // row.
            win().Button6->click();
            continue;
        }
        // Save shows the profile as stored: what was typed, under the typed name.
        EXPECT_EQ(names().currentText(), typed);
        EXPECT_EQ(win().Ckb->text(), value);
        // Saving "prof1" again replaces it, so the list never grows past its two names.
        EXPECT_EQ(listed(), QStringList({"default", "prof1"}));
    }
    // The stored default still has Ckb 111, so the "Default" row's No really left it alone.
    ASSERT_TRUE(view().FindKey("default"));
    view().Refresh();
    EXPECT_EQ(win().Ckb->text(), QStringLiteral("111")) << "the default profile was never replaced";
    win().hide();
}

TEST_F(ProfilesTest, ChoosingALineOfTheListLoadsThatProfile)
{
    openCrawler();
    saveNew(QStringLiteral("one"), QStringLiteral("1"), QStringLiteral("a"));
    saveNew(QStringLiteral("two"), QStringLiteral("2"), QStringLiteral("a\nb"));
    win().show();
    QApplication::setActiveWindow(&win());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win()));
    StrictAnswers strict;
    ASSERT_EQ(win().Ckb->text(), QStringLiteral("2"));

    // The list opens from the keyboard (F4) and a line is chosen in it with the arrow keys and Return.
    QTest::mouseClick(names().lineEdit(), Qt::LeftButton);
    // F4 opens the combo's popup; Home moves to the first line and Return chooses it, which closes
    // the popup and loads "one".
    QTest::keyClick(names().lineEdit(), Qt::Key_F4);
    QAbstractItemView *list = names().view();
    ASSERT_TRUE(list->isVisible()) << "the list is open";
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(names().currentText(), QStringLiteral("one"));
    EXPECT_EQ(win().Ckb->text(), QStringLiteral("1"));
    EXPECT_EQ(win().Terms1->toPlainText(), QStringLiteral("a"));

    // The arrow keys on the closed list choose the next line as well.
    QTest::keyClick(names().lineEdit(), Qt::Key_Down);
    // Down on the closed combo moves to "two" and loads it too.
    EXPECT_EQ(names().currentText(), QStringLiteral("two"));
    EXPECT_EQ(win().Ckb->text(), QStringLiteral("2"));
    EXPECT_EQ(win().Terms1->toPlainText(), QStringLiteral("a\nb"));
    win().hide();
}

TEST_F(ProfilesTest, EditingAndCancellingRestoresTheProfile)
{
    openCrawler();
    saveNew(QStringLiteral("one"), QStringLiteral("1"));
    // `Button3` starts editing and unlocks the fields; `Button6` cancels and shows the stored
    // values again, locked.
    win().Button3->click();
    EXPECT_FALSE(win().Ckb->isReadOnly());
    win().Ckb->setText(QStringLiteral("changed"));
    win().Button6->click();
    EXPECT_EQ(win().Ckb->text(), QStringLiteral("1"));
    EXPECT_TRUE(win().Ckb->isReadOnly());

    // Edit, then save under the same name: the profile is replaced.
    win().Button3->click();
    win().Ckb->setText(QStringLiteral("42"));
    win().Button2->click();
    EXPECT_EQ(listed(), QStringList({"one"}));
    // Cleared so that the 42 seen after selecting must come from the store.
    win().Ckb->setText(QString());
    select(QStringLiteral("one"));
    EXPECT_EQ(win().Ckb->text(), QStringLiteral("42"));
}

TEST_F(ProfilesTest, SavingOutsideEditModeStoresNothing)
{
    openCrawler();
    saveNew(QStringLiteral("one"), QStringLiteral("1"));
    win().Ckb->setText(QStringLiteral("not stored"));
    win().Cstring->setText(QStringLiteral("9"));
    // Save without New or Edit stores nothing and shows the stored Ckb again.
    win().Button2->click();
    EXPECT_EQ(win().Ckb->text(), QStringLiteral("1"));
    // `Panel10` is compared with Cstring as it stands after the click, so the crawler and the form
    // must agree whichever value was kept.
    EXPECT_EQ(program->FFA_Crawler->Panel10->text(), win().Cstring->text());
}

TEST_F(ProfilesTest, DeletingSelectsThePreviousProfileAndLastsOnlyUntilTheNextSave)
{
    openCrawler();
    saveNew(QStringLiteral("a"), QStringLiteral("1"));
    saveNew(QStringLiteral("b"), QStringLiteral("2"));
    saveNew(QStringLiteral("c"), QStringLiteral("3"));
    select(QStringLiteral("b"));
    // `Button5` deletes the selected "b"; the previous line "a" is selected and loaded, while the
    // file still lists all three names.
    win().Button5->click();
    EXPECT_EQ(listed(), QStringList({"a", "c"}));
    EXPECT_EQ(names().currentText(), QStringLiteral("a"));
    EXPECT_EQ(win().Ckb->text(), QStringLiteral("1"));
    EXPECT_EQ(namesOnDisk(), QStringList({"a", "b", "c"}));

    // Ending the program now keeps the deleted profile in the file.
    program.reset();
    QDir::setCurrent(folder.Path());
    program = StartTestProgram();
    openCrawler();
    EXPECT_EQ(listed(), QStringList({"a", "b", "c"}));

    select(QStringLiteral("b"));
    win().Button5->click();
    saveNew(QStringLiteral("d"), QStringLiteral("4"));
    EXPECT_EQ(namesOnDisk(), QStringList({"a", "c", "d"}));
}

TEST_F(ProfilesTest, ALongNameWorksByItsFirst255Characters)
{
    const QString longName = QString(300, QLatin1Char('n'));
    openCrawler();
    saveNew(longName, QStringLiteral("1"));
    // Only the first 255 of the 300 characters are kept as the name.
    ASSERT_EQ(listed(), QStringList({QString(255, QLatin1Char('n'))}));
    names().setEditText(longName);
    win().Ckb->setText(QString());
    // The full 300-character text still finds the stored profile, so the lookup cuts the typed
    // name to 255 characters as well.
    win().CkeyListClick();
    EXPECT_EQ(win().Ckb->text(), QStringLiteral("1"));
    win().Button5->click();
    EXPECT_EQ(view().ItemCount(), 0);
}

TEST_F(ProfilesTest, AStoreOfAnotherLayoutIsRefused)
{
    {
        // Inside this block a one-field view under the key "x" writes a record to the store file.
        // The block closes before the crawler opens, destroying the view before its panel.
        QWidget panel;
        auto *edit = new QLineEdit(&panel);
        edit->setObjectName(QStringLiteral("Other"));
        TRDBView other;
        other.SetPanel(&panel);
        other.OnKey = [](TRDB &, TKey &key) { key = "x"; };
        other.SetFileName(setting());
        other.BeginInsert();
        other.PostChanges();
    }
    openCrawler();
    ASSERT_FALSE(Dialogs::ShownBoxes().isEmpty());
    // The last box is checked because the failed open may show more than one.
    EXPECT_EQ(Dialogs::ShownBoxes().last().text, QStringLiteral("File doesn't match panel"));
    EXPECT_EQ(Dialogs::ShownBoxes().last().icon, Dialogs::Icon::Error);
    EXPECT_FALSE(view().FileAssigned());
    // The view stays unbound and the controls keep the form default 200.
    EXPECT_EQ(win().Ckb->text(), QStringLiteral("200"));
}

TEST_F(ProfilesTest, NamesThatEightBitTextCannotHoldAreRefused)
{
    // Each name has a character outside the file's eight-bit text and must be refused with a box
    // quoting the name; nothing is stored.
    openCrawler();
    // Both would become "?mega" in the file: one key for two profiles.
    for (const QString &name : {QStringLiteral("\u03A9mega"), QStringLiteral("\u03A3mega"),
                                QStringLiteral("caf\u00E9 \U0001F600")}) {
        SCOPED_TRACE(name.toStdString());
        Dialogs::ClearShown();
        saveNew(name, QStringLiteral("1"));
        ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
        EXPECT_EQ(Dialogs::ShownBoxes()[0].caption, QStringLiteral("Invalid Custom Name"));
        EXPECT_TRUE(Dialogs::ShownBoxes()[0].text.contains(name));
        EXPECT_EQ(Dialogs::ShownBoxes()[0].icon, Dialogs::Icon::Exclamation);
        EXPECT_EQ(view().ItemCount(), 0);
        // Each refusal leaves the edit open, so it is cancelled before the next name.
        view().CancelChanges();
    }
    // What the code page holds is stored as typed.
    Dialogs::ClearShown();
    // Every character here fits the eight-bit text, so the name is stored and listed unchanged.
    const QString held = QStringLiteral("Caf\u00E9 \u20AC\u00A0\u0178");
    saveNew(held, QStringLiteral("1"));
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    EXPECT_EQ(listed(), QStringList{held});
}

TEST_F(ProfilesTest, AFileChangedByAnotherProgramIsReplacedOnlyWhenTheUserSaysSo)
{
    // The store's name with a leading "1.", checked for a copy kept beside the store.
    const QString kept = folder.File(QStringLiteral("1.setting.set"));
    // The names in a container file, read without writing it back.
    const auto namesIn = [](const QString &file) {
        // Read-only, so listing the names never writes the file back.
        TRDB db;
        db.SetReadOnly(true);
        db.SetFileName(file);
        QStringList keys;
        db.ListKeys(keys);
        return keys;
    };
    const struct
    {
        const char *name;
        QMessageBox::StandardButton answer;
        QStringList inFile;
        QStringList inKept; // empty: no such file
    } rows[] = {
        {"replace it", QMessageBox::Yes, {"mine", "second"}, {}},
        {"keep it", QMessageBox::No, {"mine", "theirs"}, {"mine", "second"}},
    };
    // Each row restarts the program on an empty store and saves "mine". Another handle then adds
    // "theirs" to the file behind the window's back, and saving "second" asks what to do. Yes
    // overwrites the file with the window's "mine" and "second" and keeps no copy. No leaves the
    // file as the other program wrote it and puts the window's profiles into `1.setting.set`
    // instead.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        program.reset();
        folder.Remove(QStringLiteral("setting.set"));
        QFile::remove(kept);
        QDir::setCurrent(folder.Path());
        program = StartTestProgram();
        openCrawler();
        saveNew(QStringLiteral("mine"), QStringLiteral("1"));
        {
            // Another program adds a profile of nine empty fields.
            TRDB other;
            other.SetFileName(setting());
            other.AddItem(QByteArray(36, '\0'), "theirs");
        }
        Dialogs::ClearShown();
        Dialogs::QueueAnswer(row.answer);
        saveNew(QStringLiteral("second"), QStringLiteral("2"));

        ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
        EXPECT_EQ(Dialogs::ShownBoxes()[0].caption, QStringLiteral("Profile File Changed"));
        EXPECT_EQ(Dialogs::ShownBoxes()[0].icon, Dialogs::Icon::Question);
        // The question quotes both paths in the platform's native separators.
        EXPECT_TRUE(Dialogs::ShownBoxes()[0].text.contains(QDir::toNativeSeparators(setting())));
        EXPECT_TRUE(Dialogs::ShownBoxes()[0].text.contains(QDir::toNativeSeparators(kept)));
        EXPECT_EQ(namesIn(setting()), row.inFile);
        EXPECT_EQ(QFile::exists(kept), !row.inKept.isEmpty());
        if (!row.inKept.isEmpty()) {
            EXPECT_EQ(namesIn(kept), row.inKept);
        }
        // The window goes on with the profiles it saved.
        EXPECT_EQ(listed(), QStringList({"mine", "second"}));
        EXPECT_EQ(names().currentText(), QStringLiteral("second"));
        EXPECT_EQ(win().Ckb->text(), QStringLiteral("2"));
    }
    // Ending the program after these saves shows no further box.
    Dialogs::ClearShown();
    program.reset();
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

} // namespace
