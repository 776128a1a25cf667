/*
 * Tests the profile window: how a term memo's text splits into entries, the window's default
 * values, and the order in which its profile controls sit inside Panel2. It also checks that the
 * string count in Label5 follows all four term lists, and that both help buttons switch the main
 * window to its Help tab on the right page. Each fixture test runs a fresh program over its own
 * copied folder.
 */
#include "ffacrawler/SearchStrings.h"
#include "ffacrawler/ui/CrawlerWindow.h"
#include "ffacrawler/ui/ProfileWindow.h"
#include "platform/ui/HtmlView.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ui/Program.h"

#include "tests/support/ProgramFolder.h"

#include <QComboBox>
#include <QDir>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

class CustomQTest : public ::testing::Test
{
protected:
    TCustomQ &win() { return *program->CustomQ; }

    ProgramFolderCopy folder;
    std::unique_ptr<Program> program = StartTestProgram();
};

} // namespace

// TermEntries splits on line breaks and drops a single trailing empty entry. Empty lines before
// the end are kept. So "a\n\n" gives "a" and "", "\n" gives one empty entry, and empty text gives
// no entries. Blanks inside a line stay part of the term.
TEST(TermEntriesTest, CountLinesAsEntriesExceptATrailingEmptyOne)
{
    struct Row
    {
        const char *name;
        QString text;
        QStringList entries;
    };
    const Row rows[] = {
        {"empty memo", QString(), {}},
        {"one term", QStringLiteral("free"), {QStringLiteral("free")}},
        {"final line break", QStringLiteral("a\nb\n"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"empty line between",
         QStringLiteral("a\n\nb"),
         {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"two final breaks", QStringLiteral("a\n\n"), {QStringLiteral("a"), QString()}},
        {"only a break", QStringLiteral("\n"), {QString()}},
        {"blank inside a term", QStringLiteral("free links"), {QStringLiteral("free links")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SearchStrings::TermEntries(row.text), row.entries);
    }
}

TEST_F(CustomQTest, HoldsTheFormDefaultsInThePanelOrder)
{
    EXPECT_EQ(win().windowTitle(), QStringLiteral("CustomQ"));
    EXPECT_FALSE(win().isVisible());
    EXPECT_EQ(win().windowIcon().cacheKey(), program->Tallix->windowIcon().cacheKey());
    QStringList names;
    for (QWidget *control : win().ProfileControls()) {
        ASSERT_TRUE(win().Panel2->isAncestorOf(control));
        names << control->objectName();
    }
    // The expected order lists the controls as ProfileControls returns them, which is also the
    // order findChildren meets them below.
    EXPECT_EQ(names, (QStringList{"Ckb", "Csec", "Memo3", "Memo1", "Cstring", "Bonus2", "Bonus1", "Terms2",
                                  "Terms1"}));
    // The store finds its fields by walking the panel; that walk must meet them in the same order.
    QStringList walked;
    for (QWidget *w : win().Panel2->findChildren<QWidget *>())
        if (names.contains(w->objectName()))
            walked << w->objectName();
    EXPECT_EQ(walked, names);

    EXPECT_EQ(win().Ckb->text(), QStringLiteral("200"));
    EXPECT_EQ(win().Csec->text(), QStringLiteral("30"));
    EXPECT_EQ(win().Cstring->text(), QStringLiteral("1"));
    EXPECT_EQ(win().Label5->text(), QStringLiteral("0"));
    EXPECT_EQ(SearchStrings::TermEntries(win().Memo3->toPlainText()),
              (QStringList{"links.shtm", "link.shtm", "links.htm", "link.htm", "ffa.htm", "ffa.shtm"}));
    const QStringList ignored = SearchStrings::TermEntries(win().Memo1->toPlainText());
    // The ignore memo holds 27 entries, starting with ">", "?", "=", "&", and its entry at index
    // 17 is "mailto:".
    ASSERT_EQ(ignored.size(), 27);
    EXPECT_EQ(ignored.mid(0, 4), (QStringList{">", "?", "=", "&"}));
    EXPECT_EQ(ignored.at(17), QStringLiteral("mailto:"));
    for (QPlainTextEdit *memo : {win().Terms1, win().Terms2, win().Bonus1, win().Bonus2}) {
        EXPECT_TRUE(memo->toPlainText().isEmpty());
        EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    }
    // Captions and object names are paired by index, and the object names do not run in caption
    // order.
    const QStringList captions = {"New", "Edit", "Save", "Cancel", "Delete", "Help"};
    const char *buttons[] = {"Button1", "Button3", "Button2", "Button6", "Button5", "Button4"};
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = win().Panel1->findChild<QPushButton *>(QString::fromLatin1(buttons[i]));
        ASSERT_NE(b, nullptr) << buttons[i];
        EXPECT_EQ(b->text(), captions[i]);
    }
    EXPECT_NE(win().findChild<QComboBox *>(QStringLiteral("CkeyList")), nullptr);
}

// Label5 shows the product of the four lists' entry counts, e.g. 2 × 3 × 1 × 4 = 24. A trailing
// break adds no entry, an empty line between terms counts as one, and any list without entries
// makes the product 0.
TEST_F(CustomQTest, StringCountFollowsEveryTermList)
{
    struct Row
    {
        const char *name;
        QString terms1, terms2, bonus1, bonus2;
        QString count;
    };
    const Row rows[] = {
        {"2 x 3 x 1 x 4", "a\nb", "c\nd\ne", "f", "g\nh\ni\nj", "24"},
        {"final line breaks add nothing", "a\nb\n", "c\n", "f\n", "g\n", "2"},
        {"an empty line between terms counts", "a\n\nb", "c", "f", "g", "3"},
        {"an empty list gives none", "a\nb", "c", "", "g", "0"},
        {"all empty", "", "", "", "", "0"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        win().Terms1->setPlainText(row.terms1);
        win().Terms2->setPlainText(row.terms2);
        win().Bonus1->setPlainText(row.bonus1);
        win().Bonus2->setPlainText(row.bonus2);
        EXPECT_EQ(win().Label5->text(), row.count);
    }
}

TEST_F(CustomQTest, HelpButtonsShowTheirPageInTheMainWindow)
{
    struct Row {
        const char *name;
        QAbstractButton *button;
        const char *page;
    };
    const Row rows[] = {{"profile window", win().Button4, "/help/settings.htm"},
                        {"crawler", program->FFA_Crawler->SiteHelp, "/help/crawler.htm"}};
    program->FFA_Crawler->Pathtxt->setText(folder.Path());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Moves the notebook off its Help tab first, so each click is seen to switch it to index
        // 6.
        program->Tallix->TabbedNotebook1->setCurrentIndex(0);
        row.button->click();
        EXPECT_EQ(program->Tallix->TabbedNotebook1->currentIndex(), 6);
        EXPECT_EQ(program->Tallix->TabbedNotebook1->tabText(6), QStringLiteral("Help"));
        EXPECT_TRUE(QDir::fromNativeSeparators(program->Tallix->Help1->CurrentFile()).endsWith(row.page));
    }
}
