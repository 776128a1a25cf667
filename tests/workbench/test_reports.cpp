/*
 * Tests HTML submission reports at three levels. First, ReportWriter directly, with a fixed clock
 * so every line can be matched exactly. Second, the main window's report points in the order a run
 * calls them: ReportBegin, then for each session ReportSessionHead, ReportEngineLine and
 * ReportSessionEnd, and ReportRelease last. Third, the Back, Next and Print buttons that browse
 * the files in the reports folder. head(), footer() and engineLine() build the expected lines, and
 * TextLines::Join/Split move between lines and CRLF file content.
 */
#include "workbench/ReportWriter.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/FileListBox.h"
#include "platform/ui/HtmlView.h"
#include "platform/TextLines.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ui/Program.h"

#include "tests/support/ProgramFolder.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Expected lines call DateTimeText with this same value, so they never depend on the clock or the
// locale's format.
const QDateTime kFixedTime(QDate(2024, 3, 9), QTime(14, 5, 7));

QStringList head()
{
    // Four head lines; with one session line, one engine line and the three footer lines, a
    // session file has 4+1+1+3 = 9 lines.
    return {QStringLiteral("<title>Tallix English</title>"), QStringLiteral("<body bgcolor=\"#ffffff\">"),
            QStringLiteral("<h3><Center><font color=\"blue\">Tallix English</font></center></h3>"),
            QStringLiteral("<center><b>Submission Software</b></center>")};
}

QStringList footer()
{
    return {QStringLiteral("<hr>Thank you for using Tallix English"),
            QStringLiteral("<br><b>Submission software by Ombrel</b>"), QStringLiteral("</body></html>")};
}

QString engineLine(const QString &engine, const QString &result)
{
    // The engine and result are put in as given, so callers pass the already escaped form they
    // expect.
    return QStringLiteral("<br>") + ReportWriter::DateTimeText(kFixedTime) + QStringLiteral(": ") + engine +
           QStringLiteral(" Status: ") + result;
}

} // namespace

// Lines keep call order (zeta before alpha, not sorted), and Content ends with a CRLF after the
// last line.
TEST(ReportWriterTest, WritesHeadSessionHeadLinesInOrderAndFooterWithCrLf)
{
    ReportWriter report(QStringLiteral("Tallix English"));
    report.SetClock([] { return kFixedTime; });
    report.Head();
    report.SessionHead(QStringLiteral("shop"), QStringLiteral("http://www.example.com/"));
    report.EngineLine(QStringLiteral("zeta"), QStringLiteral("OK"));
    report.EngineLine(QStringLiteral("alpha"), QStringLiteral("Not Found"));
    report.Footer();

    QStringList expected = head();
    expected << QStringLiteral("<center><b>Submission report for <font color=\"#0000FF\">shop: </b>"
                               "http://www.example.com/</font></center>")
             << engineLine(QStringLiteral("zeta"), QStringLiteral("OK"))
             << engineLine(QStringLiteral("alpha"), QStringLiteral("Not Found")) << footer();
    EXPECT_EQ(report.Lines(), expected);
    EXPECT_EQ(report.Content(), TextLines::Join(expected));
    EXPECT_TRUE(report.Content().endsWith("</body></html>\r\n"));
}

// Head() is not called here, so Lines holds only the session line and the two engine lines.
TEST(ReportWriterTest, EscapesEveryInterpolatedValueAndCapsTheResult)
{
    ReportWriter report(QStringLiteral("Tallix English"));
    report.SetClock([] { return kFixedTime; });
    report.SessionHead(QStringLiteral("a<b>&\"c\""), QStringLiteral("http://x.example/?a=1&b=<2>"));
    report.EngineLine(QStringLiteral("<i>eng"), QStringLiteral("<script>alert(\"x\")</script> & more"));
    // 300 x's plus "<tail>" is 306 characters; the expected result is the first 256 x's, so the
    // tail is dropped entirely and no entity for it appears.
    report.EngineLine(QStringLiteral("long"), QString(300, u'x') + QStringLiteral("<tail>"));

    ASSERT_EQ(report.Lines().size(), 3);
    EXPECT_EQ(report.Lines()[0],
              QStringLiteral(
                  "<center><b>Submission report for <font color=\"#0000FF\">a&lt;b&gt;&amp;&quot;c&quot;: "
                  "</b>http://x.example/?a=1&amp;b=&lt;2&gt;</font></center>"));
    EXPECT_EQ(report.Lines()[1],
              engineLine(QStringLiteral("&lt;i&gt;eng"),
                         QStringLiteral("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; more")));
    EXPECT_EQ(report.Lines()[2], engineLine(QStringLiteral("long"), QString(256, u'x')));
}

// 14:05:07 must show minutes and seconds as "05:07" or "5:07", with no trailing space and no
// "UTC".
TEST(ReportWriterTest, DateAndTimeCarryNoZoneName)
{
    const QString text = ReportWriter::DateTimeText(kFixedTime);
    EXPECT_TRUE(text.contains(QStringLiteral("05:07")) || text.contains(QStringLiteral("5:07")))
        << text.toStdString();
    EXPECT_FALSE(text.endsWith(QStringLiteral(" ")));
    EXPECT_FALSE(text.contains(QStringLiteral("UTC")));
}

class ReportWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears recorded boxes before the program starts, so boxes from start-up would also be
        // seen.
        Dialogs::ClearShown();
        program = StartTestProgram();
        // The clock is set on the window's own writer after start, so lines written later use
        // kFixedTime.
        win().Report->SetClock([] { return kFixedTime; });
    }
    void TearDown() override { program.reset(); }
    TTallix &win() { return *program->Tallix; }

    // One session through the report points, as the run calls them.
    void session(const QString &name, const QString &url, const QList<QPair<QString, QString>> &results)
    {
        win().SessionName = name;
        // insert replaces any earlier "url", so a second session in one test shows its own
        // address.
        win().SessionValues.insert(QStringLiteral("url"), url);
        win().ReportSessionHead();
        for (const auto &r : results)
            win().ReportEngineLine(r.first, r.second);
        win().ReportSessionEnd();
    }

    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;
};

TEST_F(ReportWindowTest, ARunWritesTheExactReportAndShowsIt)
{
    // A full run writes reports/shop.htm, and ReportRelease(true) shows it, names it in Label20,
    // rereads the list and empties the writer's lines.
    win().ReportBegin();
    session(QStringLiteral("shop"), QStringLiteral("http://www.example.com/"),
            {{QStringLiteral("beta"), QStringLiteral("OK")},
             {QStringLiteral("alpha"), QStringLiteral("<b>Bad</b> & \"worse\"")}});
    win().ReportRelease(true);

    QStringList expected = head();
    expected << QStringLiteral("<center><b>Submission report for <font color=\"#0000FF\">shop: </b>"
                               "http://www.example.com/</font></center>")
             << engineLine(QStringLiteral("beta"), QStringLiteral("OK"))
             << engineLine(QStringLiteral("alpha"),
                           QStringLiteral("&lt;b&gt;Bad&lt;/b&gt; &amp; &quot;worse&quot;"))
             << footer();
    EXPECT_EQ(folder.Read(QStringLiteral("reports/shop.htm")), TextLines::Join(expected));
    EXPECT_TRUE(win().Lite1->CurrentFile().endsWith(QStringLiteral("reports/shop.htm")));
    EXPECT_EQ(win().Label20->text(), QStringLiteral("shop.htm"));
    // The list is read again, so this run's report can be browsed at once.
    ASSERT_EQ(win().reports->count(), 1);
    EXPECT_EQ(win().reports->item(0)->text(), QStringLiteral("shop.htm"));
    // The writer's lines are emptied once they are saved.
    EXPECT_TRUE(win().Report->Lines().isEmpty());
}

TEST_F(ReportWindowTest, GenerateReportsOffWritesNothingAndKeepsTheView)
{
    // Records the file shown before the run; with reports off the view must not change.
    const QString shown = win().Lite1->CurrentFile();
    win().GenReport->setChecked(false);
    win().ReportBegin();
    session(QStringLiteral("shop"), QStringLiteral("http://www.example.com/"),
            {{QStringLiteral("a"), QStringLiteral("OK")}});
    win().ReportRelease(true);
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("reports/shop.htm"))));
    EXPECT_EQ(win().Lite1->CurrentFile(), shown);
}

// The report setting is read once at ReportBegin; changing it during the run has no effect either
// way.
TEST_F(ReportWindowTest, GenerateReportsIsReadOnceAtStart)
{
    const struct
    {
        const char *name;
        bool atStart;
        bool exists;
    } rows[] = {{"checked at start, unchecked during the run", true, true},
                {"unchecked at start, checked during the run", false, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the previous row's file so its content cannot count for this row.
        folder.Remove(QStringLiteral("reports/shop.htm"));
        win().GenReport->setChecked(row.atStart);
        win().ReportBegin();
        win().GenReport->setChecked(!row.atStart);
        session(QStringLiteral("shop"), QStringLiteral("u"), {{QStringLiteral("a"), QStringLiteral("OK")}});
        win().ReportRelease(true);
        const QByteArray content = folder.Read(QStringLiteral("reports/shop.htm"));
        // An empty read stands for no file here.
        EXPECT_EQ(!content.isEmpty(), row.exists);
        if (row.exists) {
            EXPECT_TRUE(content.startsWith(TextLines::Join(head())));
        }
    }
}

// Each session gets its own file with a full head and footer, and the view ends on the last
// session's report.
TEST_F(ReportWindowTest, TwoSessionsWriteTwoFilesEachWithItsOwnHead)
{
    win().ReportBegin();
    session(QStringLiteral("one"), QStringLiteral("http://one.example.com/"),
            {{QStringLiteral("a"), QStringLiteral("OK")}});
    session(QStringLiteral("two"), QStringLiteral("http://two.example.com/"),
            {{QStringLiteral("b"), QStringLiteral("Gone")}});
    win().ReportRelease(true);

    for (const char *name : {"one", "two"}) {
        SCOPED_TRACE(name);
        const QStringList lines =
            TextLines::Split(folder.Read(QStringLiteral("reports/%1.htm").arg(QString::fromLatin1(name))));
        ASSERT_EQ(lines.size(), 9);
        EXPECT_EQ(lines.mid(0, 4), head());
        EXPECT_TRUE(
            lines[4].contains(QStringLiteral("http://%1.example.com/").arg(QString::fromLatin1(name))));
        EXPECT_EQ(lines.mid(6), footer());
    }
    EXPECT_TRUE(win().Lite1->CurrentFile().endsWith(QStringLiteral("reports/two.htm")));
}

// Writing the same session twice replaces the file: it still has 9 lines, and the engine line
// holds only the second result.
TEST_F(ReportWindowTest, TheSameSessionTwiceReplacesItsFile)
{
    for (const char *result : {"First", "Second"}) {
        win().ReportBegin();
        session(QStringLiteral("shop"), QStringLiteral("u"),
                {{QStringLiteral("a"), QString::fromLatin1(result)}});
        win().ReportRelease(true);
    }
    const QStringList lines = TextLines::Split(folder.Read(QStringLiteral("reports/shop.htm")));
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[5], engineLine(QStringLiteral("a"), QStringLiteral("Second")));
}

// ReportRelease(false) still saves the file and rereads the list, but leaves the shown file alone.
TEST_F(ReportWindowTest, AStoppedRunSavesItsReportButShowsNone)
{
    const QString shown = win().Lite1->CurrentFile();
    win().ReportBegin();
    session(QStringLiteral("shop"), QStringLiteral("u"),
            {{QStringLiteral("a"), QStringLiteral("Submission stopped \"Aborted\"")}});
    win().ReportRelease(false);
    EXPECT_TRUE(
        folder.Read(QStringLiteral("reports/shop.htm")).contains("Submission stopped &quot;Aborted&quot;"));
    EXPECT_EQ(win().Lite1->CurrentFile(), shown);
    EXPECT_EQ(win().reports->count(), 1);
}

// A session whose report cannot be written is logged in Memo3 with no box, and a later session in
// the same run still gets its file.
TEST_F(ReportWindowTest, AReportThatCannotBeWrittenIsLoggedAndTheNextSessionStillGetsOne)
{
    const struct
    {
        const char *name;
        QString session;
        QString logged;
    } rows[] = {{"unsafe session name", QStringLiteral("../escape"),
                 QStringLiteral("Report not saved: \"../escape\" cannot be a file name.")},
                {"reports folder replaced by a file", QStringLiteral("shop"),
                 QStringLiteral("Report not saved: Cannot create file")}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Only the second row uses the name "shop", so the name selects which failure to set up.
        const bool blockFolder = row.session == QStringLiteral("shop");
        if (blockFolder) {
            // The folder is the current directory; move it aside and put a file in its place.
            ASSERT_TRUE(QDir().rename(folder.File(QStringLiteral("reports")),
                                      folder.File(QStringLiteral("reports.away"))));
            folder.Write(QStringLiteral("reports"), "not a folder");
        }
        win().Memo3->clear();
        win().ReportBegin();
        session(row.session, QStringLiteral("u"), {{QStringLiteral("a"), QStringLiteral("OK")}});
        EXPECT_TRUE(win().Memo3->toPlainText().contains(row.logged))
            << win().Memo3->toPlainText().toStdString();
        // "../escape" taken from the reports folder would land in the program folder as
        // escape.htm, which must not appear.
        EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("escape.htm"))));
        // The folder is put back before the next session so that session can write.
        if (blockFolder) {
            folder.Remove(QStringLiteral("reports"));
            ASSERT_TRUE(QDir().rename(folder.File(QStringLiteral("reports.away")),
                                      folder.File(QStringLiteral("reports"))));
        }
        // Runs within the same ReportBegin, so the failed session does not stop the rest of the
        // run's reports.
        session(QStringLiteral("next"), QStringLiteral("u"), {{QStringLiteral("b"), QStringLiteral("OK")}});
        win().ReportRelease(true);
        EXPECT_TRUE(TextLines::Split(folder.Read(QStringLiteral("reports/next.htm"))).startsWith(head()[0]));
        EXPECT_TRUE(win().Lite1->CurrentFile().endsWith(QStringLiteral("reports/next.htm")));
        // Removed so the next row's check cannot pass on this row's file.
        folder.Remove(QStringLiteral("reports/next.htm"));
    }
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

class ReportBrowsingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dialogs::ClearShown();
        // The three reports exist before start, so the list holds them from start-up.
        for (const char *name : {"a.htm", "b.htm", "c.htm"})
            folder.Write(QStringLiteral("reports/") + QString::fromLatin1(name),
                         QByteArray("<b>report ") + name + "</b>\r\n");
        program = StartTestProgram();
    }
    void TearDown() override { program.reset(); }
    TTallix &win() { return *program->Tallix; }
    void click(const char *button) { win().findChild<QPushButton *>(QString::fromLatin1(button))->click(); }

    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;
};

// With no selection, Next goes to index 1 and Back to index 0; at either end the selection stays
// put.
TEST_F(ReportBrowsingTest, BackAndNextStepThroughTheReports)
{
    const struct
    {
        const char *name;
        int selectedBefore; // -1: none
        const char *button;
        int shown;
    } rows[] = {{"Next with no selection shows the second file", -1, "FarwardButton", 1},
                {"Back with no selection shows the first file", -1, "BackButton", 0},
                {"Next from the first", 0, "FarwardButton", 1},
                {"Next on the last keeps it", 2, "FarwardButton", 2},
                {"Back from the last", 2, "BackButton", 1},
                {"Back on the first keeps it", 0, "BackButton", 0}};
    const QStringList names = {QStringLiteral("a.htm"), QStringLiteral("b.htm"), QStringLiteral("c.htm")};
    ASSERT_EQ(win().reports->count(), 3);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing the selection and setting row -1 gives each row the same starting point.
        win().reports->clearSelection();
        win().reports->setCurrentRow(row.selectedBefore);
        click(row.button);
        EXPECT_EQ(win().reports->currentRow(), row.shown);
        EXPECT_EQ(win().Label20->text(), names[row.shown]);
        EXPECT_TRUE(win().Lite1->CurrentFile().endsWith(QStringLiteral("reports/") + names[row.shown]));
        EXPECT_TRUE(win().Lite1->toPlainText().contains(QStringLiteral("report ") + names[row.shown]));
    }
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    EXPECT_EQ(win().BackButton->toolTip(), QStringLiteral("Back"));
    EXPECT_EQ(win().FarwardButton->toolTip(), QStringLiteral("Next Report"));
}

// With one report and no selection, Next lands on a.htm, the only entry.
TEST_F(ReportBrowsingTest, NextWithOneReportShowsIt)
{
    folder.Remove(QStringLiteral("reports/b.htm"));
    folder.Remove(QStringLiteral("reports/c.htm"));
    // Update reads the folder again, so the list shrinks to a.htm.
    win().reports->Update();
    click("FarwardButton");
    EXPECT_EQ(win().Label20->text(), QStringLiteral("a.htm"));
}

TEST_F(ReportBrowsingTest, NoReportsIsToldAndAMissingFileReachesTheFailureBox)
{
    // c.htm is removed without Update, so the list still names it; Next selects it and the missing
    // file reaches the failure box.
    win().reports->setCurrentRow(1);
    folder.Remove(QStringLiteral("reports/c.htm"));
    click("FarwardButton");
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(Dialogs::ShownBoxes()[0].caption, QStringLiteral("Brevane Tallix"));
    EXPECT_EQ(Dialogs::ShownBoxes()[0].text, QStringLiteral("Can't locate file: c.htm"));

    Dialogs::ClearShown();
    for (const char *name : {"a.htm", "b.htm"})
        folder.Remove(QStringLiteral("reports/") + QString::fromLatin1(name));
    // After Update the list is empty, and both buttons show the same "No Reports" box.
    win().reports->Update();
    for (const char *button : {"BackButton", "FarwardButton"}) {
        SCOPED_TRACE(button);
        Dialogs::ClearShown();
        click(button);
        ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
        EXPECT_EQ(Dialogs::ShownBoxes()[0].caption, QStringLiteral("No Reports"));
        EXPECT_EQ(Dialogs::ShownBoxes()[0].text, QStringLiteral("There ar no Reports to open"));
        EXPECT_EQ(Dialogs::ShownBoxes()[0].icon, Dialogs::Icon::Exclamation);
    }
}

TEST_F(ReportBrowsingTest, PrintWritesTheShownReportAsPlainText)
{
    // b.htm is rewritten before it is shown, so the view loads this tagged content.
    folder.Write(QStringLiteral("reports/b.htm"), "<title>T</title><b>Alpha</b> &amp; <i>Beta</i>\r\n");
    click("FarwardButton");
    ASSERT_EQ(win().Label20->text(), QStringLiteral("b.htm"));
    // The print goes to this file, which the test reads back.
    win().PrintToFile = folder.File(QStringLiteral("printed.pdf"));
    click("PrintR");
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    EXPECT_TRUE(win().PrintBox->isHidden());
    // The printed text has its tags removed and its entity decoded: "&amp;" becomes "&".
    EXPECT_TRUE(win().PrintBox->toPlainText().contains(QStringLiteral("Alpha & Beta")));
    EXPECT_FALSE(win().PrintBox->toPlainText().contains(u'<'));
    EXPECT_FALSE(win().Lite1->textCursor().hasSelection());
    const QByteArray pdf = folder.Read(QStringLiteral("printed.pdf"));
    // The output must start with a PDF header and be larger than 500 bytes.
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_GT(pdf.size(), 500);
}
