/*
 * Drives the meta tag creator window through its widgets the way a user would, then checks the
 * list, the tag files, the viewer and source boxes, and the recorded message boxes. Most tests use
 * the fixture, which points the window at a private copy of the program folder. The launcher and
 * proxy tests build the window through the main program or a bare parent widget instead. Dialogs
 * records every box shown and hands out queued answers and file names, so each test starts from a
 * cleared record and compares captions and texts afterwards. Downloads go to a loopback HTTP
 * server and are awaited through the client's request-done signal.
 */
#include "colormemo/ui/ColorMemo.h"
#include "metatags/ui/MetaCreatorWindow.h"
#include "platform/Ansi.h"
#include "platform/ui/Dialogs.h"
#include "platform/HttpCli.h"
#include "platform/IniFile.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/NameListFile.h"
#include "workbench/ui/Program.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// CRLF-terminated page with a lower-case head. The injection tests expect its head lines to be
// replaced by the built block, followed by an empty line for the nothing left after </head>, and
// then the body lines unchanged.
const QByteArray kPage =
    "<html>\r\n<head>\r\n<title>Old</title>\r\n</head>\r\n<body>hello</body>\r\n</html>\r\n";

// The window on its own, on a private copy of the program folder (also the current directory).
class MetaCreatorTest : public ::testing::Test
{
protected:
    // Boxes recorded by an earlier test would otherwise show up in captions() and lastText().
    // Path2 is set to the folder copy so that saved tag sets land under its data/meta directory,
    // where tagFiles() looks.
    void SetUp() override
    {
        Dialogs::ClearShown();
        meta->Path2->setText(folder.Path());
    }
    // Clearing again keeps this test's boxes from reaching tests that do not use the fixture.
    void TearDown() override { Dialogs::ClearShown(); }

    // A null titleText reuses the name as the title. An empty but non-null string gives an empty
    // title instead.
    void save(const QString &name, const QString &titleText = QString())
    {
        meta->Session_Name->setText(name);
        meta->title->setText(titleText.isNull() ? name : titleText);
        meta->SiteAdd->click();
    }
    // Moves the selection and then calls the click handler directly, so the chosen set is loaded
    // into the fields as it would be after a mouse click.
    void select(int row)
    {
        meta->SesList->setCurrentRow(row);
        meta->SesListClick();
    }
    QStringList listed() const
    {
        QStringList names;
        for (int i = 0; i < meta->SesList->count(); ++i)
            names.append(meta->SesList->item(i)->text());
        return names;
    }
    // Captions of every box recorded since the last ClearShown, in the order they were shown.
    QStringList captions() const
    {
        QStringList out;
        for (const auto &box : Dialogs::ShownBoxes())
            out.append(box.caption);
        return out;
    }
    // Returns a null string when no box was shown, so comparisons never read past an empty record.
    QString lastText() const
    {
        return Dialogs::ShownBoxes().isEmpty() ? QString() : Dialogs::ShownBoxes().back().text;
    }
    // Bare file names matching *.tag only, so the list file meta.vqr in the same directory is
    // never counted.
    QStringList tagFiles() const
    {
        return QDir(folder.File(QStringLiteral("data/meta")))
            .entryList({QStringLiteral("*.tag")}, QDir::Files);
    }
    // Chooses a web document and waits until the download has been injected.
    void fetch(const QString &url, bool waitForDone = true)
    {
        // SelectDoc must be checked first: the enabling test shows OnlineDoc stays disabled until
        // it is.
        meta->SelectDoc->setChecked(true);
        meta->OnlineDoc->setChecked(true);
        meta->urllist->setText(url);
        // The spy exists before the click, so a signal emitted during the click is still caught.
        // It is local, though, so callers passing false need their own spy to wait on.
        QSignalSpy done(meta->Httpget, &THttpCli::OnRequestDone);
        meta->Button1->click();
        if (waitForDone) {
            // A failed ASSERT here only returns from this helper; the calling test body keeps
            // running.
            ASSERT_TRUE(done.wait(30000));
        }
    }
    // Empty when the key or the file is missing.
    QString listCount() const
    {
        return IniFile(folder.File(QStringLiteral("data/meta/meta.vqr")))
            .ReadString(QStringLiteral("Session"), QStringLiteral("Count"), QString());
    }
    // Resolved against the current directory, which is the folder copy.
    QString downloadFile() const { return QDir::current().absoluteFilePath(TMeta_Creator::kDownloadFile); }

    // Declared before the window, so the folder is created first and destroyed after the window.
    ProgramFolderCopy folder;
    TMeta_Creator window;
    TMeta_Creator *const meta = &window;
};

} // namespace

// The list file holds two entries while Count says 1. Both are expected in the list, so the
// entries, not Count, decide what is shown.
TEST(MetaLauncherTest, TheMainWindowFillsTheListAndTheProgramFolder)
{
    ProgramFolderCopy folder;
    folder.Write(QStringLiteral("data/meta/meta.vqr"),
                 "[List]\r\n0=alpha\r\n1=beta\r\n[Session]\r\nCount=1\r\n");
    Dialogs::ClearShown();
    auto program = StartTestProgram();
    TMeta_Creator *meta = program->Meta_Creator.get();
    program->Tallix->MetaClick();
    ASSERT_EQ(meta->SesList->count(), 2);
    EXPECT_EQ(meta->SesList->item(1)->text(), QStringLiteral("beta"));
    // Compared as QDir values rather than as strings, so two spellings of the same path still
    // match.
    EXPECT_EQ(QDir(meta->Path2->text()), QDir(folder.Path()));
    EXPECT_TRUE(meta->isVisible());
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST(MetaLauncherTest, AListThatCannotBeReadKeepsTheCreatorClosed)
{
    ProgramFolderCopy folder;
    // Putting a directory where the list file should be makes opening it fail.
    QFile::remove(folder.File(QStringLiteral("data/meta/meta.vqr")));
    ASSERT_TRUE(QDir().mkpath(folder.File(QStringLiteral("data/meta/meta.vqr"))));
    auto program = StartTestProgram();
    // Cleared after start-up, so only the box raised by the button press is counted.
    Dialogs::ClearShown();
    program->Tallix->findChild<QPushButton *>(QStringLiteral("Meta"))->click();
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_TRUE(Dialogs::ShownBoxes().front().text.startsWith(QStringLiteral("Cannot open file")));
    EXPECT_FALSE(program->Meta_Creator->isVisible());
    // No fixture runs here, so the record is cleared by hand.
    Dialogs::ClearShown();
}

TEST_F(MetaCreatorTest, ASavedTagSetComesBackWithEveryField)
{
    meta->Author->setText(QStringLiteral("Ann Lee"));
    meta->Distribution->setEditText(QStringLiteral("Local"));
    meta->EYear->setEditText(QStringLiteral("2042"));
    meta->urllist->setText(QStringLiteral("http://www.example.com/"));
    meta->Comment->setPlainText(QStringLiteral("one\ntwo\nthree"));
    // One save is expected to add a list entry, a Home.tag file and a line in meta.vqr all
    // together.
    save(QStringLiteral("Home"), QStringLiteral("Welcome"));

    EXPECT_EQ(listed(), QStringList{QStringLiteral("Home")});
    EXPECT_EQ(tagFiles(), QStringList{QStringLiteral("Home.tag")});
    EXPECT_EQ(NameListFile(folder.File(QStringLiteral("data/meta/meta.vqr"))).Read(),
              QStringList{QStringLiteral("Home")});
    // Count reads "0" both here, with one entry, and in the delete test after every entry is gone.
    EXPECT_EQ(listCount(), QStringLiteral("0"));

    // Clearing empties the fields but keeps the name, so the later select proves the values come
    // back from the file and are not left over in the widgets.
    meta->MetaClearClick();
    EXPECT_TRUE(meta->Author->text().isEmpty());
    EXPECT_TRUE(meta->urllist->text().isEmpty());
    EXPECT_EQ(meta->Session_Name->text(), QStringLiteral("Home"));

    select(0);
    EXPECT_EQ(meta->title->text(), QStringLiteral("Welcome"));
    EXPECT_EQ(meta->Author->text(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(meta->Distribution->currentText(), QStringLiteral("Local"));
    EXPECT_EQ(meta->EYear->currentText(), QStringLiteral("2042"));
    EXPECT_EQ(meta->urllist->text(), QStringLiteral("http://www.example.com/"));
    EXPECT_EQ(meta->Comment->toPlainText(), QStringLiteral("one\ntwo\nthree"));
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST_F(MetaCreatorTest, NamesAreCheckedBeforeAnythingIsWritten)
{
    // The snapshot lets each rejected case prove that the list file is byte-for-byte untouched.
    const QByteArray listBefore = folder.Read(QStringLiteral("data/meta/meta.vqr"));
    const struct
    {
        const char *name;
        const char *caption;
        const char *text;
    } cases[] = {
        {"list", "Invalid Tag Name", "Sorry that name is being used by this program"},
        {"Session", "Invalid Tag Name", "Sorry that name is being used by this program"},
        {"", "No Tag Name", "You have no Tag to save."},
        {"a/b", "Invalid Tag Name", "Sorry you can not use that char!"},
        {"..", "Invalid Tag Name", "Sorry you can not use that char!"},
        {"x]y", "Invalid Tag Name", "Sorry you can not use that char!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs::ClearShown();
        save(QString::fromLatin1(c.name), QStringLiteral("t"));
        EXPECT_EQ(captions(), QStringList{QString::fromLatin1(c.caption)});
        EXPECT_EQ(lastText(), QString::fromLatin1(c.text));
        EXPECT_TRUE(listed().isEmpty());
        EXPECT_TRUE(tagFiles().isEmpty());
        EXPECT_EQ(folder.Read(QStringLiteral("data/meta/meta.vqr")), listBefore);
    }
    Dialogs::ClearShown();
    // "Listing" begins with "List" yet is accepted, so the reserved-name check compares whole
    // names and not prefixes.
    save(QStringLiteral("Listing"));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Listing")});
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST_F(MetaCreatorTest, ANameThatDiffersOnlyInCaseIsANewTagSet)
{
    save(QStringLiteral("Home"));
    // No overwrite question is expected, because "home" and "Home" are separate sets.
    save(QStringLiteral("home"));
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("Home"), QStringLiteral("home")}));
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST_F(MetaCreatorTest, SavingAnExistingNameAsksBeforeRewriting)
{
    save(QStringLiteral("Home"), QStringLiteral("first"));
    const QByteArray listBefore = folder.Read(QStringLiteral("data/meta/meta.vqr"));
    const QByteArray fileBefore = folder.Read(QStringLiteral("data/meta/Home.tag"));

    // The answer is queued before the click that raises the box. No keeps the tag file and the
    // list byte-identical.
    Dialogs::QueueAnswer(QMessageBox::No);
    save(QStringLiteral("Home"), QStringLiteral("second"));
    ASSERT_EQ(captions(), QStringList{QStringLiteral("Modify Session Tag Name")});
    EXPECT_EQ(lastText(), QStringLiteral("Tag name already exists.\nDo you wish to modify it  ?"));
    EXPECT_EQ(folder.Read(QStringLiteral("data/meta/Home.tag")), fileBefore);
    EXPECT_EQ(folder.Read(QStringLiteral("data/meta/meta.vqr")), listBefore);

    Dialogs::QueueAnswer(QMessageBox::Yes);
    // Yes rewrites Home.tag in place without adding a second list entry.
    save(QStringLiteral("Home"), QStringLiteral("second"));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Home")});
    EXPECT_TRUE(folder.Read(QStringLiteral("data/meta/Home.tag")).contains("title=second\r\n"));
}

TEST_F(MetaCreatorTest, DeletingSelectsAndLoadsTheNeighbour)
{
    for (const char *name : {"a", "b", "c"})
        save(QString::fromLatin1(name));
    // Rows are a, b, c. Deleting row 2 leaves a and b, with current row 1 (b) selected and loaded;
    // the title shows b because save() used the name as title.
    select(2);
    meta->SiteDel->click();
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(meta->SesList->currentRow(), 1);
    EXPECT_EQ(meta->Session_Name->text(), QStringLiteral("b"));
    EXPECT_EQ(meta->title->text(), QStringLiteral("b"));
    EXPECT_EQ(tagFiles(), (QStringList{QStringLiteral("a.tag"), QStringLiteral("b.tag")}));

    select(0);
    meta->SiteDel->click();
    // After the first of these deletes, b moves up to row 0, so selecting row 0 again removes the
    // last entry.
    select(0);
    meta->SiteDel->click();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(tagFiles().isEmpty());
    EXPECT_TRUE(meta->title->text().isEmpty());
    EXPECT_TRUE(NameListFile(folder.File(QStringLiteral("data/meta/meta.vqr"))).Read().isEmpty());
    EXPECT_EQ(listCount(), QStringLiteral("0"));
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());

    // With the list empty, the delete button only raises the "No Item" box.
    meta->SiteDel->click();
    EXPECT_EQ(captions(), QStringList{QStringLiteral("No Item")});
    EXPECT_EQ(lastText(), QStringLiteral("You have not selected an item to Delete"));
}

TEST_F(MetaCreatorTest, ASessionIsImportedIntoClearedFields)
{
    folder.Write(
        QStringLiteral("data/session/shop.vqr"),
        "[shop]\r\nurl=http://shop.example.com/\r\ntitle=Shop\r\nname=Ann\r\nlast=Lee\r\nkey1=k1\r\n");
    // These two fields are set beforehand to show that the import clears fields the session file
    // does not provide.
    meta->Rating->setEditText(QStringLiteral("Mature"));
    meta->Comment->setPlainText(QStringLiteral("old"));

    Dialogs::QueueFileName(folder.File(QStringLiteral("data/session/shop.vqr")));
    meta->SiteOpen->click();
    EXPECT_EQ(meta->Session_Name->text(), QStringLiteral("shop"));
    // The session's name and last values are joined with one space into the author.
    EXPECT_EQ(meta->Author->text(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(meta->title->text(), QStringLiteral("Shop"));
    // key1 through key16 are joined with ", ". Only key1 is present, so fifteen separators follow
    // it.
    EXPECT_EQ(meta->Key1->text(), QStringLiteral("k1") + QStringLiteral(", ").repeated(15));
    EXPECT_TRUE(meta->Rating->currentText().isEmpty());
    EXPECT_TRUE(meta->Comment->toPlainText().isEmpty());
    // Importing fills the fields only; nothing is added to the list until a save.
    EXPECT_TRUE(listed().isEmpty());

    // No file name is queued this time.
    meta->SiteOpen->click(); // cancelled: nothing changes
    EXPECT_EQ(meta->Session_Name->text(), QStringLiteral("shop"));
}

TEST_F(MetaCreatorTest, BuildingWithoutADocumentFillsOnlyTheViewer)
{
    meta->title->setText(QStringLiteral("T"));
    meta->KeywordsCk->setChecked(true);
    meta->Key1->setText(QStringLiteral("a, b"));
    meta->SourceBox->SetText(QStringLiteral("<html><head></head></html>"));
    // With SelectDoc unchecked, the build only fills Memo2 and switches to tab 1. The source box
    // keeps its text and no request starts.
    meta->Button1->click();
    EXPECT_EQ(meta->TabbedNotebook1->currentIndex(), 1);
    EXPECT_EQ(meta->Memo2->Lines(), (QStringList{QStringLiteral("<HEAD>"), QStringLiteral("<TITLE>T</TITLE>"),
                                                 QStringLiteral("<META NAME=\"Keywords\" CONTENT=\"a, b\">"),
                                                 QStringLiteral("</HEAD>")}));
    EXPECT_EQ(meta->SourceBox->Text(), QStringLiteral("<html><head></head></html>"));
    EXPECT_FALSE(meta->Httpget->Busy());
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST_F(MetaCreatorTest, TheDocumentChoiceEnablesItsControls)
{
    EXPECT_FALSE(meta->OnlineDoc->isEnabled());
    meta->SelectDoc->setChecked(true);
    EXPECT_TRUE(meta->OnlineDoc->isEnabled());
    EXPECT_TRUE(meta->LoadDoc->isEnabled());
    meta->OnlineDoc->setChecked(true);
    EXPECT_TRUE(meta->urllist->isEnabled());
    EXPECT_FALSE(meta->FileDoc->isEnabled());
    meta->LoadDoc->setChecked(true);
    EXPECT_FALSE(meta->urllist->isEnabled());
    EXPECT_TRUE(meta->FileDoc->isEnabled());
    // Unchecking SelectDoc disables all four controls and also clears both radio buttons, so
    // re-enabling starts with no source chosen.
    meta->SelectDoc->setChecked(false);
    for (QWidget *w : {static_cast<QWidget *>(meta->OnlineDoc), static_cast<QWidget *>(meta->LoadDoc),
                       static_cast<QWidget *>(meta->urllist), static_cast<QWidget *>(meta->FileDoc)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(meta->OnlineDoc->isChecked());
    EXPECT_FALSE(meta->LoadDoc->isChecked());
}

TEST_F(MetaCreatorTest, AFileDocumentIsInjectedByTheNextBuildAndSaved)
{
    folder.Write(QStringLiteral("data/html/page.htm"), kPage);
    meta->title->setText(QStringLiteral("New"));
    meta->SelectDoc->setChecked(true);
    meta->LoadDoc->setChecked(true);
    Dialogs::QueueFileName(folder.File(QStringLiteral("data/html/page.htm")));
    // FileDoc loads the chosen file into the source box byte-for-byte, CRLFs included.
    meta->FileDoc->click();
    EXPECT_EQ(meta->SourceBox->LinesToBytes(), kPage);

    // With a file document chosen, the build injects into the source box immediately, with no
    // download involved.
    meta->Button1->click();
    const QByteArray injected =
        "<HTML>\r\n<HEAD>\r\n<TITLE>New</TITLE>\r\n</HEAD>\r\n\r\n<body>hello</body>\r\n</html>\r\n";
    EXPECT_EQ(meta->SourceBox->LinesToBytes(), injected);
    EXPECT_EQ(meta->Memo2->Lines().first(), QStringLiteral("<HEAD>"));

    // The name is given without an extension, and the file is expected at out.htm.
    Dialogs::QueueFileName(folder.File(QStringLiteral("data/html/out")));
    meta->FileSave->click();
    EXPECT_EQ(folder.Read(QStringLiteral("data/html/out.htm")), injected);
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST_F(MetaCreatorTest, EveryByteOfTheTextSurvivesLoadInjectionAndSave)
{
    // 0xA0 (no-break space) is the byte a plain-text export would turn into a blank.
    const QByteArray page = "<html>\r\n<head><title>Old\xA0page</title></head>\r\n"
                            "<body>a\xA0-b \xA0\xA0 \x80\x81\x9D\xFF</body>\r\n</html>\r\n";
    folder.Write(QStringLiteral("data/html/page.htm"), page);
    meta->title->setText(Ansi::toUnicode("New\xA0title"));
    // Two comment lines: "one", no-break space, "two"; then a line holding only a no-break space.
    meta->Comment->setPlainText(Ansi::toUnicode("one\xA0two\n\xA0"));
    save(QStringLiteral("nbsp"), meta->title->text());
    // comment0 holds the first comment line unchanged in the tag file.
    EXPECT_EQ(IniFile(folder.File(QStringLiteral("data/meta/nbsp.tag")))
                  .ReadString(QStringLiteral("nbsp"), QStringLiteral("comment0"), QString()),
              Ansi::toUnicode("one\xA0two"));
    meta->MetaClearClick();
    select(0);
    // toRawText shows the paragraph separator between lines and the lone no-break space, proving
    // the editor kept it rather than turning it into a blank.
    EXPECT_EQ(meta->Comment->document()->toRawText(),
              Ansi::toUnicode("one\xA0two") + QChar(QChar::ParagraphSeparator) + QChar(0xA0));

    meta->SelectDoc->setChecked(true);
    meta->LoadDoc->setChecked(true);
    Dialogs::QueueFileName(folder.File(QStringLiteral("data/html/page.htm")));
    meta->FileDoc->click();
    EXPECT_EQ(meta->SourceBox->LinesToBytes(), page);
    meta->Button1->click();
    // Each comment line becomes its own <!--...--> line after </HEAD>, followed by the empty line
    // for what followed </head> and then the body.
    const QByteArray injected = "<HTML>\r\n<HEAD>\r\n<TITLE>New\xA0title</TITLE>\r\n</HEAD>\r\n"
                                "<!--one\xA0two-->\r\n<!--\xA0-->\r\n\r\n"
                                "<body>a\xA0-b \xA0\xA0 \x80\x81\x9D\xFF</body>\r\n</html>\r\n";
    EXPECT_EQ(meta->SourceBox->LinesToBytes(), injected);
    Dialogs::QueueFileName(folder.File(QStringLiteral("data/html/out.htm")));
    meta->FileSave->click();
    EXPECT_EQ(folder.Read(QStringLiteral("data/html/out.htm")), injected);
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST_F(MetaCreatorTest, InjectionExplainsWhyNothingChanged)
{
    const struct
    {
        const char *name;
        bool built;
        QString document;
        const char *text;
    } cases[] = {
        {"no block yet", false, QStringLiteral("<html><head></head>"),
         "You need to make some meta tags First."},
        {"no closing head tag", true, QStringLiteral("<html>\n<head>\n<body>"),
         "You must have a missing or incorrect <head> or </head> Tag."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs::ClearShown();
        // Memo2 is cleared so a block built for an earlier case cannot carry over.
        meta->Memo2->Clear();
        if (c.built)
            meta->Button1->click();
        meta->SourceBox->SetText(c.document);
        // Both failures leave the source box exactly as set and raise a single Information box.
        meta->InjectTags();
        EXPECT_EQ(captions(), QStringList{QStringLiteral("Information")});
        EXPECT_EQ(lastText(), QString::fromLatin1(c.text));
        EXPECT_EQ(meta->SourceBox->Text(), c.document);
    }
}

TEST_F(MetaCreatorTest, AWebDocumentIsDownloadedAndInjected)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setReply("/page.htm", LoopbackHttpServer::Reply::text(200, "OK", kPage));
    // With the language tag chosen, the injected HTML line carries LANG=fr.
    meta->LanguageCk->setChecked(true);
    meta->Language->setEditText(QStringLiteral("fr"));
    meta->title->setText(QStringLiteral("New"));

    QSignalSpy done(meta->Httpget, &THttpCli::OnRequestDone);
    meta->SelectDoc->setChecked(true);
    meta->OnlineDoc->setChecked(true);
    meta->urllist->setText(server.url(QStringLiteral("/page.htm")));
    meta->Button1->click();
    // While the request runs, Abort is on and FileSave is off; both flip back once the request is
    // done.
    EXPECT_EQ(meta->Label11->text(), QStringLiteral("Connecting...."));
    EXPECT_TRUE(meta->Abort->isEnabled());
    EXPECT_FALSE(meta->FileSave->isEnabled());
    EXPECT_EQ(meta->InfoLabel->text(), QStringLiteral("Status: Recevied 0 bytes"));
    ASSERT_TRUE(done.wait(30000));

    EXPECT_EQ(meta->Label11->text(), QStringLiteral("Done"));
    EXPECT_FALSE(meta->Abort->isEnabled());
    EXPECT_TRUE(meta->FileSave->isEnabled());
    EXPECT_EQ(meta->SourceBox->Lines(),
              (QStringList{QStringLiteral("<HTML LANG=fr>"), QStringLiteral("<HEAD>"),
                           QStringLiteral("<TITLE>New</TITLE>"), QStringLiteral("</HEAD>"), QString(),
                           QStringLiteral("<body>hello</body>"), QStringLiteral("</html>")}));
    // The temporary download file is gone once the page has been injected.
    EXPECT_FALSE(QFile::exists(downloadFile()));
    // The server log shows the client sends an HTTP/1.0 GET for the path alone.
    EXPECT_EQ(server.requests().first().requestLine, "GET /page.htm HTTP/1.0");
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST_F(MetaCreatorTest, AnEndedDownloadInjectsWhateverArrived)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setReply("/hang", LoopbackHttpServer::Reply::hanging());
    // The 404 body is still injected; its lone line splits into the block and the trailing "gone".
    server.setReply("/missing", LoopbackHttpServer::Reply::text(404, "Not Found", "<html><head></head>gone"));
    const struct
    {
        const char *name;
        const char *path;
        bool abort;
        QStringList document;
        QStringList captions;
    } cases[] = {
        {"aborted before any byte", "/hang", true, {}, {QStringLiteral("Information")}},
        {"an error page",
         "/missing",
         false,
         {QStringLiteral("<HTML>"), QStringLiteral("<HEAD>"), QStringLiteral("<TITLE></TITLE>"),
          QStringLiteral("</HEAD>"), QStringLiteral("gone")},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs::ClearShown();
        meta->SourceBox->Clear();
        // fetch's own spy dies when it returns, so this one is needed to wait for the end.
        QSignalSpy done(meta->Httpget, &THttpCli::OnRequestDone);
        // The title is never set here, so the injected block has an empty TITLE.
        fetch(server.url(QString::fromLatin1(c.path)), false);
        if (c.abort) {
            // requestCount() keeps counting across cases. Waiting for one more request makes the
            // abort hit a request the server has already received.
            ASSERT_TRUE(server.waitForRequests(server.requestCount() + 1));
            meta->Abort->click();
        }
        ASSERT_TRUE(done.wait(30000));
        EXPECT_EQ(meta->SourceBox->Lines(), c.document);
        EXPECT_EQ(captions(), c.captions);
        EXPECT_FALSE(QFile::exists(downloadFile()));
        EXPECT_TRUE(meta->FileSave->isEnabled());
    }
}

TEST_F(MetaCreatorTest, ADownloadThatCannotStartFailsAndKeepsTheDocument)
{
    QTcpServer closed;
    // Listening and then closing yields a local port on which nothing accepts connections.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/page.htm").arg(closed.serverPort());
    closed.close();
    // Four URLs that cannot start: an empty host, an ftp scheme, a file scheme and the refused
    // port.
    const QString urls[] = {QStringLiteral("http://"), QStringLiteral("ftp://127.0.0.1/page.htm"),
                            QStringLiteral("file:///page.htm"), refused};
    const QStringList document = {QStringLiteral("<html><head><title>Mine</title></head>"),
                                  QStringLiteral("<body>kept</body></html>")};
    for (const QString &url : urls) {
        SCOPED_TRACE(url.toStdString());
        Dialogs::ClearShown();
        meta->SourceBox->SetLines(document);
        fetch(url, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return meta->Label11->text().startsWith("Failed : "); }, 30000));
        EXPECT_TRUE(meta->InfoLabel->text().startsWith("Status: Failed : "));
        EXPECT_GT(meta->InfoLabel->text().size(), QStringLiteral("Status: Failed : ").size());
        // "Status: " is 8 characters, so mid(8) strips it and the two labels must show the same
        // failure text.
        EXPECT_EQ(meta->Label11->text(), meta->InfoLabel->text().mid(8));
        // A failed start leaves the source box as it was, raises no box and leaves no download
        // file.
        EXPECT_EQ(meta->SourceBox->Lines(), document);
        EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
        EXPECT_FALSE(meta->Abort->isEnabled());
        EXPECT_TRUE(meta->FileSave->isEnabled());
        EXPECT_FALSE(QFile::exists(downloadFile()));
    }
}

TEST_F(MetaCreatorTest, BuildingAgainWhileDownloadingLeavesTheDownloadRunning)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    // held() keeps the reply back until releaseHeld(), so the request stays in flight.
    server.setReply("/slow", LoopbackHttpServer::Reply::text(200, "OK", kPage).held());

    QSignalSpy done(meta->Httpget, &THttpCli::OnRequestDone);
    meta->title->setText(QStringLiteral("first"));
    fetch(server.url(QStringLiteral("/slow")), false);
    ASSERT_TRUE(server.waitForRequests(1));
    meta->title->setText(QStringLiteral("second"));
    // A second build during the download raises one "Cannot create file" box and starts no second
    // request.
    meta->Button1->click();
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_TRUE(lastText().startsWith(QStringLiteral("Cannot create file ")));
    EXPECT_EQ(done.count(), 0) << "the download is still running";

    server.releaseHeld();
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(done.count(), 1);
    // The title is changed while the request waits, and the injected page shows "second". The
    // block is therefore built when the download finishes, not when it starts.
    EXPECT_TRUE(meta->SourceBox->Lines().contains(QStringLiteral("<TITLE>second</TITLE>")));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_FALSE(QFile::exists(downloadFile()));
}

TEST_F(MetaCreatorTest, TheDownloadNeverWritesThroughALeftoverLink)
{
    const QString outside = folder.File(QStringLiteral("outside.txt"));
    folder.Write(QStringLiteral("outside.txt"), "keep me");
    QFile::remove(downloadFile());
    // A symbolic link sits where the download file goes and points at a file outside.
    ASSERT_TRUE(QFile::link(outside, downloadFile()));

    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setReply("/page.htm", LoopbackHttpServer::Reply::text(200, "OK", kPage));
    fetch(server.url(QStringLiteral("/page.htm")));

    EXPECT_EQ(folder.Read(QStringLiteral("outside.txt")), "keep me");
    // QFileInfo::exists follows the link and isSymLink checks the link itself, so together they
    // show no link and no file remain.
    EXPECT_FALSE(QFileInfo::exists(downloadFile()));
    EXPECT_FALSE(QFileInfo(downloadFile()).isSymLink());
    EXPECT_TRUE(meta->SourceBox->Text().contains(QStringLiteral("hello")));
}

TEST_F(MetaCreatorTest, ADownloadFileThatCannotBeCreatedLeavesTheButtonsIdle)
{
    QFile::remove(downloadFile());
    // A directory at the download path makes creating the file fail.
    ASSERT_TRUE(QDir::current().mkdir(TMeta_Creator::kDownloadFile));
    // The guard removes the directory even when an assertion leaves the test early.
    const auto cleanup = qScopeGuard([] { QDir::current().rmdir(TMeta_Creator::kDownloadFile); });

    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    fetch(server.url(QStringLiteral("/page.htm")), false);
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    // The failure happens before connecting: the server sees no request and the buttons stay idle.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(lastText().startsWith(QStringLiteral("Cannot create file ")));
    EXPECT_FALSE(meta->Httpget->Busy());
    EXPECT_FALSE(meta->Abort->isEnabled());
    EXPECT_TRUE(meta->FileSave->isEnabled());
}

TEST(MetaProxyTest, TheMainWindowsProxyIsCopiedWhenItIsOn)
{
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        // A bare parent stands in for the main window. FormCreate finds its children by object
        // name; they are owned by main and deleted with it.
        QWidget main;
        (new QRadioButton(&main))->setObjectName(QStringLiteral("RadioButton2"));
        // RadioButton2 decides whether the four proxy fields are copied. When it is off, the proxy
        // stays empty with port "80".
        main.findChild<QRadioButton *>()->setChecked(on);
        const char *const fields[][2] = {{"HttpProxy", "proxy.example.com"},
                                         {"HttpPort", "3128"},
                                         {"HttpUsername", "user"},
                                         {"HttpPass", "secret"}};
        for (const auto &field : fields) {
            auto *edit = new QLineEdit(QString::fromLatin1(field[1]), &main);
            edit->setObjectName(QString::fromLatin1(field[0]));
        }
        TMeta_Creator window;
        window.FormCreate(&main);
        EXPECT_EQ(window.Httpget->Proxy(), on ? QStringLiteral("proxy.example.com") : QString());
        EXPECT_EQ(window.Httpget->ProxyPort(), on ? QStringLiteral("3128") : QStringLiteral("80"));
        EXPECT_EQ(window.Httpget->ProxyUsername(), on ? QStringLiteral("user") : QString());
        EXPECT_EQ(window.Httpget->ProxyPassword(), on ? QStringLiteral("secret") : QString());
    }
}
