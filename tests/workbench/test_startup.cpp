/*
 * Startup tests for the workbench program. Each fixture test works on a fresh copy of the shipped
 * program folder, may overwrite data files in it, and only then calls start(). It then checks the
 * main window's tabs, lists and engine editor, the help view and the boxes Dialogs recorded. The
 * engine database is written through ByteScrambler::Encode from plain lines built with
 * EngineRecord. One test without the fixture scans the shipped help pages and the README for data
 * paths and checks that each one exists.
 */
#include "platform/ui/ListItems.h"
#include "ffacrawler/ui/CrawlerWindow.h"
#include "metatags/ui/MetaCreatorWindow.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/HtmlView.h"
#include "platform/IniFile.h"
#include "platform/TextLines.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ByteScrambler.h"
#include "workbench/EngineRecord.h"
#include "platform/Exception.h"
#include "workbench/ui/Program.h"

#include "tests/support/ProgramFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Wraps ByteScrambler::Encode so a database can be written from plain text lines.
QByteArray scrambled(const QByteArray &plain)
{
    return ByteScrambler::Encode(plain);
}

// start() is kept apart from SetUp so a test can change files in the folder copy before the
// program reads them.
class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override { Dialogs::ClearShown(); }
    void TearDown() override { program.reset(); }

    void start() { program = StartTestProgram(); }
    TTallix &win() { return *program->Tallix; }

    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;
};

} // namespace

TEST_F(StartupTest, ShowsTheMainWindowOnTheShippedFolder)
{
    // One entry per engine field, indexed by the EngineRecord constants; fields left unset stay
    // empty.
    QStringList alpha(EngineRecord::kFieldCount);
    alpha[EngineRecord::Site_Url] = QStringLiteral("http://www.example.com/");
    alpha[EngineRecord::cgi_url] = QStringLiteral("http://a.example.invalid/cgi");
    alpha[EngineRecord::Cat_Type] = QStringLiteral("Cat2");
    alpha[EngineRecord::Method] = QStringLiteral("POST");
    alpha[EngineRecord::Key1_Name] = QStringLiteral("k1");
    // Mid is listed in exclude.tmp and does not reach the engine lists. alpha comes before Zeta,
    // whereas a case-sensitive order would put 'Z' (90) before 'a' (97).
    const QStringList lines = {QStringLiteral("Zeta=|http://z.example.invalid/|"),
                               EngineRecord::BuildLine(QStringLiteral("alpha"), alpha),
                               EngineRecord::BuildLine(QStringLiteral("Mid"), {})};
    folder.Write(QStringLiteral("data/data.vqc"), scrambled(TextLines::Join(lines)));
    folder.Write(QStringLiteral("data/exclude.tmp"), "NotThere\r\nMid\r\n"); // listed sorted
    start();
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    EXPECT_EQ(win().objectName(), QStringLiteral("Tallix"));
    EXPECT_EQ(win().windowTitle(), QStringLiteral("Tallix English"));
    EXPECT_TRUE(win().isVisible());
    EXPECT_FALSE(program->Meta_Creator->isVisible());
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Brevane Tallix"));

    const QStringList captions = {QStringLiteral("About"),          QStringLiteral("Step1 Site Info"),
                                  QStringLiteral("Step2 Session"),  QStringLiteral("Step3 Submit"),
                                  QStringLiteral("Submit Results"), QStringLiteral("Engine Database"),
                                  QStringLiteral("Help")};
    ASSERT_EQ(win().TabbedNotebook1->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(win().TabbedNotebook1->tabText(i), captions[i]);

    const QStringList expected = {QStringLiteral("alpha"), QStringLiteral("Zeta")};
    EXPECT_EQ(ListTexts(win().KeyList), expected);
    EXPECT_EQ(ListTexts(win().EngineList), expected);
    EXPECT_EQ(ListTexts(win().ExcludeList), (QStringList{QStringLiteral("Mid"), QStringLiteral("NotThere")}));
    // The loaded path is shown with native separators.
    EXPECT_EQ(win().Loaded->text(), QDir::toNativeSeparators(folder.File(QStringLiteral("data/data.vqc"))));

    // The first engine of the database is shown in the editor.
    EXPECT_EQ(win().Site_Name->text(), QStringLiteral("alpha"));
    EXPECT_EQ(win().FieldEdit(EngineRecord::cgi_url)->text(), QStringLiteral("http://a.example.invalid/cgi"));
    EXPECT_EQ(win().FieldEdit(EngineRecord::Key1_Name)->text(), QStringLiteral("k1"));
    // Post is checked because alpha's Method field is "POST".
    EXPECT_TRUE(win().Post->isChecked());
    EXPECT_EQ(win().Speed->currentText(), QStringLiteral("25"));

    // After startup, the working directory is the copy's reports folder.
    EXPECT_EQ(QDir::currentPath(), QDir(folder.File(QStringLiteral("reports"))).absolutePath());
    EXPECT_TRUE(win().Help1->CurrentFile().endsWith(QStringLiteral("help/help.htm")));
    EXPECT_FALSE(win().windowIcon().isNull());
    // An equal cacheKey means the crawler window shares the main window's icon.
    EXPECT_EQ(program->FFA_Crawler->windowIcon().cacheKey(), win().windowIcon().cacheKey());
}

TEST_F(StartupTest, ShowEngineRecordFillsMissingFieldsAndChecksGet)
{
    start();
    win().KeyList->setCurrentRow(0);
    const QString selected = win().KeyList->currentItem()->text();
    // For an unknown name, the editor shows the selected KeyList entry, every field edit is empty
    // and Get is checked.
    win().ShowEngineRecord(QStringLiteral("not in the database"));
    EXPECT_EQ(win().Site_Name->text(), selected);
    EXPECT_TRUE(win().Get->isChecked());
    for (int f = 0; f < EngineRecord::kFieldCount; ++f) {
        // FieldEdit can return null for a field without an edit, so those fields are skipped.
        if (QLineEdit *edit = win().FieldEdit(f)) {
            EXPECT_TRUE(edit->text().isEmpty()) << f;
        }
    }
    win().KeyList->clearSelection();
    win().KeyList->setCurrentRow(-1);
    // With no current row, showing the selected engine throws EListError.
    EXPECT_THROW(win().ShowSelectedEngine(), EListError);
}

TEST_F(StartupTest, EmptyDatabaseShowsNoEngineAndClearsTheEditor)
{
    folder.Write(QStringLiteral("data/data.vqc"), QByteArray());
    start();
    EXPECT_EQ(win().KeyList->count(), 0);
    EXPECT_TRUE(win().Site_Name->text().isEmpty());
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST_F(StartupTest, SessionListWithoutItsSectionLeavesTheListsEmpty)
{
    // A session list with no [List] section gives two empty lists and no box.
    folder.Write(QStringLiteral("data/session/session.vqr"), "[Session]\r\nCount=3\r\n");
    start();
    EXPECT_EQ(win().SesList->count(), 0);
    EXPECT_EQ(win().SesList2->count(), 0);
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST_F(StartupTest, SessionListIsReadInKeyOrder)
{
    folder.Write(QStringLiteral("data/session/session.vqr"),
                 "[List]\r\n0=First site\r\n1=Second\r\n[Session]\r\nCount=1\r\n");
    start();
    EXPECT_EQ(ListTexts(win().SesList), (QStringList{QStringLiteral("First site"), QStringLiteral("Second")}));
    EXPECT_EQ(ListTexts(win().SesList2), ListTexts(win().SesList));
}

TEST_F(StartupTest, MissingHelpPageShowsTheFailureBoxAndTheWindowStaysUsable)
{
    folder.Remove(QStringLiteral("help/help.htm"));
    // No engine whose page "Source" would fetch, and an update host on loopback.
    folder.Write(QStringLiteral("data/data.vqc"), QByteArray());
    IniFile(folder.File(QStringLiteral("kvn.ini")))
        .WriteString(QStringLiteral("Update"), QStringLiteral("Host"), QStringLiteral("127.0.0.1:1"));
    start();
    // The missing help page gives exactly one box, naming the path in native form.
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(Dialogs::ShownBoxes()[0].caption, QStringLiteral("Brevane Tallix"));
    EXPECT_EQ(Dialogs::ShownBoxes()[0].text,
              QStringLiteral("Can't locate file: ") + QDir::toNativeSeparators(folder.File(QStringLiteral("help/help.htm"))));
    // The steps after the failed one still ran.
    EXPECT_EQ(win().Loaded->text(), QDir::toNativeSeparators(folder.File(QStringLiteral("data/data.vqc"))));
    EXPECT_FALSE(win().windowIcon().isNull());
    EXPECT_TRUE(win().isVisible());

    // Every button of every page can be pressed without bringing the program down.
    for (QPushButton *button : win().findChildren<QPushButton *>())
        button->click();
    for (QRadioButton *radio : win().findChildren<QRadioButton *>())
        radio->click();
    SUCCEED();
}

TEST_F(StartupTest, HelpJumpsSelectTheHelpPage)
{
    start();
    const struct {
        const char *button;
        const char *page;
    } rows[] = {{"SiteHelp", "siteinfo.htm"},
                {"SessionHelp", "session.htm"},
                {"SubHelp", "submit.htm"},
                {"ResHelp", "results.htm"},
                {"BaseHelp", "manual.htm"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.button);
        win().TabbedNotebook1->setCurrentIndex(0);
        auto *button = win().findChild<QPushButton *>(QString::fromLatin1(row.button));
        ASSERT_NE(button, nullptr);
        button->click();
        // Index 6 is the seventh tab, "Help".
        EXPECT_EQ(win().TabbedNotebook1->currentIndex(), 6);
        EXPECT_TRUE(win().Help1->CurrentFile().endsWith(QStringLiteral("/help/") + QString::fromLatin1(row.page)));
    }
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST(ShippedHelpTest, PagesNameTheProgramFoldersFilesAsTheFolderShowsThem)
{
    const QDir shipped(ProgramFolderCopy::ShippedFolder());
    QStringList documents = QDir(shipped.filePath(QStringLiteral("help")))
                                .entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
    for (QString &page : documents)
        page.prepend(QStringLiteral("help/"));
    documents << QStringLiteral("../README.md");
    // Matches "data" followed by a slash or backslash and path characters ending in a word
    // character, with an optional trailing slash.
    const QRegularExpression dataPath(QStringLiteral(R"(data[\\/][\w./\\]*\w/?)"));
    int named = 0;
    for (const QString &document : documents) {
        QFile file(shipped.filePath(document));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << document.toStdString();
        const QString text = QString::fromLatin1(file.readAll());
        for (const QRegularExpressionMatch &match : dataPath.globalMatch(text)) {
            const QString path = match.captured();
            SCOPED_TRACE(document.toStdString() + ": " + path.toStdString());
            ++named;
            // Each named path must use forward slashes and exist in the shipped folder. named > 0
            // shows that the pattern matched something.
            EXPECT_FALSE(path.contains(u'\\'));
            EXPECT_TRUE(QFileInfo::exists(shipped.filePath(path)));
        }
    }
    EXPECT_GT(named, 0);
}

TEST_F(StartupTest, HelpViewShowsHotSpotsInGreen)
{
    folder.Write(QStringLiteral("help/help.htm"), "<p>see <a href=\"manual.htm\">manual</a></p>");
    start();
    QTextCursor cursor(win().Help1->document());
    // The cursor sits one character into "manual", inside the anchor.
    cursor.setPosition(static_cast<int>(win().Help1->toPlainText().indexOf(QStringLiteral("manual"))) + 1);
    ASSERT_TRUE(cursor.charFormat().isAnchor());
    // 0x008000 is the green expected for link text.
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0x00, 0x80, 0x00));
}

TEST_F(StartupTest, MetaTagsLauncherFillsAndShowsTheCreator)
{
    folder.Write(QStringLiteral("data/meta/meta.vqr"), "[List]\r\n0=shop\r\n1=blog\r\n");
    start();
    win().findChild<QPushButton *>(QStringLiteral("Meta"))->click();
    EXPECT_TRUE(program->Meta_Creator->isVisible());
    // The creator's list is filled from meta.vqr's [List] section in key order, and Path2 shows
    // the folder copy's path.
    EXPECT_EQ(ListTexts(program->Meta_Creator->SesList), (QStringList{QStringLiteral("shop"), QStringLiteral("blog")}));
    EXPECT_EQ(program->Meta_Creator->Path2->text(), folder.Path());
}
