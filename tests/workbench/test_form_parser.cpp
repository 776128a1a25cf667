/*
 * Exercises SubmitFormParser with GoogleTest, feeding it small HTML pieces and page URLs. The
 * tests cover cutting a page at its form ends, keeping only pieces that have a url field, and
 * mapping input, textarea and select names to EngineRecord field roles. They also check collecting
 * hidden pairs, resolving form actions against the page, gathering select options, choosing a
 * category scheme and naming engines from hosts. Most tests loop over a table of rows under
 * SCOPED_TRACE, so a failure names the row's input. The SelectReader tests compare piecewise
 * appends with whole-text reads and bound the work reported by Examined.
 */
#include "workbench/SubmitFormParser.h"

#include "workbench/EngineRecord.h"

#include <gtest/gtest.h>

#include <ostream>

// Lets GoogleTest print QString values in failed expectations as quoted text, so leading or
// trailing spaces stay visible.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using Fields = QMap<int, QString>;
using namespace EngineRecord;

// Default page for parse. Relative actions resolve against its /links/ directory.
const QString kPage = QStringLiteral("http://www.example.com/links/ffa.html");

// Builds a fresh default parser for every call, so no state carries from one row to the next.
SubmitFormParser::Form parse(const QString &html, const QString &pageUrl = kPage)
{
    return SubmitFormParser().Parse(html, pageUrl);
}

// Renders a field map as "role=name " pairs for failure messages. Each key is used as an index
// into FieldNames, so every key must be a valid role index.
std::string describe(const Fields &fields)
{
    std::string text;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        text +=
            FieldNames()[static_cast<size_t>(it.key())].toStdString() + "=" + it.value().toStdString() + " ";
    return text;
}

// Copies the first count C strings into a QStringList. count must not exceed the array's length.
QStringList names(const char *const *list, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString::fromLatin1(list[i]);
    return out;
}

} // namespace

// CutPage starts a new piece at each case-insensitive "</for", so each end tag opens the following
// piece rather than closing its own. Even "</form >" with a space and an unfinished "</For" at the
// very end cut. For example, the second form's text ends up as "</FORM>b<form><input name=x>".
TEST(SubmitFormParserTest, PageIsCutAtEveryFormEnd)
{
    const QString page = QStringLiteral("<p>a<form method=post><input name=url></FORM>b"
                                        "<form><input name=x></form >c</For");
    EXPECT_EQ(SubmitFormParser::CutPage(page),
              (QStringList{QStringLiteral("<p>a<form method=post><input name=url>"),
                           QStringLiteral("</FORM>b<form><input name=x>"), QStringLiteral("</form >c"),
                           QStringLiteral("</For")}));
    // A page with no end tag stays a single piece.
    EXPECT_EQ(SubmitFormParser::CutPage(QStringLiteral("<input name=url>")).size(), 1);
}

// The rows show that case, quote style and spaces around "=" don't change the result. A longer
// name such as urlname or NewUrl still counts, but a quote kept inside the quoted value stops the
// match.
TEST(SubmitFormParserTest, PiecesQualifyOnlyWithAUrlField)
{
    struct Row
    {
        const char *piece;
        bool qualifies;
    };
    const Row rows[] = {
        {"<input name=url>", true},        {"<INPUT NAME=\"URL\">", true}, {"<input name=NewUrl>", true},
        {"<input name=\"newurl\">", true}, {"<input name='url'>", true},   {"<input name=link>", false},
        {"<input name = url>", true},      {"<input name=urlname>", true}, {"<INPUT NAME = 'NewUrl'>", true},
        {"<input name=\"'url'\">", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.piece);
        EXPECT_EQ(SubmitFormParser::Qualifies(QString::fromLatin1(row.piece)), row.qualifies);
    }
    // SubmitForms runs the cut and keeps qualifying pieces in page order. The piece holding only x
    // is dropped, and the last piece counts even without a closing tag.
    const QString page = QStringLiteral("<form><input name=url></form><form><input name=x></form>"
                                        "<form><input name=newurl>");
    EXPECT_EQ(SubmitFormParser::SubmitForms(page),
              (QStringList{QStringLiteral("<form><input name=url>"),
                           QStringLiteral("</form><form><input name=newurl>")}));
}

TEST(SubmitFormParserTest, FieldNamesGiveTheirRoles)
{
    struct Row
    {
        const char *tag;
        Fields fields;
    };
    // One name can fill two roles (contact_email gives Your_Name and Email_Name). Submit and
    // hidden inputs give no field. catagory counts only on a select. textarea accepts description
    // but not descriptions.
    const Row rows[] = {
        {"<input name=q>", {{Url_Name, "q"}}},
        {"<input name=qty>", {{Url_Name, "qty"}}},
        {"<input type=text name=\"contact_email\" size=30>",
         {{Your_Name, "contact_email"}, {Email_Name, "contact_email"}}},
        {"<input name=urlname>", {{Url_Name, "urlname"}, {Title_Name, "urlname"}}},
        {"<INPUT NAME=SiteTitle>", {{Title_Name, "SiteTitle"}}},
        {"<input name=Description>", {{Desc_Name, "Description"}}},
        {"<input name=keywords>", {{Key1_Name, "keywords"}}},
        {"<input name=address1>", {{Address1_name, "address1"}}},
        {"<input name=tel><input name=fax>", {{Phone_Name, "tel"}, {Fax_Name, "fax"}}},
        {"<input name=city><input name=state><input name=zip><input name=country>",
         {{City_Name, "city"}, {State_Name, "state"}, {Zip_Name, "zip"}, {Country_Name, "country"}}},
        {"<input name='url'>", {{Url_Name, "url"}}},
        {"<INPUT TYPE='text' NAME = 'Email' SIZE=30>", {{Email_Name, "Email"}}},
        {"<input type=\"text\" name=\"url\" />", {{Url_Name, "url"}}},
        {"<input type='submit' name='url'>", {}},
        {"<input type = submit name=url>", {}},
        {"<input type=submit name=url>", {}},
        {"<input type=\"SUBMIT\" name=url>", {}},
        {"<input type=hidden name=url value=x>", {}},
        {"<input name=catagory>", {}},
        {"<input name=username>", {}},
        {"<textarea name=description rows=4>", {{Desc_Name, "description"}}},
        {"<textarea name=descriptions>", {}},
        {"<textarea>", {}},
        {"<select name=catagory>", {{Catagory_Name, "catagory"}}},
        {"<SELECT NAME=\"Section\">", {{Catagory_Name, "Section"}}},
        {"<select name=category>", {{Catagory_Name, "category"}}},
        {"<SELECT NAME=\"Category\">", {{Catagory_Name, "Category"}}},
        {"<select name=categoryid>", {}},
        {"<select size=1 name=catagory>", {}},
        {"<select name = 'Catagory'>", {{Catagory_Name, "Catagory"}}},
        {"<textarea name='Description' rows=4>", {{Desc_Name, "Description"}}},
        {"<input name=email><input name=from>", {{Email_Name, "from"}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.tag);
        // fields is keyed by role, so only one name per role survives. The last row shows the
        // later tag, from, replacing email.
        const Fields found = parse(QString::fromLatin1(row.tag)).fields;
        // describe adds the role names to the failure output, since the map itself prints as raw
        // keys.
        EXPECT_EQ(found, row.fields) << describe(found);
    }
}

TEST(SubmitFormParserTest, HiddenInputsGivePairs)
{
    struct Row
    {
        const char *tags;
        const char *hidden;
    };
    // hidden is a run of "&name=value" pairs in tag order. A value is cut at its first space even
    // inside quotes, so "x y" gives x. An empty value still gives "&a=", while a missing name or
    // value gives nothing. The tag's own name isn't checked, so "<type=hidden ...>" still counts.
    const Row rows[] = {
        {"<input type=hidden name=a value=\"x y\">", "&a=x"},
        {"<input type=\"hidden\" name=a value=\"\">", "&a="},
        {"<input type=hidden name=a>", ""},
        {"<input type=hidden value=1>", ""},
        {"<type=hidden name=a value=1>", "&a=1"},
        {"<input type=hidden name='a' value='b'>", "&a=b"},
        {"<input type = \"hidden\" name = a value = 'x y'>", "&a=x"},
        {"<INPUT TYPE=HIDDEN NAME=id VALUE=\"it's\">", "&id=it's"},
        {"<input type=hidden name=Id value=1><input type=hidden name=b value=TWO>", "&Id=1&b=TWO"},
        {"<input type='hidden' name=a value=1>", "&a=1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.tags);
        EXPECT_EQ(parse(QString::fromLatin1(row.tags)).hidden, QString::fromLatin1(row.hidden));
    }
}

TEST(SubmitFormParserTest, FormTagGivesActionAndMethod)
{
    struct Row
    {
        const char *page;
        const char *tag;
        const char *action; // nullptr: none
        bool post;
    };
    // Actions resolve like links against the page's directory: "/" goes to the root, "../" climbs
    // but never above the root, "?query" replaces the page's query and "//" borrows the page's
    // scheme. Absolute http and https actions in any case are kept verbatim.
    const Row rows[] = {
        {"http://www.example.com/links/ffa.html", "<form method=post action=\"add.cgi\">",
         "http://www.example.com/links/add.cgi", true},
        {"http://www.example.com/links/ffa.html", "<form method=get action=/cgi-bin/add.cgi>",
         "http://www.example.com/cgi-bin/add.cgi", false},
        {"http://www.example.com/links/ffa.html", "<form action=../add.cgi method=\"POST\">",
         "http://www.example.com/add.cgi", true},
        {"http://www.example.com/links/ffa.html", "<form action=./add.cgi method=post>",
         "http://www.example.com/links/add.cgi", true},
        {"http://www.example.com/links/ffa.html", "<form method=post action=a.c>",
         "http://www.example.com/links/a.c", true},
        {"http://www.example.com/links/ffa.html", "<form method=post action=/cgi-bin/httpd.cgi>",
         "http://www.example.com/cgi-bin/httpd.cgi", true},
        {"http://www.example.com/links/ffa.html", "<form method=post action=\"cgi-bin/httpd.cgi\">",
         "http://www.example.com/links/cgi-bin/httpd.cgi", true},
        {"http://www.example.com/a/b/c.html", "<form method=post action=../add.cgi>",
         "http://www.example.com/a/add.cgi", true},
        {"http://www.example.com/a/b/c.html", "<form method=post action=../../../add.cgi>",
         "http://www.example.com/add.cgi", true},
        {"http://www.example.com/a/b/c.html?x=1", "<form method=post action=?add=1>",
         "http://www.example.com/a/b/c.html?add=1", true},
        {"http://www.example.com/a/b/c.html", "<form method=post action=//other.example/add.cgi>",
         "http://other.example/add.cgi", true},
        {"https://www.example.com/a/c.html", "<form method=post action=add.cgi>",
         "https://www.example.com/a/add.cgi", true},
        {"http://www.example.com/a/c.html", "<form method=post action=hTTpS://secure.example/add>",
         "hTTpS://secure.example/add", true},
        {"http://www.example.com/x.htm", "<form method=post action=add.cgi>",
         "http://www.example.com/add.cgi", true},
        {"http://www.example.com/links/ffa.html", "<form method='post' action='add.cgi'>",
         "http://www.example.com/links/add.cgi", true},
        {"http://www.example.com/links/ffa.html", "<FORM METHOD = \"POST\" ACTION = \"add.cgi\">",
         "http://www.example.com/links/add.cgi", true},
        {"http://www.example.com/links/ffa.html", "<form method=post action=HTTP://OTHER.EXAMPLE/ADD>",
         "HTTP://OTHER.EXAMPLE/ADD", true},
        {"http://www.example.com/links/ffa.html", "<form method='get' action=add.cgi>",
         "http://www.example.com/links/add.cgi", false},
        {"http://www.example.com/links/ffa.html", "<form method=post>", nullptr, false},
        {"http://www.example.com/links/ffa.html", "<form method=post action=\"\">", nullptr, false},
        {"http://www.example.com/links/ffa.html", "<form action=add.cgi>", nullptr, false},
        {"http://www.example.com/links", "<form method=post action=add.cgi>",
         "http://www.example.com/add.cgi", true},
        {"http://www.example.com/", "<form method=post action=add.cgi>", "http://www.example.com/add.cgi",
         true},
        {"http://www.example.com", "<form method=post action=add.cgi>", "http://www.example.com/add.cgi",
         true},
        {"http://127.0.0.1:8080/ffa/page.cgi?list=a/b", "<form method=post action=add.cgi>",
         "http://127.0.0.1:8080/ffa/add.cgi", true},
        {"http://ffa-links.example/x/page.html", "<form method=post action=/add.cgi>",
         "http://post.ffa-links.example/add.cgi", true},
        {"http://www.ffa-links.example/x/page.html", "<form method=post action=add.cgi>",
         "http://www.post.ffa-links.example/x/add.cgi", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.page) + " " + row.tag);
        const SubmitFormParser::Form form =
            parse(QString::fromLatin1(row.tag), QString::fromLatin1(row.page));
        // Rows with no action expect none at all: no action attribute, an empty one, or no method.
        // post isn't checked for them.
        if (!row.action) {
            EXPECT_FALSE(form.action.has_value());
            continue;
        }
        // ASSERT ends this test before the dereference below if the action is missing.
        ASSERT_TRUE(form.action.has_value());
        EXPECT_EQ(*form.action, QString::fromLatin1(row.action));
        EXPECT_EQ(form.post, row.post);
    }
}

TEST(SubmitFormParserTest, OptionsAreCollectedFromValuesAndTexts)
{
    struct Row
    {
        const char *html;
        QStringList options;
    };
    // Option values come first in tag order, then option texts. Values are cut at a space ("Two 2"
    // gives Two), texts are trimmed and cut at &nbsp;, and duplicates across the two lists stay.
    // Options count only between a select and its "</select", and a select with no end reads to
    // the piece end.
    const Row rows[] = {
        {"<select name=s><option value=1>One<option value=\"Two 2\">Two</select>",
         {"1", "Two", "One", "Two"}},
        {"<select name=s><option>Business<option> Computers&nbsp;more<option>&nbsp;</select>",
         {"Business", "Computers"}},
        {"<select><option value=a>A<option>B</select>", {"a", "A", "B"}},
        {"<select><option selected>Health</select>", {"Health"}},
        {"<select><OPTION SELECTED> Health <option>News</select>", {"Health", "News"}},
        {"<select name=\"catagory\"><option selected=\"selected\">Business</option>"
         "<option value='c'>  Computers  </option><OPTION\tVALUE = x>Other</option></select>",
         {"c", "x", "Business", "Computers", "Other"}},
        {"<select><optionx>A</select>", {}},
        {"<select><option/>B</select>", {"B"}},
        {"<select><option>A</select><option>B<select><option>C", {"A", "C"}},
        {"<option>Outside</select>", {}},
        {"<select></select><option>After", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.html);
        EXPECT_EQ(parse(QString::fromLatin1(row.html)).options, row.options);
    }
}

TEST(SubmitFormParserTest, LineBreaksAndNulsAreRemovedBeforeReading)
{
    // CR, LF and NUL are stripped before reading. The NUL inside the value joins x and y, and the
    // option text after the line break is still found.
    const QString piece = QStringLiteral("<input\r\n name=url><input type=hidden name=a value=x") +
                          QChar(u'\0') + QStringLiteral("y><select>\n<option>\r\nBusiness</select>");
    const SubmitFormParser::Form form = parse(piece);
    EXPECT_EQ(form.fields, (Fields{{Url_Name, "url"}}));
    EXPECT_EQ(form.hidden, QStringLiteral("&a=xy"));
    EXPECT_EQ(form.options, QStringList{QStringLiteral("Business")});
}

TEST(SubmitFormParserTest, OptionListsSelectTheirScheme)
{
    static const char *const thirty[] = {
        "Automotive",    "Business",      "Communications", "Community",      "Computers",     "Consumer",
        "Education",     "Employment",    "Entertainment",  "Finance",        "Government",    "Health",
        "Internet",      "Manufacturing", "Media",          "Medical",        "Miscellaneous", "News",
        "Opportunities", "Personal",      "Politics",       "Publishing",     "Recreation",    "Reference",
        "Religion",      "Sci-Tech",      "Services",       "Transportation", "Travel",        "Web_Stuff"};
    static const char *const ten[] = {"Business",   "Computers",    "Education", "Entertainment",
                                      "Government", "Personal",     "Health",    "Recreation",
                                      "Web Stuff",  "Miscellaneous"};
    static const char *const seven[] = {"Business",   "Computers", "Education",    "Entertainment",
                                        "Government", "Personal",  "Miscellaneous"};
    // Variants of the seven names with one entry changed: lowerBusiness tests case, services tests
    // a name inside a longer option.
    QStringList lowerBusiness = names(seven, 7);
    lowerBusiness[0] = QStringLiteral("business");
    QStringList services = names(seven, 7);
    services[0] = QStringLiteral("Business Services");
    struct Row
    {
        const char *name;
        QStringList options;
        int scheme;
    };
    // SchemeOf gives 2 when the thirty names are present, even alongside the ten, then 1 for the
    // ten and 0 for the seven. It gives -1 when nothing matches. Matching is case-sensitive, since
    // "business" gives -1, yet "Business Services" still finds Business.
    const Row rows[] = {
        {"thirty and ten", names(thirty, 30) + names(ten, 10), 2},
        {"thirty", names(thirty, 30), 2},
        {"ten", names(ten, 10), 1},
        {"seven", names(seven, 7), 0},
        {"lower-case business", lowerBusiness, -1},
        {"business within a longer option", services, 0},
        {"nothing", {}, -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SubmitFormParser::SchemeOf(row.options), row.scheme);
    }
    // The tested pairs map scheme 2 to Cat3 and 0 to Cat1, and -1 to an empty name.
    EXPECT_EQ(SubmitFormParser::SchemeName(2), QStringLiteral("Cat3"));
    EXPECT_EQ(SubmitFormParser::SchemeName(0), QStringLiteral("Cat1"));
    EXPECT_EQ(SubmitFormParser::SchemeName(-1), QString());

    // Through Parse, the ten names in options with no closing tags still yield scheme 1.
    QString html = QStringLiteral("<select name=catagory>");
    for (const char *name : ten)
        html += QStringLiteral("<option>%1").arg(QString::fromLatin1(name));
    EXPECT_EQ(parse(html).scheme, 1);
}

TEST(SubmitFormParserTest, OptionsWrittenAsSitesWriteThemSelectTheirScheme)
{
    // The seven names as a public page writes them: a selected first option, values, texts on
    // the next line, closing tags.
    const QString html = QStringLiteral("<select name=\"catagory\">\r\n"
                                        "  <option selected=\"selected\">Business</option>\r\n"
                                        "  <option value=\"2\">\r\n    Computers\r\n  </option>\r\n"
                                        "  <option value='3'>Education</option>\r\n"
                                        "  <OPTION VALUE=4>Entertainment\r\n"
                                        "  <option>Government</option>\r\n"
                                        "  <option value=\"6\" >Personal</option>\r\n"
                                        "  <option>\r\nMiscellaneous\r\n</option>\r\n"
                                        "</select>");
    // Values 2, 3, 4 and 6 are listed before all seven texts. Texts split by CRLF or left without
    // "</option>" are still read whole, so the scheme is 0.
    const SubmitFormParser::Form form = parse(html);
    EXPECT_EQ(form.scheme, 0);
    EXPECT_EQ(form.fields, (Fields{{Catagory_Name, "catagory"}}));
    EXPECT_EQ(form.options, (QStringList{"2", "3", "4", "6", "Business", "Computers", "Education",
                                         "Entertainment", "Government", "Personal", "Miscellaneous"}));
}

TEST(SubmitFormParserTest, TheSelectReaderGivesTheSameOptionsHoweverTheTextArrives)
{
    // "Four" inside "<b>" tags between options counts as option text, and "Out" after "</select>"
    // is ignored until the next select opens.
    const QString text = QStringLiteral("<p>x<select name=a><option>One<option value=2>Two</select>"
                                        "<select><option selected>Three</option>\r\n<b>Four</b><option>Five"
                                        "</select><option>Out<select><option>Six <option>Seven");
    SubmitFormParser::SelectReader whole;
    whole.Append(text);
    const QStringList expected = {"One", "Two", "Three", "Four", "Five", "Six", "Seven"};
    EXPECT_EQ(whole.Options(), expected);
    // Slices of 1 to 13 characters put cuts at every position, including inside tags and end
    // markers.
    for (qsizetype size : {1, 2, 3, 7, 13}) {
        SCOPED_TRACE(size);
        SubmitFormParser::SelectReader parts;
        for (qsizetype at = 0; at < text.size(); at += size) {
            // The final slice is shorter when the text length isn't a multiple of size.
            parts.Append(QStringView(text).sliced(at, qMin(size, text.size() - at)));
            SubmitFormParser::SelectReader sofar;
            // The reference reader reads the same prefix in one go. After every slice, the
            // piecewise reader must report the same options and names, so a cut tag has to be held
            // until the rest arrives.
            sofar.Append(QStringView(text).first(qMin(at + size, text.size())));
            ASSERT_EQ(parts.Options(), sofar.Options()) << at;
            ASSERT_EQ(parts.NamesSeen(), sofar.NamesSeen());
        }
        EXPECT_EQ(parts.Options(), expected);
    }
}

TEST(SubmitFormParserTest, TheSelectReaderLooksAtEachPartOfAGrowingTextAFewTimesOnly)
{
    // Texts that once made the reader search everything after an open select again for each piece.
    struct Row
    {
        const char *name;
        const char *head;
        const char *piece; // appended count times, each a piece of its own
        bool asForms;      // as the crawler appends its forms, each followed by a line break
    };
    // Each row leaves the reader inside an open select, an unfinished option or a half-written
    // marker. The same pieces then arrive again and again, the case where rescanning would cost
    // the most.
    const Row rows[] = {
        {"forms after a select left open", "<form><select name=catagory><option>Topic",
         "</form><form method=post action=a.cgi><input name=url>", true},
        {"forms after an option tag that never ends", "<select><option value=1 ", "</for name=url x=", true},
        {"text after an option that never ends", "<select><option>Topic", " more text without a tag", false},
        {"tags before the block's one option", "<select name=catagory>", "<b>x</b>", false},
        {"end markers cut by every piece", "<select><option>x", "</SELEC", false},
        {"start markers cut by every piece", "", "<SELEC", false},
    };
    // Builds one reader per run, appending the head and then count pieces. It returns the total
    // work the reader reports.
    const auto examined = [](const Row &row, int count) {
        SubmitFormParser::SelectReader reader;
        reader.Append(QString::fromLatin1(row.head));
        for (int i = 0; i < count; ++i) {
            if (row.asForms)
                reader.AppendForm(QString::fromLatin1(row.piece));
            else
                reader.Append(QString::fromLatin1(row.piece));
            // NamesSeen is called after every piece so that any work it does is counted too.
            reader.NamesSeen();
        }
        // A complete select at the end proves the reader still reads correctly after the long run.
        reader.Append(u"<select><option>Business</select>");
        EXPECT_TRUE(reader.Options().contains(QStringLiteral("Business")));
        return reader.Examined();
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype few = examined(row, 500);
        const qsizetype many = examined(row, 2000);
        // More than 500 shows the counter actually grows with the text.
        EXPECT_GT(few, 500);
        // Four times the text costs about four times the work; reading again from one place costs
        // sixteen times.
        EXPECT_LE(many, 5 * few);
    }
}

TEST(SubmitFormParserTest, FallbackCategoryIsTheFirstKnownOption)
{
    struct Row
    {
        QStringList options;
        const char *value;
    };
    // A known name is returned, not the option's text: "Small Business" gives Business and
    // "Others" gives Other. The rows show Business chosen before Miscellaneous, and Miscellaneous
    // before Other, whatever the option order. The lower-case options give an empty result.
    const Row rows[] = {
        {{"Other", "Miscellaneous", "Small Business"}, "Business"},
        {{"Other", "Miscellaneous"}, "Miscellaneous"},
        {{"Others"}, "Other"},
        {{"business", "misc"}, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(SubmitFormParser::FallbackCategory(row.options), QString::fromLatin1(row.value));
    }
}

TEST(SubmitFormParserTest, EngineNameComesFromTheHostAndAvoidsListedNames)
{
    struct Row
    {
        const char *url;
        QStringList listed;
        const char *name;
    };
    // The name is the host's first label after a leading www in any case, keeping its letters'
    // case and ignoring any port. On a clash, the digits 1, 2 and so on are appended. A listed
    // name clashes when it contains the candidate, ignoring case, so "xabcx" blocks abc while "ab"
    // and "c" don't.
    const Row rows[] = {
        {"http://www.abc.example.com/links.html", {}, "abc"},
        {"http://abc.example.com/", {}, "abc"},
        {"http://WWW.Abc.example.com/", {}, "Abc"},
        {"http://www.abc.example.com/", {"abc"}, "abc1"},
        {"http://www.abc.example.com/", {"ABC"}, "abc1"},
        {"http://www.abc.example.com/", {"xabcx"}, "abc1"},
        {"http://www.abc.example.com/", {"abc", "abc1"}, "abc2"},
        {"http://www.abc.example.com/", {"ab", "c"}, "abc"},
        {"http://localhost:8080/", {}, "localhost"},
        {"http://127.0.0.1:8080/", {"127"}, "1271"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(SubmitFormParser::EngineName(QString::fromLatin1(row.url), row.listed),
                  QString::fromLatin1(row.name));
    }
    // An empty name never clashes, even though any listed name contains the empty string.
    EXPECT_FALSE(SubmitFormParser::NameClashes(QString(), {QStringLiteral("abc")}));
}

TEST(SubmitFormParserTest, CustomTablesAndSelectTextServeTheCrawler)
{
    // This custom table yields one pattern, under which an input named site fills Url_Name.
    const SubmitFormParser parser(SubmitFormParser::PatternsFrom(
        {QStringLiteral("SITE"), QStringLiteral("URL"), QStringLiteral("EXTRA")}, {QStringLiteral("url")}));
    ASSERT_EQ(parser.Patterns().size(), 1);

    SubmitFormParser::Options options;
    // With selectText set, options come from this text, and the piece's own Other option is not in
    // the result.
    options.selectText = QStringLiteral("<select><option>Business</select>\r\n<select><option>News</select>");
    qsizetype calls = 0;
    qsizetype last = 0;
    // The piece holds four "<". The callback is expected four times, never reporting more done
    // than total, with the last call reporting the whole piece.
    options.onTag = [&](qsizetype done, qsizetype total) {
        ++calls;
        EXPECT_LE(done, total);
        last = done;
    };
    const QString piece = QStringLiteral("<input name=site><select><option>Other</select");
    const SubmitFormParser::Form form = parser.Parse(piece, kPage, options);
    EXPECT_EQ(form.fields, (Fields{{Url_Name, "site"}}));
    EXPECT_EQ(form.options, (QStringList{QStringLiteral("Business"), QStringLiteral("News")}));
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(last, piece.size());
}

TEST(SubmitFormParserTest, ManySelectsAreReadInOnePass)
{
    // Thirty thousand selects that open and close without options come before the one real option.
    // The option after the final "</select>" must be ignored.
    const QString piece = QStringLiteral("<select</select").repeated(30000) +
                          QStringLiteral("<select><option>Last</select><option selected>Out");
    EXPECT_EQ(parse(piece).options, QStringList{QStringLiteral("Last")});
}

TEST(SubmitFormParserTest, DamagedMarkupEndsAtThePieceEnd)
{
    // Each piece ends inside a tag, an attribute or a quoted value. Parsing must stop at the piece
    // end and produce no action.
    const QString pieces[] = {QStringLiteral("<"),
                              QStringLiteral("<input name="),
                              QStringLiteral("<select"),
                              QStringLiteral("<select><option>"),
                              QStringLiteral("<option selected>"),
                              QStringLiteral("<form method=post action=\""),
                              QStringLiteral("<<<>>>")};
    for (const QString &piece : pieces) {
        SCOPED_TRACE(piece.toStdString());
        const SubmitFormParser::Form form = parse(piece);
        EXPECT_FALSE(form.action.has_value());
    }
    // An input whose tag is cut before ">" still gives its url field.
    EXPECT_EQ(parse(QStringLiteral("<input name=url")).fields, (Fields{{Url_Name, "url"}}));
}
