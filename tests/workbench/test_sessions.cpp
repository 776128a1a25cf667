/*
 * Tests the session editor of the main window, which saves the contact and site fields under a
 * session name into their own file under data/session, keeps the saved names in a list file, loads
 * a session when its line is clicked, and deletes sessions. Each SessionTest works in a copied
 * program folder, starts the program there and drives its widgets by object name. Written files
 * are compared byte for byte, and message boxes are checked through the record that Dialogs keeps.
 * field, setField and fillAll reach each session key's control, and sessionFile builds the
 * expected file text from the same SaveKeys list, so expected bytes follow that list's order. One
 * test checks NameListFile alone, without a running program.
 */
#include "platform/ui/ListItems.h"
#include "platform/ui/Dialogs.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/NameListFile.h"
#include "workbench/ui/Program.h"
#include "workbench/SessionFiles.h"

#include "tests/support/ProgramFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QValidator>

#include <functional>

#include <gtest/gtest.h>

#include <ostream>

// Readable failures: QString is printed as text (found by argument-dependent lookup).
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Every file and folder under root, relative, sorted.
QStringList tree(const QString &root)
{
    // Hidden is included so that a stray dot file also counts as a change between two snapshots.
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(root).relativeFilePath(it.next()));
    // Iteration order is not fixed, so sorting lets two snapshots taken at different times be
    // compared with ==.
    out.sort();
    return out;
}

// The path is relative to the program folder. The expected texts below show a [Session] section
// with Count and a [List] section of index=name lines.
const QString kListFile = QStringLiteral("data/session/session.vqr");

// The 32 values a full save writes, each naming its key.
QString valueOf(const QString &key)
{
    // catagory is a combo box and gets a category word. Every other key gets its own name, e.g.
    // "title" gives "v title", so a value that lands in the wrong control shows which key it came
    // from.
    return key == QLatin1String("catagory") ? QStringLiteral("Travel") : QStringLiteral("v ") + key;
}

QByteArray sessionFile(const QString &section, const std::function<QString(const QString &)> &value)
{
    // The expected text is a [name] header, then one key=value line per SaveKeys entry in that
    // order, each ending in CRLF, then a blank line. For example, key "title" with valueOf gives
    // "title=v title\r\n".
    QByteArray out = "[" + section.toLatin1() + "]\r\n";
    for (const QString &key : SessionFiles::SaveKeys())
        out += (key + u'=' + value(key)).toLatin1() + "\r\n";
    return out + "\r\n";
}

class SessionTest : public ::testing::Test
{
protected:
    // ShownBoxes is reached statically and outlives a test, so it is cleared here so that counts
    // such as size() == 1 refer only to the current test.
    void SetUp() override { Dialogs::ClearShown(); }
    // This closes the program while the copied folder still exists.
    void TearDown() override { program.reset(); }

    TTallix &start()
    {
        // A start leaves the reports folder current; every start takes the program folder.
        QDir::setCurrent(folder.Path());
        // Files written into folder before this call are what the program finds at start, so tests
        // that seed a list write it first.
        program = StartTestProgram();
        return *program->Tallix;
    }
    // Valid only after start().
    TTallix &w() { return *program->Tallix; }
    // The button is looked up by object name, e.g. "SiteAdd", and its click() emits clicked just
    // as a user's click would.
    void click(const char *button) { w().findChild<QPushButton *>(QLatin1String(button))->click(); }
    QLineEdit *edit(const QString &objectName) { return w().findChild<QLineEdit *>(objectName); }
    // The control behind each session key, found by its name.
    QString field(const QString &key)
    {
        if (key == QLatin1String("catagory"))
            return w().findChild<QComboBox *>(QStringLiteral("catagory"))->currentText();
        // Every key except catagory is a QLineEdit, found through objectNameOf.
        return edit(objectNameOf(key))->text();
    }
    void setField(const QString &key, const QString &text)
    {
        if (key == QLatin1String("catagory"))
            w().findChild<QComboBox *>(QStringLiteral("catagory"))->setEditText(text);
        else
            edit(objectNameOf(key))->setText(text);
    }
    // Maps a session key to its control's object name. Numbered keys keep their digits, e.g.
    // "key16" gives "Key16", and a key that is not listed gives an empty QString.
    static QString objectNameOf(const QString &key)
    {
        static const QHash<QString, QString> names = {
            {QStringLiteral("url"), QStringLiteral("urllist")},
            {QStringLiteral("title"), QStringLiteral("title")},
            {QStringLiteral("email"), QStringLiteral("email")},
            {QStringLiteral("description"), QStringLiteral("Description")},
            {QStringLiteral("name"), QStringLiteral("name")},
            {QStringLiteral("last"), QStringLiteral("LastN")},
            {QStringLiteral("company"), QStringLiteral("Company")},
            {QStringLiteral("address1"), QStringLiteral("Address1")},
            {QStringLiteral("address2"), QStringLiteral("Address2")},
            {QStringLiteral("country"), QStringLiteral("Country")},
            {QStringLiteral("city"), QStringLiteral("City")},
            {QStringLiteral("state"), QStringLiteral("State")},
            {QStringLiteral("phone"), QStringLiteral("Phone")},
            {QStringLiteral("fax"), QStringLiteral("Fax")},
            {QStringLiteral("zip"), QStringLiteral("Zip")}};
        if (key.startsWith(QLatin1String("key")))
            return QStringLiteral("Key") + key.mid(3);
        return names.value(key);
    }
    // This covers every saved key, catagory included, so a later load can be checked against the
    // same function.
    void fillAll(const std::function<QString(const QString &)> &value)
    {
        for (const QString &key : SessionFiles::SaveKeys())
            setField(key, value(key));
    }
    // SiteAdd both adds a new name and modifies an existing one, so the same call is used for
    // both.
    void save(const QString &sessionName)
    {
        edit(QStringLiteral("Session_Name"))->setText(sessionName);
        click("SiteAdd");
    }
    // A real mouse click on a line of SesList.
    void clickSaved(int row)
    {
        // Page 1 holds the saved-session list. processEvents lets the newly shown page lay out, so
        // that visualItemRect gives a real position to click.
        w().TabbedNotebook1->setCurrentIndex(1);
        QApplication::processEvents();
        QListWidget *list = w().SesList;
        // Clicking at the centre of the row lets the list's own mouse handling select it, instead
        // of setting the row directly.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    Dialogs::Shown lastBox() const
    {
        // When no box was shown, this returns a default Shown, so the comparisons fail rather than
        // reading past an empty list.
        return Dialogs::ShownBoxes().isEmpty() ? Dialogs::Shown{} : Dialogs::ShownBoxes().last();
    }

    // Each test gets its own copy. program is declared after folder, so it is also destroyed
    // before folder.
    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;
};

} // namespace

TEST(NameListFileLogic, ReadsOneNamePerEntryAndRefusesItsOwnSections)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("list.vqr"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The keys are out of order and one is the non-numeric "x". The expected result is ordered by
    // key number.
    out.write("[List]\r\n1=second\r\nx=\r\n0=first\r\n");
    out.close();
    // Three entries: keys 0 to 2, the absent key 2 giving an empty name.
    EXPECT_EQ(NameListFile(file).Read(),
              (QStringList{QStringLiteral("first"), QStringLiteral("second"), QString()}));
    // Reserved names match whole words without regard to case. "Listing", "sessio" and the empty
    // name are not reserved; an empty name is refused elsewhere, under "No Session Name".
    for (const char *name : {"LIST", "list", "Session", "sEsSiOn"})
        EXPECT_TRUE(NameListFile::IsReservedName(QLatin1String(name))) << name;
    for (const char *name : {"Listing", "Sessions", "", "sessio"})
        EXPECT_FALSE(NameListFile::IsReservedName(QLatin1String(name))) << name;
}

TEST_F(SessionTest, SaveLoadModifyAndDeleteRoundTrip)
{
    start();
    fillAll(valueOf);
    save(QStringLiteral("Shop"));
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    EXPECT_EQ(folder.Read(QStringLiteral("data/session/Shop.vqr")),
              sessionFile(QStringLiteral("Shop"), valueOf));
    // Count holds the highest index, not the number of entries: one entry gives Count=0, and after
    // the second save two entries give Count=1.
    EXPECT_EQ(folder.Read(kListFile), "[Session]\r\nCount=0\r\n\r\n[List]\r\n0=Shop\r\n\r\n");

    // A session with every field empty still writes every key, each with an empty value.
    fillAll([](const QString &) { return QString(); });
    save(QStringLiteral("Blog"));
    EXPECT_EQ(folder.Read(QStringLiteral("data/session/Blog.vqr")),
              sessionFile(QStringLiteral("Blog"), [](const QString &) { return QString(); }));
    EXPECT_EQ(folder.Read(kListFile), "[Session]\r\nCount=1\r\n\r\n[List]\r\n0=Shop\r\n1=Blog\r\n\r\n");
    EXPECT_EQ(ListTexts(w().SesList), (QStringList{QStringLiteral("Shop"), QStringLiteral("Blog")}));
    // The second list mirrors the first after each change.
    EXPECT_EQ(ListTexts(w().SesList2), ListTexts(w().SesList));

    // Loading overwrites every field and the name, and shows the description page.
    w().PageControl1->setCurrentIndex(0);
    clickSaved(0);
    EXPECT_EQ(w().PageControl1->currentWidget(), w().TabSheet2);
    EXPECT_EQ(edit(QStringLiteral("Session_Name"))->text(), QStringLiteral("Shop"));
    for (const QString &key : SessionFiles::SaveKeys())
        EXPECT_EQ(field(key), valueOf(key)) << key.toStdString();

    // Modify, declined: nothing is written.
    const QByteArray before = folder.Read(QStringLiteral("data/session/Shop.vqr"));
    const QByteArray listBefore = folder.Read(kListFile);
    fillAll([](const QString &key) { return QStringLiteral("new ") + key; });
    click("SiteAdd");
    // No answer is queued, so the modify question is declined.
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(lastBox().caption, QStringLiteral("Modify Session Name"));
    EXPECT_EQ(lastBox().text, QStringLiteral("Session name already exists.\nDo you wish to modify it  ?"));
    EXPECT_EQ(lastBox().icon, Dialogs::Icon::Question);
    EXPECT_EQ(folder.Read(QStringLiteral("data/session/Shop.vqr")), before);
    EXPECT_EQ(folder.Read(kListFile), listBefore);

    // Accepted: every changed value is stored, the list stays.
    Dialogs::QueueAnswer(QMessageBox::Yes);
    click("SiteAdd");
    EXPECT_EQ(
        folder.Read(QStringLiteral("data/session/Shop.vqr")),
        sessionFile(QStringLiteral("Shop"), [](const QString &key) { return QStringLiteral("new ") + key; }));
    // Modifying does not append a second "Shop" line.
    EXPECT_EQ(folder.Read(kListFile), listBefore);
    EXPECT_EQ(ListTexts(w().SesList), (QStringList{QStringLiteral("Shop"), QStringLiteral("Blog")}));

    // Deleting the last line selects and loads the new last one.
    clickSaved(1);
    click("SiteDel");
    EXPECT_FALSE(QFileInfo::exists(folder.File(QStringLiteral("data/session/Blog.vqr"))));
    EXPECT_EQ(ListTexts(w().SesList), QStringList{QStringLiteral("Shop")});
    EXPECT_EQ(ListTexts(w().SesList2), QStringList{QStringLiteral("Shop")});
    EXPECT_EQ(folder.Read(kListFile), "[Session]\r\nCount=0\r\n\r\n[List]\r\n0=Shop\r\n\r\n");
    EXPECT_EQ(w().SesList->currentRow(), 0);
    // "new title" comes from the modified Shop, which shows that the new last row was loaded as
    // well as selected.
    EXPECT_EQ(field(QStringLiteral("title")), QStringLiteral("new title"));

    // Deleting the only session empties the list, clears the page and leaves "Count" at 0.
    click("SiteDel");
    EXPECT_EQ(w().SesList->count(), 0);
    EXPECT_EQ(w().SesList2->count(), 0);
    EXPECT_EQ(folder.Read(kListFile), "[Session]\r\nCount=0\r\n\r\n");
    for (const QString &key : SessionFiles::SaveKeys())
        EXPECT_TRUE(field(key).isEmpty()) << key.toStdString();
    EXPECT_EQ(edit(QStringLiteral("Session_Name"))->text(), QStringLiteral("Shop"));
    // The two boxes are the two modify questions, so neither delete asked anything.
    EXPECT_EQ(Dialogs::ShownBoxes().size(), 2);
}

TEST_F(SessionTest, RefusedNamesShowTheirBoxAndCreateNoFile)
{
    // Each refused name paired with the caption and text of its box: reserved words, an empty
    // name, path separators, "..", a colon, a closing bracket, a leading space, and text that is
    // not 8-bit.
    const struct
    {
        const char *name;
        const char *caption;
        const char *text;
    } rows[] = {
        {"list", "Invalid Session Name", "Sorry that name is being used by this program"},
        {"Session", "Invalid Session Name", "Sorry that name is being used by this program"},
        {"SESSION", "Invalid Session Name", "Sorry that name is being used by this program"},
        {"", "No Session Name", "You have no Session_Name to save."},
        {"a/b", "Char not allowd", "Sorry you can not use that char!"},
        {"a\\b", "Char not allowd", "Sorry you can not use that char!"},
        {"../../../escaped", "Char not allowd", "Sorry you can not use that char!"},
        {"..", "Char not allowd", "Sorry you can not use that char!"},
        {"x:y", "Char not allowd", "Sorry you can not use that char!"},
        {"a]b", "Char not allowd", "Sorry you can not use that char!"},
        {" padded", "Char not allowd", "Sorry you can not use that char!"},
        {"\xE4\xB8\xAD", "Char not allowd", "Sorry you can not use that char!"}, // not 8-bit text
    };
    start();
    fillAll(valueOf);
    // The snapshot is taken before any attempt, so each row's comparison proves that no file or
    // folder was made anywhere in the program folder.
    const QStringList files = tree(folder.Path());
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row so that lastBox is that row's own box.
        Dialogs::ClearShown();
        save(QString::fromUtf8(row.name));
        ASSERT_FALSE(Dialogs::ShownBoxes().isEmpty());
        EXPECT_EQ(lastBox().caption, QString::fromLatin1(row.caption));
        EXPECT_EQ(lastBox().text, QString::fromLatin1(row.text));
        EXPECT_EQ(lastBox().icon, Dialogs::Icon::Exclamation);
        EXPECT_EQ(tree(folder.Path()), files);
        EXPECT_EQ(w().SesList->count(), 0);
    }
    // The folder one level above the program folder is checked as well.
    EXPECT_FALSE(QFileInfo::exists(folder.Path() + QStringLiteral("/../escaped.vqr")));

    // Names that only resemble reserved words are saved, and the list keeps them in the order they
    // were added.
    for (const char *accepted : {"Listing", "Sessions"}) {
        Dialogs::ClearShown();
        save(QString::fromLatin1(accepted));
        EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty()) << accepted;
    }
    EXPECT_EQ(ListTexts(w().SesList), (QStringList{QStringLiteral("Listing"), QStringLiteral("Sessions")}));
}

TEST_F(SessionTest, ALineBreakInAFieldKeepsEveryOtherField)
{
    start();
    fillAll(valueOf);
    // Program-set or pasted text can carry line breaks that a typed line cannot.
    setField(QStringLiteral("description"), QStringLiteral("first\r\n[Other]\r\ncatagory=Injected"));
    ASSERT_TRUE(field(QStringLiteral("description")).contains(u'\n'));
    save(QStringLiteral("Broken"));
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    // Fields are blanked before loading, so every value checked below must come from the file.
    fillAll([](const QString &) { return QString(); });
    clickSaved(0);
    // The break comes back as one space: "first\r\n[Other]\r\ncatagory=Injected" loads as "first
    // [Other] catagory=Injected". catagory stays "Travel", so the text did not become a key of its
    // own.
    for (const QString &key : SessionFiles::SaveKeys()) {
        const QString expected = key == QLatin1String("description")
                                     ? QStringLiteral("first [Other] catagory=Injected")
                                     : valueOf(key);
        EXPECT_EQ(field(key), expected) << key.toStdString();
    }
}

TEST_F(SessionTest, ASlashInTheNameWarnsAtEveryChange)
{
    start();
    QLineEdit *sessionName = edit(QStringLiteral("Session_Name"));
    // Typing "a/bc" changes the text four times. Only "a/", "a/b" and "a/bc" contain the slash,
    // which gives three boxes, and the slash is kept in the text.
    QTest::keyClicks(sessionName, QStringLiteral("a/bc"));
    EXPECT_EQ(sessionName->text(), QStringLiteral("a/bc"));
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 3);
    EXPECT_EQ(lastBox().caption, QStringLiteral("Char not allowd"));
    EXPECT_EQ(lastBox().text, QStringLiteral("Sorry you can not use that char!"));
}

TEST_F(SessionTest, NamesDifferingInCaseAreTwoSessions)
{
    start();
    save(QStringLiteral("Site"));
    save(QStringLiteral("site"));
    // No modify question appears, so names are compared with case.
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    EXPECT_EQ(ListTexts(w().SesList2), (QStringList{QStringLiteral("Site"), QStringLiteral("site")}));
}

TEST_F(SessionTest, ClearKeepsTheNameAndTheSpiderKeepsTheContact)
{
    start();
    fillAll(valueOf);
    edit(QStringLiteral("Session_Name"))->setText(QStringLiteral("Keep"));
    // With true, the contact fields and catagory stay, while url, title, description and the
    // numbered keys are cleared.
    w().ClearSessionPage(true);
    const QStringList kept = {
        QStringLiteral("email"),   QStringLiteral("name"),     QStringLiteral("last"),
        QStringLiteral("company"), QStringLiteral("address1"), QStringLiteral("address2"),
        QStringLiteral("country"), QStringLiteral("city"),     QStringLiteral("state"),
        QStringLiteral("phone"),   QStringLiteral("fax"),      QStringLiteral("zip"),
        QStringLiteral("catagory")};
    for (const QString &key : SessionFiles::SaveKeys())
        EXPECT_EQ(field(key), kept.contains(key) ? valueOf(key) : QString()) << key.toStdString();

    // The SiteClear button clears every field, but not Session_Name.
    click("SiteClear");
    for (const QString &key : SessionFiles::SaveKeys())
        EXPECT_TRUE(field(key).isEmpty()) << key.toStdString();
    EXPECT_EQ(edit(QStringLiteral("Session_Name"))->text(), QStringLiteral("Keep"));
}

TEST_F(SessionTest, MissingFileOrKeysLoadAsEmptyFields)
{
    // "Gone" has no file, and "Partial" has a file holding only title.
    folder.Write(kListFile, "[List]\r\n0=Gone\r\n1=Partial\r\n");
    folder.Write(QStringLiteral("data/session/Partial.vqr"), "[Partial]\r\ntitle=Only the title\r\n");
    start();
    // The fields are filled first so that the empty result proves loading overwrote them.
    fillAll(valueOf);
    clickSaved(0);
    for (const QString &key : SessionFiles::SaveKeys())
        EXPECT_TRUE(field(key).isEmpty()) << key.toStdString();
    fillAll(valueOf);
    clickSaved(1);
    for (const QString &key : SessionFiles::SaveKeys())
        EXPECT_EQ(field(key), key == QLatin1String("title") ? QStringLiteral("Only the title") : QString())
            << key.toStdString();
    // A missing file or missing keys show no box.
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST_F(SessionTest, AnUnsafeNameFromADamagedListNeverBuildsAPath)
{
    folder.Write(kListFile, "[List]\r\n0=../target\r\n1=Good\r\n");
    // data/session joined with "../target" would reach this file, and its title would then load as
    // "outside".
    folder.Write(QStringLiteral("data/target.vqr"), "[../target]\r\ntitle=outside\r\n");
    folder.Write(QStringLiteral("data/session/Good.vqr"), "[Good]\r\ntitle=inside\r\n");
    start();
    clickSaved(0);
    // The name is shown, but the title stays empty, so the file outside data/session was not read.
    EXPECT_EQ(edit(QStringLiteral("Session_Name"))->text(), QStringLiteral("../target"));
    EXPECT_TRUE(field(QStringLiteral("title")).isEmpty());

    // Deleting drops the damaged entry and leaves the outside file in place. It then selects
    // "Good" and loads it.
    click("SiteDel");
    EXPECT_TRUE(QFileInfo::exists(folder.File(QStringLiteral("data/target.vqr"))));
    EXPECT_EQ(ListTexts(w().SesList), QStringList{QStringLiteral("Good")});
    EXPECT_EQ(field(QStringLiteral("title")), QStringLiteral("inside"));
    EXPECT_EQ(folder.Read(kListFile), "[Session]\r\nCount=0\r\n\r\n[List]\r\n0=Good\r\n\r\n");
}

TEST_F(SessionTest, AFailedListWriteLeavesTheThreeCopiesInAgreement)
{
    folder.Write(kListFile, "[List]\r\n0=Old\r\n1=Other\r\n");
    folder.Write(QStringLiteral("data/session/Old.vqr"), "[Old]\r\ntitle=old\r\n");
    start();
    // A folder where the list file belongs: it reads as empty and cannot be replaced.
    folder.Remove(kListFile);
    ASSERT_TRUE(QDir().mkpath(folder.File(kListFile)));

    // The save fails on the list file, and "New" is added to neither list.
    save(QStringLiteral("New"));
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(lastBox().caption, QStringLiteral("Brevane Tallix"));
    EXPECT_TRUE(lastBox().text.startsWith(QStringLiteral("Unable to write to ")));
    const QStringList both = {QStringLiteral("Old"), QStringLiteral("Other")};
    EXPECT_EQ(ListTexts(w().SesList), both);
    EXPECT_EQ(ListTexts(w().SesList2), both);

    clickSaved(0);
    // The delete fails too. Both lists still hold both names and Old.vqr is kept, so the session
    // file is not deleted when the list cannot be written.
    click("SiteDel");
    EXPECT_EQ(Dialogs::ShownBoxes().size(), 2);
    EXPECT_EQ(ListTexts(w().SesList), both);
    EXPECT_EQ(ListTexts(w().SesList2), both);
    EXPECT_TRUE(QFileInfo::exists(folder.File(QStringLiteral("data/session/Old.vqr"))));
}

TEST_F(SessionTest, DeleteWithoutASelectionRefuses)
{
    folder.Write(kListFile, "[List]\r\n0=One\r\n");
    start();
    const QByteArray list = folder.Read(kListFile);
    // A freshly started program has no selected row, so SiteDel refuses even though the list has a
    // line.
    click("SiteDel");
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(lastBox().caption, QStringLiteral("No Item"));
    EXPECT_EQ(lastBox().text, QStringLiteral("You have not selected an item to Delete"));
    EXPECT_EQ(folder.Read(kListFile), list);
    EXPECT_EQ(w().SesList->count(), 1);
}

TEST_F(SessionTest, EditorPagesCarryTheirCaptionsHintsAndLimits)
{
    start();
    ASSERT_GE(w().PageControl1->count(), 2);
    EXPECT_EQ(w().PageControl1->tabText(0), QStringLiteral("Step1/1   Contact Info"));
    EXPECT_EQ(w().PageControl1->tabText(1), QStringLiteral("Step1/2  Site Description"));
    // The saved sessions stand left of the editor.
    w().TabbedNotebook1->setCurrentIndex(1);
    QApplication::processEvents();
    // Compares left edges in the window's coordinates once the session page is shown.
    EXPECT_LT(w().SesList->mapTo(&w(), QPoint(0, 0)).x(), w().PageControl1->mapTo(&w(), QPoint(0, 0)).x());
    EXPECT_EQ(w().SiteAdd->text(), QStringLiteral("Add/Edit"));
    EXPECT_EQ(w().SiteAdd->toolTip(), QStringLiteral("Add/Modifiy Session database"));
    EXPECT_EQ(w().SiteClear->toolTip(), QStringLiteral("Clear all input boxes."));
    EXPECT_EQ(w().SiteDel->toolTip(), QStringLiteral("Delete selected session."));
    EXPECT_EQ(edit(QStringLiteral("email"))->toolTip(),
              QStringLiteral("Use a valid email address or some submissions will fail."));
    EXPECT_EQ(edit(QStringLiteral("title"))->toolTip(), QStringLiteral("This is your sales pitch."));
    EXPECT_TRUE(edit(QStringLiteral("urllist"))
                    ->toolTip()
                    .startsWith(QStringLiteral("Enter the URL that you want to submit.")));
    EXPECT_TRUE(edit(QStringLiteral("Zip"))->toolTip().isEmpty());

    auto *catagory = w().findChild<QComboBox *>(QStringLiteral("catagory"));
    // The list has 31 items, and "Miscellaneous" appears at both index 0 and index 17.
    ASSERT_EQ(catagory->count(), 31);
    EXPECT_EQ(catagory->itemText(0), QStringLiteral("Miscellaneous"));
    EXPECT_EQ(catagory->itemText(17), QStringLiteral("Miscellaneous"));
    EXPECT_EQ(catagory->itemText(30), QStringLiteral("Web_Stuff"));
    EXPECT_TRUE(catagory->isEditable());

    const struct
    {
        const char *objectName;
        int limit;
    } limits[] = {{"urllist", 100}, {"title", 60},  {"email", 60},       {"Description", 150},
                  {"Zip", 60},      {"Key16", 150}, {"Session_Name", 80}};
    // For title, whose limit is 60, typing 61 characters leaves 60, inserting 110 keeps 60,
    // setting 65 keeps 65, and one more typed character still leaves 65. QLineEdit's maximum
    // length would also cut setText, so the limit acts only on what the user enters.
    for (const auto &row : limits) {
        SCOPED_TRACE(row.objectName);
        QLineEdit *e = edit(QString::fromLatin1(row.objectName));
        e->clear();
        QTest::keyClicks(e, QString(row.limit + 1, u'x'));
        EXPECT_EQ(e->text().size(), row.limit);
        // A paste keeps what fits.
        e->clear();
        e->insert(QString(row.limit + 50, u'p'));
        EXPECT_EQ(e->text(), QString(row.limit, u'p'));
        e->setText(QString(row.limit + 5, u'y')); // the program's text is never cut
        EXPECT_EQ(e->text().size(), row.limit + 5);
        QTest::keyClicks(e, QStringLiteral("z"));
        EXPECT_EQ(e->text().size(), row.limit + 5);
    }
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST_F(SessionTest, ASessionFileThatCannotBeWrittenIsReportedWithTheSystemsReason)
{
    start();
    // A name the program set past the typing limit, too long for a file name.
    const QString sessionName(300, u'n');
    const QString file = w().SessionFileName(sessionName);
    // QSaveFile writes the same way, so the probe captures the system's own error text, which the
    // expected box text is then built from.
    QSaveFile probe(file);
    ASSERT_FALSE(probe.open(QIODevice::WriteOnly) && probe.commit());
    ASSERT_FALSE(probe.errorString().isEmpty());

    save(sessionName);
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(lastBox().caption, QStringLiteral("Brevane Tallix"));
    // The expected text is the caption's prefix, the full path, a newline, then the system's
    // reason.
    EXPECT_EQ(lastBox().text, QStringLiteral("Unable to write to ") + file + u'\n' + probe.errorString());
    EXPECT_TRUE(ListTexts(w().SesList).isEmpty());
    // A failed session file leaves the name out of the list file as well.
    EXPECT_FALSE(folder.Read(kListFile).contains(sessionName.toLatin1()));
}

TEST_F(SessionTest, ASessionFolderRemovedWhileTheProgramRunsIsMadeAgainBySave)
{
    start();
    fillAll(valueOf);
    save(QStringLiteral("Shop"));
    // The folder is removed after the program started, so only the save itself can make it again.
    ASSERT_TRUE(QDir(folder.File(QStringLiteral("data/session"))).removeRecursively());

    save(QStringLiteral("Blog"));
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty()) << lastBox().text.toStdString();
    EXPECT_EQ(folder.Read(QStringLiteral("data/session/Blog.vqr")),
              sessionFile(QStringLiteral("Blog"), valueOf));
    // Shop's entry is still listed even though its file went with the folder.
    EXPECT_EQ(folder.Read(kListFile), "[Session]\r\nCount=1\r\n\r\n[List]\r\n0=Shop\r\n1=Blog\r\n\r\n");
    EXPECT_EQ(ListTexts(w().SesList), (QStringList{QStringLiteral("Shop"), QStringLiteral("Blog")}));
}
