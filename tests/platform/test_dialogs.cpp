#include "platform/ui/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ui/FailureGuard.h"
#include "platform/ui/HtmlView.h"
#include "platform/ui/TypingLimit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

TEST(FailureGuardTest, EscapingErrorShowsTheFailureBoxAndAbortIsSilent)
{
    Dialogs::ClearShown();
    EXPECT_FALSE(FailureGuard::Run([] { throw EFileError(QStringLiteral("Cannot open file x")); }));
    EXPECT_FALSE(FailureGuard::Run([] { throw std::runtime_error("plain failure"); }));
    EXPECT_FALSE(FailureGuard::Run([] { throw EAbort(); }));
    EXPECT_TRUE(FailureGuard::Run([] {}));
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 2);
    EXPECT_EQ(Dialogs::ShownBoxes()[0].caption, QStringLiteral("Brevane Tallix"));
    EXPECT_EQ(Dialogs::ShownBoxes()[0].text, QStringLiteral("Cannot open file x"));
    EXPECT_EQ(Dialogs::ShownBoxes()[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(Dialogs::ShownBoxes()[1].text, QStringLiteral("plain failure"));
}

TEST(FailureGuardTest, GuardedHandlerKeepsErrorsOutOfTheEventLoop)
{
    struct Window {
        int calls = 0;
        void Click()
        {
            ++calls;
            throw EFileError(QStringLiteral("boom"));
        }
    } window;
    Dialogs::ClearShown();
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, &button, Guarded(&window, &Window::Click));
    button.click();
    button.click();
    EXPECT_EQ(window.calls, 2);
    EXPECT_EQ(Dialogs::ShownBoxes().size(), 2);
}

TEST(DialogsTest, QueuedAnswersAreUsedInOrderThenDefaults)
{
    Dialogs::ClearShown();
    Dialogs::QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Dialogs::Ask(nullptr, QStringLiteral("Q"), QStringLiteral("first?")));
    EXPECT_FALSE(Dialogs::Ask(nullptr, QStringLiteral("Q"), QStringLiteral("second?")));
    Dialogs::QueueFileName(QStringLiteral("/tmp/x.cqv"));
    EXPECT_EQ(Dialogs::OpenFileName(nullptr, QString(), QString(), QString()), QStringLiteral("/tmp/x.cqv"));
    EXPECT_TRUE(Dialogs::OpenFileName(nullptr, QString(), QString(), QString()).isEmpty());
    Dialogs::Warn(nullptr, QStringLiteral("No Item"), QStringLiteral("text"));
    Dialogs::Inform(nullptr, QStringLiteral("note"));
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 4);
    EXPECT_EQ(Dialogs::ShownBoxes()[2].icon, Dialogs::Icon::Exclamation);
    EXPECT_EQ(Dialogs::ShownBoxes()[3].caption, QStringLiteral("Information"));
    EXPECT_EQ(Dialogs::ShownBoxes()[1].icon, Dialogs::Icon::Question);
}

TEST(DialogsTest, OnlyABoxWithoutAQueuedAnswerGoesToTheUnansweredHandler)
{
    Dialogs::ClearShown();
    QStringList unanswered;
    Dialogs::SetUnansweredBoxHandler(
        [&](const Dialogs::Shown &box) { unanswered.append(box.caption + u':' + box.text); });
    Dialogs::QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Dialogs::Ask(nullptr, QStringLiteral("Q"), QStringLiteral("expected?")));
    EXPECT_TRUE(unanswered.isEmpty());
    // The box still takes its default answer after the handler saw it.
    EXPECT_FALSE(Dialogs::Ask(nullptr, QStringLiteral("Q"), QStringLiteral("unexpected?")));
    Dialogs::Warn(nullptr, QStringLiteral("W"), QStringLiteral("note"));
    EXPECT_EQ(unanswered, QStringList({"Q:unexpected?", "W:note"}));

    Dialogs::SetUnansweredBoxHandler(nullptr);
    Dialogs::Inform(nullptr, QStringLiteral("not handed on"));
    EXPECT_EQ(unanswered.size(), 2);
    EXPECT_EQ(Dialogs::ShownBoxes().size(), 4);
}

TEST(HtmlViewTest, MissingFileFailsWithItsPath)
{
    HtmlView view;
    try {
        view.LoadFromFile(QStringLiteral("/nonexistent/help.htm"));
        FAIL() << "no error";
    } catch (const EFileError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't locate file: /nonexistent/help.htm"));
    }
}

TEST(HtmlViewTest, FollowsLocalLinksUnderItsRootOnly)
{
    QTemporaryDir dir;
    const auto write = [&](const QString &name, const QByteArray &html) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(html);
    };
    QDir(dir.path()).mkdir(QStringLiteral("help"));
    write(QStringLiteral("help/a.htm"),
          "<a href=\"b.htm\">b</a> <a href=\"../../outside.htm\">o</a> <a href=\"http://example.com/\">r</a>");
    write(QStringLiteral("help/b.htm"), "<p>page b</p>");
    HtmlView view;
    view.SetServerRoot(dir.path());
    view.LoadFromFile(dir.filePath(QStringLiteral("help/a.htm")));
    Q_EMIT view.anchorClicked(QUrl(QStringLiteral("http://example.com/")));
    EXPECT_TRUE(view.CurrentFile().endsWith(QStringLiteral("a.htm")));
    Q_EMIT view.anchorClicked(QUrl(QStringLiteral("../../outside.htm")));
    EXPECT_TRUE(view.CurrentFile().endsWith(QStringLiteral("a.htm")));
    Q_EMIT view.anchorClicked(QUrl(QStringLiteral("b.htm")));
    EXPECT_TRUE(view.CurrentFile().endsWith(QStringLiteral("b.htm")));
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("page b")));
}

TEST(HtmlViewTest, ALinkToAMissingPageShowsTheFailureBoxAndStays)
{
    QTemporaryDir dir;
    QFile page(dir.filePath(QStringLiteral("a.htm")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<a href=\"gone.htm\">gone</a>");
    page.close();
    HtmlView view;
    view.SetServerRoot(dir.path());
    view.LoadFromFile(page.fileName());
    Dialogs::ClearShown();
    Q_EMIT view.anchorClicked(QUrl(QStringLiteral("gone.htm")));
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(Dialogs::ShownBoxes()[0].text,
              QStringLiteral("Can't locate file: ") + QDir::cleanPath(dir.filePath(QStringLiteral("gone.htm"))));
    EXPECT_TRUE(view.CurrentFile().endsWith(QStringLiteral("a.htm")));
}

TEST(TypingLimitTest, TypingStopsAtTheLimitButProgramTextIsKept)
{
    QLineEdit edit;
    LimitTyping(&edit, 5);
    QTest::keyClicks(&edit, QStringLiteral("abcdefgh"));
    EXPECT_EQ(edit.text(), QStringLiteral("abcde"));
    edit.setText(QStringLiteral("0123456789"));
    EXPECT_EQ(edit.text(), QStringLiteral("0123456789"));
    QTest::keyClicks(&edit, QStringLiteral("x")); // right after the program's text, too
    EXPECT_EQ(edit.text(), QStringLiteral("0123456789"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("012345678"));
    QTest::keyClicks(&edit, QStringLiteral("x"));
    EXPECT_EQ(edit.text(), QStringLiteral("012345678"));
}

TEST(TypingLimitTest, APasteKeepsWhatFitsAsAnEditWithAMaximumLengthDoes)
{
    struct Row
    {
        const char *name;
        QString before;
        int cursor;
        int selected; // characters selected from the cursor on
        QString pasted;
        int limit;
    };
    const Row rows[] = {
        {"into an empty box", {}, 0, 0, QStringLiteral("abcdefgh"), 5},
        {"in the middle", QStringLiteral("abcd"), 2, 0, QStringLiteral("WXYZ"), 6},
        {"over a selection", QStringLiteral("abcdef"), 2, 2, QStringLiteral("123456"), 6},
        {"repeating what stands there", QStringLiteral("aa"), 0, 0, QStringLiteral("ab"), 3},
        {"all of it fits", QStringLiteral("ab"), 2, 0, QStringLiteral("cd"), 5},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The same paste into an edit with a maximum length tells what must come out.
        QLineEdit limited;
        limited.setMaxLength(row.limit);
        QLineEdit edit;
        LimitTyping(&edit, row.limit);
        for (QLineEdit *e : {&limited, &edit}) {
            e->setText(row.before);
            e->setSelection(row.cursor, row.selected);
            if (row.selected == 0)
                e->setCursorPosition(row.cursor);
            e->insert(row.pasted);
        }
        EXPECT_EQ(edit.text(), limited.text());
        EXPECT_EQ(edit.cursorPosition(), limited.cursorPosition());
        // Typing after the paste is still held to the limit.
        QTest::keyClicks(&edit, QString(row.limit, u'k'));
        EXPECT_EQ(edit.text().size(), row.limit);
    }
}

TEST(TypingLimitTest, AProgramTextOverTheLimitTakesAPasteOnlyWhereItDoesNotGrow)
{
    QLineEdit edit;
    LimitTyping(&edit, 5);
    edit.setText(QStringLiteral("0123456789"));
    edit.setSelection(2, 2);
    edit.insert(QStringLiteral("abcd"));
    EXPECT_EQ(edit.text(), QStringLiteral("01ab456789"));
    edit.setCursorPosition(10);
    edit.insert(QStringLiteral("xyz"));
    EXPECT_EQ(edit.text(), QStringLiteral("01ab456789"));
}

TEST(TypingLimitTest, ACutPasteOrARefusedKeyShowsTheLimit)
{
    QLineEdit edit;
    LimitTyping(&edit, 5);
    edit.show();
    const auto shows = [&edit](const std::function<void()> &act) {
        QToolTip::showText(edit.mapToGlobal(QPoint(0, 0)), QStringLiteral("something else"), &edit);
        act();
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(shows([&] { edit.insert(QStringLiteral("abc")); }), QStringLiteral("something else"));
    EXPECT_EQ(shows([&] { edit.insert(QStringLiteral("defgh")); }), LimitText(5));
    EXPECT_EQ(edit.text(), QStringLiteral("abcde"));
    EXPECT_EQ(shows([&] { QTest::keyClicks(&edit, QStringLiteral("x")); }), LimitText(5));
    EXPECT_EQ(LimitText(150), QStringLiteral("This box holds at most 150 characters."));
}

TEST(DialogsTest, ALongPathBreaksInsideTheBoxInsteadOfWideningIt)
{
    const QString path = QStringLiteral("/home/user/BrevaneTallix/data/session/") + QString(240, u'n') +
                         QStringLiteral(".vqr");
    const QString text =
        QStringLiteral("Unable to write to ") + path + QStringLiteral("\nFile name too long");

    // Only invisible break marks are added, and short words are left alone.
    QString visible = Dialogs::Breakable(text);
    EXPECT_EQ(visible.remove(QChar(0x200B)), text);
    EXPECT_EQ(Dialogs::Breakable(QStringLiteral("a/b c:\\d")), QStringLiteral("a/b c:\\d"));

    const auto box = Dialogs::BuildBox(nullptr, QStringLiteral("Brevane Tallix"), text, Dialogs::Icon::Error,
                                       QMessageBox::Ok);
    box->show();
    QApplication::processEvents();
    const QRect screen = box->screen()->availableGeometry();
    // Qt's own last resort would fill the screen; the path wraps at the box's usual width instead.
    EXPECT_LT(box->frameGeometry().width(), screen.width() * 3 / 4);
    EXPECT_EQ(box->text().remove(QChar(0x200B)), text);
    box->hide();
}
