#include "platform/ui/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ui/FailureGuard.h"
#include "platform/ui/HtmlView.h"
#include "platform/ui/TypingLimit.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
