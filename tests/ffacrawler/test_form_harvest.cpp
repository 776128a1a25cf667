/*
 * Tests how the crawler window turns the HTML forms of a fetched page into stored engine records
 * through FindSubmitForms. harvest() sets the client's URL as the page address, gives the window a
 * new empty form buffer, wraps the page in html and body tags, and returns the database's lines.
 * fieldsOf splits one line's record into its fields. The cases cover which forms qualify, how
 * actions are resolved against the page URL, the category schemes and their fallback values, the
 * names taken from the host, and pages that are already stored.
 */
#include "ffacrawler/ui/CrawlerWindow.h"
#include "platform/HttpCli.h"
#include "workbench/EngineDatabase.h"
#include "workbench/EngineRecord.h"
#include "workbench/ui/Program.h"
#include "workbench/RecordRows.h"

#include "tests/support/ProgramFolder.h"

#include <QBuffer>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

using EngineRecord::Field;

const QString kPageUrl = QStringLiteral("http://www.abc.example.com/links/ffa.html");

// Seven category options that the tests below expect to be stored with scheme Cat1.
const QByteArray kSevenOptions = "<option>Business<option>Computers<option>Education<option>Entertainment"
                                 "<option>Government<option>Personal<option>Miscellaneous";

// One FFA form: a URL field, a hidden pair, and the category select given.
QByteArray ffaForm(const QByteArray &select, const QByteArray &action = "/cgi-bin/add.cgi")
{
    // The form holds url, title and email text fields, a hidden id=7 pair, the given select, and a
    // submit button also named url. The default action is a path from the host root.
    return "<form method=\"post\" action=\"" + action +
           "\">\r\n"
           "<input type=\"text\" name=\"url\"> <input type=text name=title> <input type=text name=email>\r\n"
           "<input type=\"hidden\" name=\"id\" value=\"7\">\r\n" +
           select + "\r\n<input type=submit name=url value=Add></form>\r\n";
}

// Uses the "catagory" spelling that the stored Catagory_Name field expects by default.
QByteArray categorySelect(const QByteArray &options)
{
    return "<select name=\"catagory\">" + options + "</select>";
}

class FormHarvestTest : public ::testing::Test
{
protected:
    TFFA_Crawler &win() { return *program->FFA_Crawler; }

    // Harvests a page as the page completion does and returns the stored record lines.
    QStringList harvest(const QByteArray &page, const QString &url = kPageUrl)
    {
        win().Http1->SetURL(url);
        // Replaces the window's form buffer with a new one opened for reading and writing, so text
        // buffered by an earlier harvest is dropped.
        win().FormBuffer = std::make_unique<QBuffer>();
        win().FormBuffer->open(QIODevice::ReadWrite);
        win().FindSubmitForms("<html><body>" + page + "</body></html>");
        return win().Engines().Lines();
    }

    QStringList fieldsOf(const QString &line)
    {
        return EngineRecord::SplitRecord(EngineRecord::RecordOf(line));
    }

    ProgramFolderCopy folder;
    std::unique_ptr<Program> program = StartTestProgram();
};

// The action "/cgi-bin/add.cgi" is resolved against the page's host. The hidden input becomes
// "&id=7", and the seven options give Cat1. The new name is selected in KeyList, Panel11 counts
// one record, and Memo2 lists the options one per line.
TEST_F(FormHarvestTest, AQualifyingFormIsStoredAsARecord)
{
    const QStringList lines = harvest(ffaForm(categorySelect(kSevenOptions)));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(EngineRecord::NameOf(lines[0]), "abc");
    const QStringList fields = fieldsOf(lines[0]);
    EXPECT_EQ(fields[Field::Site_Url], kPageUrl);
    EXPECT_EQ(fields[Field::cgi_url], "http://www.abc.example.com/cgi-bin/add.cgi");
    EXPECT_EQ(fields[Field::Method], "POST");
    EXPECT_EQ(fields[Field::Url_Name], "url");
    EXPECT_EQ(fields[Field::Title_Name], "title");
    EXPECT_EQ(fields[Field::Email_Name], "email");
    EXPECT_EQ(fields[Field::Hidden], "&id=7");
    EXPECT_EQ(fields[Field::Catagory_Name], "catagory");
    EXPECT_EQ(fields[Field::Cat_Type], "Cat1");
    EXPECT_EQ(win().KeyList->currentItem()->text(), "abc");
    EXPECT_EQ(win().Panel11->text(), "1");
    EXPECT_TRUE(win().Memo2->toPlainText().startsWith("Business\nComputers"));
}

// Forms as sites write them are stored with an action the engine can be reached at.
TEST_F(FormHarvestTest, FormsWrittenAsSitesWriteThemAreStored)
{
    struct Row
    {
        const char *name;
        const char *pageUrl;
        QByteArray form;
        const char *action;
        const char *method;
    };
    // A relative action resolves into the page's folder: "add.cgi" on /links/ffa.html gives
    // /links/add.cgi, and on /ffa.htm it gives the root. Upper-case tags, unquoted values, XHTML
    // closing slashes and options with values and line breaks all give the same fields. The method
    // is stored upper-cased.
    const Row rows[] = {
        {"single-quoted", "http://www.abc.example.com/links/ffa.html",
         "<form method='post' action='add.cgi'><input type='text' name='url'>"
         "<input type='hidden' name='id' value='7'><select name='catagory'>" +
             kSevenOptions + "</select></form>",
         "http://www.abc.example.com/links/add.cgi", "POST"},
        {"httpd.cgi action", "http://www.abc.example.com/links/ffa.html",
         "<FORM METHOD=POST ACTION=/cgi-bin/httpd.cgi><INPUT NAME=URL><INPUT TYPE=HIDDEN NAME=id VALUE=7>"
         "<SELECT NAME=CATAGORY>" +
             kSevenOptions + "</SELECT></FORM>",
         "http://www.abc.example.com/cgi-bin/httpd.cgi", "POST"},
        {"XHTML options on a one-segment path", "http://www.abc.example.com/ffa.htm",
         "<form method=\"get\" action=\"add.cgi\">\r\n<input type=\"text\" name=\"url\" />\r\n"
         "<input type=\"hidden\" name=\"id\" value=\"7\" />\r\n<select name=\"catagory\">\r\n"
         "<option selected=\"selected\">Business</option>\r\n<option value=\"c\">\r\n "
         "Computers\r\n</option>\r\n"
         "<option value=\"e\">Education</option><option>Entertainment</option><option>Government</option>"
         "<option>Personal</option><option>Miscellaneous</option></select></form>",
         "http://www.abc.example.com/add.cgi", "GET"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        win().Engines().Clear();
        win().KeyList->clear();
        const QStringList lines = harvest(row.form, QString::fromLatin1(row.pageUrl));
        ASSERT_EQ(lines.size(), 1);
        const QStringList fields = fieldsOf(lines[0]);
        EXPECT_EQ(fields[Field::cgi_url], row.action);
        EXPECT_EQ(fields[Field::Method], row.method);
        // Compared lower-cased because the second row names the field "URL".
        EXPECT_EQ(fields[Field::Url_Name].toLower(), "url");
        EXPECT_EQ(fields[Field::Hidden], "&id=7");
        EXPECT_EQ(fields[Field::Cat_Type], "Cat1");
    }
}

TEST_F(FormHarvestTest, ACategorySelectSpeltEitherWayIsStoredWithItsScheme)
{
    // Any spelling or case of the select's name is stored exactly as written, with the Cat1
    // scheme.
    for (const char *name : {"catagory", "category", "Category", "CATEGORY"}) {
        SCOPED_TRACE(name);
        win().Engines().Clear();
        win().KeyList->clear();
        const QStringList lines =
            harvest(ffaForm("<select name=\"" + QByteArray(name) + "\">" + kSevenOptions + "</select>"));
        ASSERT_EQ(lines.size(), 1);
        const QStringList fields = fieldsOf(lines[0]);
        EXPECT_EQ(fields[Field::Catagory_Name], QString::fromLatin1(name));
        EXPECT_EQ(fields[Field::Cat_Type], "Cat1");
        EXPECT_EQ(fields[Field::Hidden], "&id=7");
    }
}

TEST_F(FormHarvestTest, FormsThatCannotBeSubmittedAreRejected)
{
    struct Row
    {
        const char *name;
        QByteArray page;
    };
    // Each row lacks one required part: a category select, options that match a scheme or give a
    // fallback, an action, or a URL field. Nothing is stored and Panel11 stays at 0.
    const Row rows[] = {
        {"no category variable", ffaForm("")},
        {"options match no scheme and offer no fallback",
         ffaForm(categorySelect("<option>Cars<option>Boats"))},
        {"no action", ffaForm(categorySelect(kSevenOptions), "")},
        {"no URL field",
         "<form method=post action=/add.cgi><input name=title>" + categorySelect(kSevenOptions) + "</form>"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(harvest(row.page).isEmpty());
        EXPECT_EQ(win().Panel11->text(), "0");
    }
}

TEST_F(FormHarvestTest, UnknownCategoriesFallBackToAFixedValue)
{
    struct Row
    {
        const char *name;
        QByteArray options;
        QString hidden;
    };
    // When the options match no scheme, the hidden string gets a fixed category pair, and
    // Catagory_Name and Cat_Type stay empty. In these rows an option containing Business or
    // Miscellaneous is chosen over Other, and "Business Services" gives plain Business.
    const Row rows[] = {
        {"business", "<option>Cars<option>Business Services<option>Other", "&catagory=Business"},
        {"miscellaneous", "<option>Cars<option>Miscellaneous<option>Other", "&catagory=Miscellaneous"},
        {"other", "<option>Cars<option>Other", "&catagory=Other"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        win().Engines().Clear();
        win().KeyList->clear();
        const QStringList lines = harvest(ffaForm(categorySelect(row.options)));
        ASSERT_EQ(lines.size(), 1);
        const QStringList fields = fieldsOf(lines[0]);
        EXPECT_EQ(fields[Field::Hidden], row.hidden);
        EXPECT_EQ(fields[Field::Catagory_Name], "");
        EXPECT_EQ(fields[Field::Cat_Type], "");
    }
}

TEST_F(FormHarvestTest, APageAlreadyStoredIsSkipped)
{
    harvest(ffaForm(categorySelect(kSevenOptions)));
    ASSERT_EQ(win().Engines().Count(), 1);
    const QStringList spellings = {kPageUrl, kPageUrl.toUpper()};
    for (const QString &url : spellings) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(harvest(ffaForm(categorySelect(kSevenOptions)), url).size(), 1);
        EXPECT_EQ(win().KeyList->count(), 1);
    }
    // Another page of the same host gets the next free name.
    const QStringList lines =
        harvest(ffaForm(categorySelect(kSevenOptions)), "http://abc.example.com/other.htm");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(win().KeyList->item(1)->text(), "abc1");
    EXPECT_EQ(win().Panel11->text(), "2");
    // ... and is found again under that name.
    EXPECT_EQ(harvest(ffaForm(categorySelect(kSevenOptions)), "http://abc.example.com/OTHER.htm").size(), 2);
    EXPECT_EQ(win().KeyList->count(), 2);
}

// Only the first of the page's two qualifying forms is stored, so the record keeps the first
// form's action.
TEST_F(FormHarvestTest, OnlyTheFirstOfTwoFormsOfAPageIsStored)
{
    const QStringList lines = harvest(ffaForm(categorySelect(kSevenOptions)) +
                                      ffaForm(categorySelect(kSevenOptions), "/other.cgi"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(fieldsOf(lines[0])[Field::cgi_url], "http://www.abc.example.com/cgi-bin/add.cgi");
}

// The first form gives three options and the second gives four. Only together do they make the
// seven that select Cat1, so options seen on the page before a form still count toward its scheme.
TEST_F(FormHarvestTest, OptionsOfAnEarlierFormCountInTheSchemeTest)
{
    // The first form has no action and is not stored; its options complete the second's set.
    const QStringList lines =
        harvest(ffaForm(categorySelect("<option>Business<option>Computers<option>Education"), "") +
                ffaForm(categorySelect("<option>Entertainment<option>Government<option>Personal"
                                       "<option>Miscellaneous")));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(fieldsOf(lines[0])[Field::Cat_Type], "Cat1");
}

} // namespace
