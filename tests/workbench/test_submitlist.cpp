/*
 * Tests the submit list on the "Session Selection" page, where saved sessions from SesList2 are
 * moved into SubList. Each test writes a session file into a copied program folder, starts the
 * program, and clicks rows with real mouse events. It then presses the add (SpeedButton3) or
 * remove (SpeedButton4) button and checks the resulting list. Message boxes are not shown on
 * screen: Dialogs records each one, a queued answer replies to the next question, and a question
 * with no queued answer is declined. SetUp clears that record so counts cover one test only.
 */
#include "platform/ui/ListItems.h"
#include "platform/ui/Dialogs.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ui/Program.h"

#include "tests/support/ProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

// Readable failures: QString is printed as text (found by argument-dependent lookup).
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Builds "s<from>" .. "s<to>" inclusive, the names start() gives the saved sessions; names(2, 5)
// yields s2, s3, s4, s5, and from > to yields an empty list.
QStringList names(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out.append(QStringLiteral("s%1").arg(i));
    return out;
}

// Compared verbatim against the recorded box text, so every space, line break and quote must match
// what the program shows.
const QString kDuplicateText =
    QStringLiteral("Session name already exists.\n Do you wish to add the same url  ?\n"
                   "\" Tip  Duplicate submissions\n will often get rejected.\"");
const QString kSpamText = QStringLiteral("Warning!!.\n Submitting large batches can be concidered spaming\n"
                                         "\"Tip: Try spacing out your submission in smaller batches.\"\n"
                                         " Do you wish to continue adding sessions  ?");

// Each test gets its own program folder copy; a table-driven test resets the program between rows
// so each row starts fresh.
class SubmitListTest : public ::testing::Test
{
protected:
    void SetUp() override { Dialogs::ClearShown(); }
    // Ends the program first, while the folder it runs in still exists.
    void TearDown() override { program.reset(); }

    // Starts with saved sessions s0 .. s(count-1) and the page "Session Selection" in front.
    TTallix &start(int count)
    {
        // Session file format as written here: a [List] section with index=name lines and CRLF
        // endings, e.g. start(2) writes "[List]\r\n0=s0\r\n1=s1\r\n".
        QByteArray list = "[List]\r\n";
        for (int i = 0; i < count; ++i)
            list += QByteArray::number(i) + "=s" + QByteArray::number(i) + "\r\n";
        folder.Write(QStringLiteral("data/session/session.vqr"), list);
        // A start leaves the reports folder current; every start takes the program folder.
        QDir::setCurrent(folder.Path());
        // The program reads the session file at start, so the file must be written before this
        // call.
        program = StartTestProgram();
        TTallix &w = *program->Tallix;
        w.TabbedNotebook1->setCurrentIndex(2);
        w.PageControl3->setCurrentWidget(w.TabSheet8);
        // Lets pending events run, so the page switch takes effect before the first click.
        QApplication::processEvents();
        return w;
    }
    TTallix &w() { return *program->Tallix; }
    // Scrolls first because visualItemRect of a row outside the view would miss the viewport; the
    // tests rely on Shift extending a block and Control toggling one row.
    static void clickRow(QListWidget *list, int row, Qt::KeyboardModifiers modifiers = {})
    {
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                          list->visualItemRect(list->item(row)).center());
    }
    // Clicks the button by its object name, as a user would, so the program's own handler runs.
    void add() { w().findChild<QPushButton *>(QStringLiteral("SpeedButton3"))->click(); }
    void remove() { w().findChild<QPushButton *>(QStringLiteral("SpeedButton4"))->click(); }
    // Counts only boxes with this caption and the question icon; boxes with the same caption but
    // another icon are not counted.
    int questions(const QString &caption) const
    {
        int n = 0;
        for (const Dialogs::Shown &box : Dialogs::ShownBoxes())
            n += box.caption == caption && box.icon == Dialogs::Icon::Question ? 1 : 0;
        return n;
    }

    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;
};

} // namespace

// With nothing in either list, each button shows its own exclamation box in click order and
// changes nothing.
TEST_F(SubmitListTest, EmptyListsRefuseWithNoItem)
{
    start(0);
    add();
    remove();
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 2);
    EXPECT_EQ(Dialogs::ShownBoxes()[0].caption, QStringLiteral("No Item"));
    EXPECT_EQ(Dialogs::ShownBoxes()[0].text, QStringLiteral("You have not selected an item to Transfer"));
    EXPECT_EQ(Dialogs::ShownBoxes()[0].icon, Dialogs::Icon::Exclamation);
    EXPECT_EQ(Dialogs::ShownBoxes()[1].caption, QStringLiteral("No Item"));
    EXPECT_EQ(Dialogs::ShownBoxes()[1].text, QStringLiteral("You have not selected an item to Remove"));
    EXPECT_EQ(w().SubList->count(), 0);
}

// Each row gives the plain-clicked row and the Shift-clicked row; the added block is always in
// list order, so "upwards" (5 then 2) also yields s2..s5.
TEST_F(SubmitListTest, ABlockIsAddedTopToBottomFromEitherEnd)
{
    const struct
    {
        const char *name;
        int first;
        int shifted;
    } rows[] = {{"downwards", 2, 5}, {"upwards", 5, 2}, {"from the first line", 0, 3}, {"one line", 4, 4}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TTallix &w = start(8);
        clickRow(w.SesList2, row.first);
        clickRow(w.SesList2, row.shifted, Qt::ShiftModifier);
        add();
        EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
        EXPECT_EQ(ListTexts(w.SubList),
                  names(std::min(row.first, row.shifted), std::max(row.first, row.shifted)));
        // A fresh start rewrites the session file and begins with an empty SubList for the next
        // row.
        program.reset();
    }
}

// Added in list order, not click order: clicking 6, 1, 3 gives s1, s3, s6.
TEST_F(SubmitListTest, ScatteredSelectionAddsExactlyTheSelectedLines)
{
    TTallix &w = start(8);
    clickRow(w.SesList2, 6);
    clickRow(w.SesList2, 1, Qt::ControlModifier);
    clickRow(w.SesList2, 3, Qt::ControlModifier);
    add();
    EXPECT_EQ(ListTexts(w.SubList),
              (QStringList{QStringLiteral("s1"), QStringLiteral("s3"), QStringLiteral("s6")}));
}

TEST_F(SubmitListTest, EachEqualLineAsksOnceAndNoAddsNothing)
{
    TTallix &w = start(3);
    clickRow(w.SesList2, 1);
    add();
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());

    // No answer is queued, so the duplicate question is declined and SubList keeps its single s1.
    add(); // declined
    EXPECT_EQ(questions(QStringLiteral("Duplicate Session Name")), 1);
    EXPECT_EQ(Dialogs::ShownBoxes().last().text, kDuplicateText);
    EXPECT_EQ(ListTexts(w.SubList), QStringList{QStringLiteral("s1")});

    Dialogs::QueueAnswer(QMessageBox::Yes);
    add();
    EXPECT_EQ(ListTexts(w.SubList), (QStringList{QStringLiteral("s1"), QStringLiteral("s1")}));

    // Two equal lines: two questions; a No at the second still adds nothing.
    Dialogs::ClearShown();
    Dialogs::QueueAnswer(QMessageBox::Yes);
    Dialogs::QueueAnswer(QMessageBox::No);
    add();
    EXPECT_EQ(questions(QStringLiteral("Duplicate Session Name")), 2);
    EXPECT_EQ(w.SubList->count(), 2);

    // Two Yes answers get past both equal lines and a third s1 is appended.
    Dialogs::ClearShown();
    Dialogs::QueueAnswer(QMessageBox::Yes);
    Dialogs::QueueAnswer(QMessageBox::Yes);
    add();
    EXPECT_EQ(questions(QStringLiteral("Duplicate Session Name")), 2);
    EXPECT_EQ(ListTexts(w.SubList),
              (QStringList{QStringLiteral("s1"), QStringLiteral("s1"), QStringLiteral("s1")}));
}

TEST_F(SubmitListTest, TheDuplicateQuestionConcernsTheLineThatIsAdded)
{
    // One selected line (s1) while the focus stands on another (s2, unselected again).
    const struct
    {
        const char *name;
        const char *queued;
        int questions;
        QStringList after; // the question is declined
    } rows[] = {
        {"the selected line is queued already", "s1", 1, {QStringLiteral("s1")}},
        {"only the focused line is queued", "s2", 0, {QStringLiteral("s2"), QStringLiteral("s1")}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TTallix &w = start(4);
        // Put into SubList directly, so only this line can be an equal line.
        w.SubList->addItem(QString::fromLatin1(row.queued));
        clickRow(w.SesList2, 1);
        clickRow(w.SesList2, 2, Qt::ControlModifier);
        clickRow(w.SesList2, 2, Qt::ControlModifier);
        ASSERT_EQ(SelectedRows(w.SesList2), QList<int>{1});
        ASSERT_EQ(w.SesList2->currentRow(), 2);
        add();
        // A question is asked only when the selected line (s1) is already queued; a queued s2
        // causes no question, and s1 is appended after it.
        EXPECT_EQ(questions(QStringLiteral("Duplicate Session Name")), row.questions);
        EXPECT_EQ(ListTexts(w.SubList), row.after);
        program.reset();
        Dialogs::ClearShown();
    }
}

// The rows show that 50 queued plus 1 selected (51 in all) does not ask, while 51 queued or 51
// selected does; each count is checked against the bound separately, as far as these rows exercise
// it.
TEST_F(SubmitListTest, SpamWarningStartsAboveFifty)
{
    const struct
    {
        const char *name;
        int alreadyQueued;
        int selected; // a block from line 0
        bool asks;
    } rows[] = {{"50 queued", 50, 1, false},
                {"51 queued", 51, 1, true},
                {"50 selected", 0, 50, false},
                {"51 selected", 0, 51, true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TTallix &w = start(60);
        // The filler text "queued" matches no session name, so no duplicate question mixes into
        // the count.
        for (int i = 0; i < row.alreadyQueued; ++i)
            w.SubList->addItem(QStringLiteral("queued"));
        clickRow(w.SesList2, 0);
        // A single click selects one line; otherwise the Shift click extends the block to row
        // selected-1, e.g. 51 selected is rows 0..50.
        if (row.selected > 1)
            clickRow(w.SesList2, row.selected - 1, Qt::ShiftModifier);
        add(); // a question is declined
        EXPECT_EQ(questions(QStringLiteral("Spam Warning!")), row.asks ? 1 : 0);
        // A declined warning adds nothing; no warning means the whole block went in.
        EXPECT_EQ(w.SubList->count(), row.alreadyQueued + (row.asks ? 0 : row.selected));
        if (row.asks) {
            EXPECT_EQ(Dialogs::ShownBoxes().last().text, kSpamText);
            // Answering Yes the second time lets the same selection through completely.
            Dialogs::QueueAnswer(QMessageBox::Yes);
            add();
            EXPECT_EQ(w.SubList->count(), row.alreadyQueued + row.selected);
        }
        program.reset();
        Dialogs::ClearShown();
    }
}

TEST_F(SubmitListTest, RemoveTakesExactlyTheSelectedLines)
{
    TTallix &w = start(0);
    w.SubList->addItems(names(0, 4));
    // SubList is filled directly; rows 1 and 3 are selected with Control, so s1 and s3 go.
    clickRow(w.SubList, 1);
    clickRow(w.SubList, 3, Qt::ControlModifier);
    remove();
    EXPECT_EQ(ListTexts(w.SubList),
              (QStringList{QStringLiteral("s0"), QStringLiteral("s2"), QStringLiteral("s4")}));

    // A current line without a selection removes nothing.
    w.SubList->clearSelection();
    remove();
    EXPECT_EQ(w.SubList->count(), 3);
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}
