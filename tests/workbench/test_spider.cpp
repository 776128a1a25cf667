/*
 * Tests the workbench's site spider at two levels. First come the pure text rules of SpiderPage:
 * the folder filter, session naming, chunk decoding, title, meta and keyword extraction, link
 * harvesting and resolving, and the refusal and inside-start checks. Then the whole window is
 * driven against a loopback HTTP server. For each test the SpiderTest fixture starts a fresh
 * program inside a copied program folder, fills the contact fields, types an address and clicks
 * MapButton, then pumps the event loop until the status memo begins with "All Done...". Results
 * are read back from the session list, the saved .vqr session files, the request targets the
 * server recorded and the boxes Dialogs recorded.
 */
#include "platform/ui/Dialogs.h"
#include "platform/ui/ListItems.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ui/Program.h"
#include "workbench/SessionFiles.h"
#include "workbench/SpiderPage.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>

// These sit at global scope beside QString, so gtest's value printer finds them and failure
// messages show readable text; a list is printed joined with '|'.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList &texts, std::ostream *out) { *out << texts.join(u'|').toStdString(); }

namespace {

// One row of a table test: a label for SCOPED_TRACE, the input, and the output expected from the
// function under test.
struct TextCase
{
    const char *name;
    QString input;
    QString expected;
};

// ---- Text rules ----

TEST(SpiderPageText, FilterFollowsTheStartPagesFolder)
{
    const TextCase rows[] = {
        {"empty path", "http://example.com", "example.com"},
        {"root path", "http://example.com/", "example.com/"},
        {"page two levels down", "http://example.com/a/b/page.html", "example.com/a/b"},
        {"folder with a slash", "http://example.com/a/b/", "example.com/a/b"},
        {"page in the root", "http://example.com/page.html", "example.com"},
        {"one level without a dot", "http://example.com/dir", "example.com/dir"},
        {"named port stays", "http://127.0.0.1:8080/a/x.html", "127.0.0.1:8080/a"},
    };
    // SCOPED_TRACE stamps each failure with the row's name, so a failing case inside the loop can
    // be told apart from its neighbours.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SpiderPage::Filter(row.input), row.expected);
    }
}

TEST(SpiderPageText, PrefixIsTheFirstLabelAfterWww)
{
    const TextCase rows[] = {
        {"www dropped", "www.example.com", "example"},
        {"plain host", "shop.example.com", "shop"},
        {"no dot", "localhost", ""},
        {"address", "127.0.0.1", "127"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SpiderPage::Prefix(row.input), row.expected);
    }
}

// A candidate prefix+n is skipped when that text appears anywhere inside a saved name, ignoring
// case. "example10" contains "example1", so 1 is taken and 2 is returned. With an empty prefix,
// "1" and "a2b" use up 1 and 2, giving "3".
TEST(SpiderPageText, SessionNameSkipsEveryNumberFoundInASavedName)
{
    const struct
    {
        const char *name;
        QString prefix;
        QStringList saved;
        QString expected;
    } rows[] = {
        {"first", "example", {}, "example1"},
        {"taken", "example", {"example1", "other"}, "example2"},
        {"inside a longer name", "example", {"example10"}, "example2"},
        {"case does not count", "Example", {"EXAMPLE1"}, "Example2"},
        {"empty prefix", "", {"1", "a2b"}, "3"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SpiderPage::SessionName(row.prefix, row.saved), row.expected);
    }
}

TEST(SpiderPageText, ChunkTextEndsAtNulAndJoinsLines)
{
    // The explicit length 18 keeps the NUL and "tail" inside the QByteArray. Everything from the
    // NUL on is dropped, and CR and LF are removed without putting in a space.
    EXPECT_EQ(SpiderPage::ChunkText(QByteArray("<a\r\nhref=x>\nb\0tail", 18)), "<ahref=x>b");
    // A lone 0xE9 byte, which is not valid UTF-8, must come out as é.
    EXPECT_EQ(SpiderPage::ChunkText("caf\xe9"), QString::fromUtf8("caf\xc3\xa9"));
}

// Two results must be kept apart. nullopt means no opening tag was found. An empty string means
// the tag was found but no closing tag follows it. Tags match in any case, and the first pair
// wins.
TEST(SpiderPageText, TitleIsTakenBetweenTheTags)
{
    const struct
    {
        const char *name;
        QString page;
        std::optional<QString> expected;
    } rows[] = {
        {"no title tag", "<html><head>", std::nullopt},
        {"whole title keeps its case", "<Title>My Site</TITLE>", QString("My Site")},
        {"end tag still missing", "<TITLE>My Si", QString()},
        {"end tag before the tag", "</title><title>x", QString()},
        {"first pair wins", "<title>a</title><title>b</title>", QString("a")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SpiderPage::Title(row.page), row.expected);
    }
}

// The name attribute matches in any case, but only inside double quotes. The content is read
// quoted, or unquoted up to '>'. A partly arrived value is returned as far as it goes, and a meta
// tag without content yields an empty string, not nullopt.
TEST(SpiderPageText, MetaValueReadsTheContent)
{
    const struct
    {
        const char *name;
        QString page;
        std::optional<QString> expected;
    } rows[] = {
        {"absent", "<meta name=\"keywords\" content=\"x\">", std::nullopt},
        {"quoted", "<META name=\"Description\" content=\"Fine Shoes\">", QString("Fine Shoes")},
        {"unquoted ends at bracket", "<meta name=\"description\" content=Shoes>", QString("Shoes")},
        {"value still arriving", "<meta name=\"description\" content=\"Fine Sh", QString("Fine Sh")},
        {"no content", "<meta name=\"description\">", QString()},
        {"single-quoted name is no match", "<meta name='description' content=\"x\">", std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SpiderPage::MetaValue(row.page, "DESCRIPTION"), row.expected);
    }
}

// SplitKeywords returns at least sixteen fields. A blank after a comma is dropped, except that the
// two-character piece " b" keeps its blank. Unused fields are empty.
TEST(SpiderPageText, KeywordsSpreadOverSixteenFields)
{
    const struct
    {
        const char *name;
        QString value;
        QStringList firstKeys;
    } rows[] = {
        {"blank after comma dropped", "alpha, beta, gamma", {"alpha", "beta", "gamma", ""}},
        {"two-character remainder keeps its blank", "alpha, b", {"alpha", " b", ""}},
        {"empty value", "", {"", ""}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto keys = SpiderPage::SplitKeywords(row.value);
        for (qsizetype k = 0; k < row.firstKeys.size(); ++k)
            EXPECT_EQ(keys[static_cast<size_t>(k)], row.firstKeys[k]) << "key " << k + 1;
    }
    // Builds "1,2,...,18". Field 16 must still hold "16", so values past the sixteenth do not
    // shift the ones kept.
    QStringList many;
    for (int i = 1; i <= 18; ++i)
        many << QString::number(i);
    const auto keys = SpiderPage::SplitKeywords(many.join(u','));
    EXPECT_EQ(keys[15], "16");
}

// TakeLinks consumes the text it has scanned and leaves any unfinished tag in the string for the
// next chunk. Across all rows: href matches in any case, double quotes are stripped, single quotes
// are kept, an unquoted value ends at '>', and href="" yields an empty entry.
TEST(SpiderPageText, LinksAreFoundWhereverTheChunksSplitThePage)
{
    const QString page =
        QStringLiteral("<a HREF=\"one.html\">1</a><a href=two.html>2</a><A Href=\"/three.html\" class=x>"
                       "<a href='four.html'>4</a><a href=\"\">");
    const QStringList whole = {"one.html", "two.html", "/three.html", "'four.html'", ""};
    QString text = page;
    EXPECT_EQ(SpiderPage::TakeLinks(text), whole);

    // Splits the page at every position from 0 to its full length. The leftover from the first
    // call gets the rest appended before the second call, and together the two calls must find
    // exactly the whole-page list.
    for (qsizetype cut = 0; cut <= page.size(); ++cut) {
        SCOPED_TRACE(cut);
        QString linkText = page.left(cut);
        QStringList found = SpiderPage::TakeLinks(linkText);
        linkText += page.mid(cut);
        found += SpiderPage::TakeLinks(linkText);
        EXPECT_EQ(found, whole);
    }
}

TEST(SpiderPageText, AnUnfinishedLinkOfRunawayLengthIsNotCarried)
{
    // Once unfinished link text reaches kMaxCarry characters, it yields no link and the carried
    // text is emptied rather than kept for the next chunk.
    QString text = QStringLiteral("<a href=\"") + QString(SpiderPage::kMaxCarry, u'x');
    EXPECT_TRUE(SpiderPage::TakeLinks(text).isEmpty());
    EXPECT_TRUE(text.isEmpty());
}

// Traced rules: "../f.html" loses its leading dots and then acts as root-relative. A link is cut
// at its first blank. A bare "/" resolves to empty, and a one-character link comes back as it was.
// Case-sensitive "index." and "default." pages are cut back to their folder, and so is a trailing
// slash. The page's folder follows Filter's dot rule, and as the v1.2 row shows, a dot in the
// folder sends the link to the host root. Port and scheme are kept.
TEST(SpiderPageText, LinksResolveAgainstThePage)
{
    const struct
    {
        const char *name;
        const char *page;
        const char *link;
        const char *expected;
    } rows[] = {
        {"same folder", "http://h.example/a/b/c.html", "d.html", "http://h.example/a/b/d.html"},
        {"root-relative", "http://h.example/a/b/c.html", "/e.html", "http://h.example/e.html"},
        {"leading dots dropped", "http://h.example/a/b/c.html", "../f.html", "http://h.example/f.html"},
        {"cut at the first blank", "http://h.example/a/c.html", "d.html title", "http://h.example/a/d.html"},
        {"bare slash", "http://h.example/a/c.html", "/", ""},
        {"one character stays", "http://h.example/a/c.html", "x", "x"},
        {"absolute stays", "http://h.example/a/c.html", "http://o.example/x", "http://o.example/x"},
        {"index page cut", "http://h.example/", "/dir/index.html", "http://h.example/dir"},
        {"default page cut", "http://h.example/", "/dir/default.asp", "http://h.example/dir"},
        {"index cut counts case", "http://h.example/", "/dir/Index.html", "http://h.example/dir/Index.html"},
        {"trailing slash dropped", "http://h.example/", "/dir/", "http://h.example/dir"},
        {"one-level page path is a folder", "http://h.example/dir", "x.html", "http://h.example/dir/x.html"},
        {"page in the root", "http://h.example/page.html", "x.html", "http://h.example/x.html"},
        {"dotted folder counts as root", "http://h.example/v1.2/p.html", "x.html", "http://h.example/x.html"},
        {"port kept", "http://127.0.0.1:81/a/p.html", "x.html", "http://127.0.0.1:81/a/x.html"},
        {"https kept", "https://h.example/a/p.html", "/x.html", "https://h.example/x.html"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SpiderPage::Resolve(QString::fromLatin1(row.link), QString::fromLatin1(row.page)),
                  QString::fromLatin1(row.expected));
    }
}

TEST(SpiderPageText, OnlyPlainPagesInsideTheFilterAreFollowed)
{
    const QString filter = QStringLiteral("h.example/a");
    const struct
    {
        const char *name;
        QString link;
        bool refused;
    } rows[] = {
        {"page in the folder", "http://h.example/a/x.html", false},
        {"outside the filter", "http://h.example/b/x.html", true},
        {"filter case counts", "http://H.example/a/x.html", true},
        {"query", "http://h.example/a/x.html?p", true},
        {"equals", "http://h.example/a/x=1", true},
        {"anchor", "http://h.example/a/x.html#top", true},
        {"at sign", "http://h.example/a/me@x", true},
        {"semicolon", "http://h.example/a/x;y", true},
        {"gif", "http://h.example/a/x.GIF", true},
        {"zip", "http://h.example/a/x.zip", true},
        {"mail", "mailto:h.example/a", true},
        {"script", "JavaScript:h.example/a", true},
        {"cgi", "http://h.example/a/run.cgi", true},
        {"99 characters", "http://h.example/a/" + QString(99 - 19, u'x'), false},
        {"100 characters", "http://h.example/a/" + QString(100 - 19, u'x'), true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SpiderPage::Refused(row.link, filter), row.refused);
    }
}

// Addresses are compared as parsed parts, not as substrings. Scheme, host (any case) and effective
// port must match, so an explicit :80 counts as the default. The path must be the start folder or
// lie beneath it at a segment boundary. Dot-dot segments that climb out, even percent-encoded,
// fall outside. A start page named index.html stands for its folder, and relative text is never
// inside.
TEST(SpiderPageText, OnlyAddressesOnTheStartHostAndInItsFolderAreInside)
{
    const struct
    {
        const char *name;
        const char *start;
        const char *link;
        bool inside;
    } rows[] = {
        {"same folder", "http://h.example/a/", "http://h.example/a/x.html", true},
        {"the folder itself", "http://h.example/a/", "http://h.example/a", true},
        {"host case ignored", "http://h.example/a/", "http://H.EXAMPLE/a/x.html", true},
        {"sibling with the same start", "http://h.example/a/", "http://h.example/ab/x.html", false},
        {"filter text in another host's path", "http://h.example/a/", "http://o.example/h.example/a/x",
         false},
        {"other port", "http://h.example/a/", "http://h.example:8080/a/x.html", false},
        {"default port written out", "http://h.example/a/", "http://h.example:80/a/x.html", true},
        {"other scheme", "http://h.example/a/", "gopher://h.example/a/x", false},
        {"climbs out", "http://h.example/a/", "http://h.example/a/../b/x.html", false},
        {"climbs out encoded", "http://h.example/a/", "http://h.example/a/%2e%2e/b", false},
        {"whole host", "http://h.example/", "http://h.example/b/x.html", true},
        {"start page under its shortened address", "http://h.example/index.html", "http://h.example", true},
        {"relative text", "http://h.example/", "x", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SpiderPage::InsideStart(QString::fromLatin1(row.link), QString::fromLatin1(row.start)),
                  row.inside);
    }
}

TEST(SpiderPageText, BodyTagsEndThePageText)
{
    // Each of these body-level openings makes the page text clear. Text made only of head tags
    // must not.
    for (const char *page : {"<a", "<Font", "<body", "<br>"})
        EXPECT_TRUE(SpiderPage::ClearsPageText(QString::fromLatin1(page))) << page;
    EXPECT_FALSE(SpiderPage::ClearsPageText(QStringLiteral("<head><title>x</title><meta")));
}

// ---- The window ----

LoopbackHttpServer::Reply page(const QByteArray &body, int chunkBytes = 0)
{
    // Builds a 200 reply. With chunkBytes above zero, the body is sent in pieces of that size 2 ms
    // apart, so tags can straddle reads.
    LoopbackHttpServer::Reply reply = LoopbackHttpServer::Reply::text(200, "OK", body);
    reply.bodyChunkBytes = chunkBytes;
    reply.chunkDelayMs = chunkBytes > 0 ? 2 : 0;
    return reply;
}

class SpiderTest : public ::testing::Test
{
protected:
    // The server must be listening before any url() is built, or the test stops. The working
    // directory moves into the folder copy before the program starts. Boxes from startup are
    // cleared so each test sees only its own.
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        QDir::setCurrent(folder.Path());
        program = StartTestProgram();
        Dialogs::ClearShown();
    }
    // The program is destroyed here, before the fixture's own members, including the server and
    // the folder copy, are torn down.
    void TearDown() override { program.reset(); }

    TTallix &win() { return *program->Tallix; }
    // Each field gets "c " plus its object name, so a saved session can be matched field by field,
    // for example email as "c email". Setting a category keeps the start from being stopped by the
    // missing-category prompt.
    void fillContact()
    {
        for (QLineEdit *e : {win().Ses.email, win().Ses.name, win().Ses.LastN, win().Ses.Company,
                             win().Ses.Address1, win().Ses.City, win().Ses.State, win().Ses.Phone,
                             win().Ses.Fax, win().Ses.Zip, win().Ses.Country})
            e->setText(QStringLiteral("c ") + e->objectName());
        win().Ses.catagory->setEditText(QStringLiteral("Travel"));
    }
    // Starts a crawl the way a user does: type the address, then press the button.
    void get(const QString &path)
    {
        win().SiteUrl->setText(server.url(path));
        win().MapButton->click();
    }
    // Pumps events at most 20 ms at a time until the condition holds or the deadline passes. The
    // final call decides the result, so a condition that turns true right at expiry still counts.
    bool waitFor(const std::function<bool()> &done, int ms = 60000)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return done();
    }
    bool waitDone()
    {
        return waitFor([this] { return win().MapStat->toPlainText().startsWith("All Done..."); });
    }
    // Reads data/session/<name>.vqr from the folder copy into a key-to-value map.
    QHash<QString, QString> session(const QString &sessionName)
    {
        return SessionFiles::ReadSession(folder.File("data/session/" + sessionName + ".vqr"), sessionName);
    }
    // Every text the one-line status memo shows from now on.
    const QStringList &statusLines()
    {
        // The memo is the connection's context object, so the recording stops when the window
        // goes. Calling this twice would record every text twice.
        QObject::connect(win().MapStat, &QPlainTextEdit::textChanged, win().MapStat,
                         [this] { m_statusLines << win().MapStat->toPlainText(); });
        return m_statusLines;
    }
    // Request targets in the order the server received them.
    QStringList targets()
    {
        QStringList out;
        for (const auto &request : server.requests())
            out << QString::fromLatin1(request.target);
        return out;
    }

    // Declared before program, so the server and the folder copy are built before SetUp runs.
    LoopbackHttpServer server;
    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;
    QStringList m_statusLines;
};

// Each row resets the session page, builds one faulty state and presses the button. It then
// expects exactly one box, the right tab in front, the button still enabled and no request made.
TEST_F(SpiderTest, StartIsRefusedOrConfirmedBeforeAnythingIsFetched)
{
    EXPECT_EQ(win().PageControl1->tabText(win().PageControl1->indexOf(win().TabSheet6)),
              "(Option) Deep Promote Spider");
    const struct
    {
        const char *name;
        bool address;
        bool contact;
        bool category;
        const char *caption;
        const char *text;
        // A pointer to member lets each row name the tab that should end up in front; it is read
        // through win().*row.front.
        QWidget *TTallix::*front;
    } rows[] = {
        {"no address", false, true, true, "No Url", "You have no Url to spider", &TTallix::TabSheet6},
        {"contact missing, answered No", true, false, true, "Missing Field",
         "You have not completed the Contact Info.\n Do you want to continue  ?", &TTallix::TabSheet1},
        {"category missing, answered No", true, true, false, "Missing Field",
         "You have not selected a Category.\n Do you want to continue  ?", &TTallix::TabSheet6},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        win().ClearSessionPage(false);
        if (row.contact)
            fillContact();
        if (!row.category)
            win().Ses.catagory->setEditText(QString());
        win().PageControl1->setCurrentWidget(win().TabSheet6);
        win().SiteUrl->setText(row.address ? server.url("/") : QString());
        Dialogs::ClearShown();
        win().MapButton->click();
        ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
        EXPECT_EQ(Dialogs::ShownBoxes().first().caption, row.caption);
        EXPECT_EQ(Dialogs::ShownBoxes().first().text, row.text);
        EXPECT_EQ(win().PageControl1->currentWidget(), win().*row.front);
        EXPECT_TRUE(win().MapButton->isEnabled());
        EXPECT_EQ(server.requestCount(), 0);
    }
}

TEST_F(SpiderTest, ASiteFolderBecomesOneSessionPerPage)
{
    const QByteArray port = QByteArray::number(server.port());
    // The filter's own text in another host's path must not lead off the site.
    const QByteArray farLink = "http://example.invalid/127.0.0.1:" + port + "/site/x.html";
    // Expected trace: page2.html and sub/page3.html lie inside. "../other/x.html" loses its dots
    // and lands at the host root, outside the filter. farLink is on another host, mailto and .gif
    // are refused, and the second page2.html is not fetched again.
    const QByteArray home = "<html><head><title>Home Page</title>\r\n"
                            "<meta name=\"description\" content=\"All about home\">\r\n"
                            "<META NAME=\"KEYWORDS\" CONTENT=\"alpha, beta, gamma\">\r\n"
                            "</head><body>\r\n"
                            "<a href=\"page2.html\">2</a> <a href=\"/site/sub/page3.html\">3</a>\r\n"
                            "<a href=\"../other/x.html\">out</a> <a href=\"" +
                            farLink +
                            "\">far</a>\r\n"
                            "<a href=\"mailto:me@example.invalid\">m</a> <a href=\"pic.gif\">g</a>\r\n"
                            "<a href=\"page2.html\">again</a></body></html>\r\n";
    // The home page comes in 16-byte pieces, so its meta and link tags are split across reads.
    server.setReply("/site/", page(home, 16));
    server.setReply("/site/page2.html", page("<html><head><title>Two</title></head><body>none</body>"));
    server.setReply("/site/sub/page3.html", page("<p>three</p><a href=\"../page2.html\">up</a>"));
    fillContact();
    // Unlike the fixture helper, this keeps only the memo's last line after each change.
    QStringList statusLines;
    QObject::connect(win().MapStat, &QPlainTextEdit::textChanged, win().MapStat,
                     [&] { statusLines << win().MapStat->toPlainText().section(u'\n', -1); });

    get("/site/");
    ASSERT_TRUE(waitDone());

    for (const QString &line :
         {QStringLiteral("Contacting... Please wait"), "Connected... to " + server.url("/site/"),
          QStringLiteral("Extracting Title.."), QStringLiteral("Extracting Keywords.."),
          QStringLiteral("Extracting Urls..2"), QStringLiteral("Extracting Urls..3"),
          QStringLiteral("Checking for possible duplicate Urls.. Item: 1"),
          QStringLiteral("Adding Url To Session List...")})
        EXPECT_TRUE(statusLines.contains(line)) << line.toStdString();

    // Each inside page is fetched once, in link order. page3's "../page2.html" becomes
    // root-relative and so stays outside.
    EXPECT_EQ(targets(), QStringList({"/site/", "/site/page2.html", "/site/sub/page3.html"}));
    EXPECT_EQ(server.requests().first().header("User-Agent"), "Mozilla/3.0 (compatible)");
    EXPECT_EQ(win().MapStat->toPlainText(), "All Done...3 Urls Found and added to your Sessions");
    EXPECT_EQ(ListTexts(win().SesList), QStringList({"1271", "1272", "1273"}));
    EXPECT_EQ(ListTexts(win().SiteList).size(), 3);
    // The Website field shows the filter for a start address ending in a slash: host:port/site.
    EXPECT_EQ(win().Website->text(), "127.0.0.1:" + port + "/site");
    EXPECT_TRUE(win().MapButton->isEnabled());
    EXPECT_FALSE(win().MapAbort->isEnabled());
    EXPECT_TRUE(win().Panel36->styleSheet().contains("red"));

    const struct
    {
        const char *sessionName;
        QString path;
        const char *title;
        const char *description;
        QStringList keys;
    } rows[] = {
        {"1271", "/site/", "Home Page", "All about home", {"alpha", "beta", "gamma", ""}},
        {"1272", "/site/page2.html", "Two", "", {""}},
        {"1273", "/site/sub/page3.html", "", "", {""}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.sessionName);
        const auto values = session(QString::fromLatin1(row.sessionName));
        EXPECT_EQ(values.value("url"), server.url(row.path));
        EXPECT_EQ(values.value("title"), row.title);
        EXPECT_EQ(values.value("description"), row.description);
        for (qsizetype k = 0; k < row.keys.size(); ++k)
            EXPECT_EQ(values.value("key" + QString::number(k + 1)), row.keys[k]);
        EXPECT_EQ(values.value("email"), "c email");
        EXPECT_EQ(values.value("catagory"), "Travel");
    }
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

// Redirects are not followed, and 4xx or 5xx answers and dropped connections are skipped. A 200
// page, or a 204 with an empty body, becomes a session. SiteList holds the start page plus the six
// links, which is 7.
TEST_F(SpiderTest, OnlyPagesAnsweredWithSuccessBecomeSessions)
{
    struct Row
    {
        const char *path;
        LoopbackHttpServer::Reply reply;
        const char *logged; // nullptr: saved
    };
    LoopbackHttpServer::Reply cut = LoopbackHttpServer::Reply::text(200, "OK", "<title>Never</title>");
    // The connection closes before any byte is sent, so there is no status line to quote. That is
    // why this row checks only the "Skipped (" opening.
    cut.closeAfterBytes = 0;
    LoopbackHttpServer::Reply redirect = LoopbackHttpServer::Reply::text(302, "Found", "");
    redirect.headers.append(qMakePair(QByteArray("Location"), QByteArray("/site/ok.html")));
    const Row rows[] = {
        {"/site/gone.html", LoopbackHttpServer::Reply::text(404, "Not Found", "<title>Not Here</title>"),
         "Skipped (404 Not Found): "},
        {"/site/moved.html", redirect, "Skipped (302 Found): "},
        {"/site/broken.html", LoopbackHttpServer::Reply::text(500, "Server Error", "<title>Oops</title>"),
         "Skipped (500 Server Error): "},
        {"/site/cut.html", cut, "Skipped ("},
        {"/site/ok.html", page("<title>Fine</title>"), nullptr},
        {"/site/empty.html", LoopbackHttpServer::Reply::text(204, "No Content", ""), nullptr},
    };
    QByteArray links;
    for (const Row &row : rows) {
        server.setReply(row.path, row.reply);
        // mid(6) strips "/site/", leaving a relative link such as "gone.html".
        links += "<a href=" + QByteArray(row.path).mid(6) + ">";
    }
    server.setReply("/site/", page(links));
    // Connected before the crawl starts, so every status text is captured.
    const QStringList &lines = statusLines();
    fillContact();

    get("/site/");
    ASSERT_TRUE(waitDone());

    EXPECT_EQ(ListTexts(win().SesList), QStringList({"1271", "1272", "1273"}));
    EXPECT_EQ(ListTexts(win().SiteList).size(), 7);
    // 3 sessions are made (start, ok, empty) and 4 pages are skipped (404, 302, 500, cut).
    EXPECT_EQ(win().MapStat->toPlainText(),
              "All Done...3 Urls Found and added to your Sessions, 4 Urls Skipped")
        << "the closing line counts the sessions made and the pages skipped";
    EXPECT_EQ(session("1271").value("url"), server.url("/site/"));
    EXPECT_EQ(session("1272").value("url"), server.url("/site/ok.html"));
    EXPECT_EQ(session("1272").value("title"), "Fine");
    EXPECT_EQ(session("1273").value("url"), server.url("/site/empty.html"));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        const QString url = server.url(QString::fromLatin1(row.path));
        // Looks for a skip line ending in this page's address; a saved row must have none.
        const auto logged = std::find_if(lines.cbegin(), lines.cend(), [&](const QString &line) {
            return line.startsWith(QStringLiteral("Skipped (")) && line.endsWith(url);
        });
        EXPECT_EQ(logged != lines.cend(), row.logged != nullptr);
        if (row.logged && logged != lines.cend()) {
            EXPECT_TRUE(logged->startsWith(QString::fromLatin1(row.logged))) << logged->toStdString();
        }
    }
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST_F(SpiderTest, AHangingPageTimesOutAndTheSpiderGoesOn)
{
    server.setReply("/site/", page("<a href=hang.html><a href=after.html>"));
    server.setReply("/site/hang.html", LoopbackHttpServer::Reply::hanging());
    server.setReply("/site/after.html", page("<title>After</title>"));
    EXPECT_EQ(win().SpiderTimer->interval(), 30000);
    // The page timer's tick comes once the hanging page has been asked for, not 30 s later; no other
    // page waits that long.
    QObject::connect(&server, &LoopbackHttpServer::requestReceived, &win(), [this](int index) {
        // invokeMethod by name emits the timer's timeout signal. Being queued, it runs from the
        // event loop after this request handler returns.
        if (server.requests().at(index).target == "/site/hang.html")
            QMetaObject::invokeMethod(win().SpiderTimer, "timeout", Qt::QueuedConnection);
    });
    const QStringList &lines = statusLines();
    fillContact();

    get("/site/");
    ASSERT_TRUE(waitDone());

    EXPECT_EQ(targets(), QStringList({"/site/", "/site/hang.html", "/site/after.html"}));
    EXPECT_EQ(ListTexts(win().SesList), QStringList({"1271", "1272"}));
    EXPECT_EQ(session("1272").value("url"), server.url("/site/after.html"));
    EXPECT_TRUE(lines.contains("Timed out after 30 s, skipped: " + server.url("/site/hang.html")));
    // Once the crawl ends, the page timer must no longer be running.
    EXPECT_FALSE(win().SpiderTimer->isActive());
}

TEST_F(SpiderTest, AFailedSaveEndsTheChainAndAbortReadiesGetAgain)
{
    server.setReply("/site/", page("<a href=a.html>"));
    // A folder where the session file belongs makes its write fail.
    ASSERT_TRUE(QDir().mkpath(folder.File("data/session/1271.vqr")));
    fillContact();

    get("/site/");
    ASSERT_TRUE(waitFor([] { return !Dialogs::ShownBoxes().isEmpty(); }));
    EXPECT_EQ(Dialogs::ShownBoxes().first().icon, Dialogs::Icon::Error);
    // After the failed save, no linked page is fetched and MapButton stays disabled until Abort is
    // pressed.
    EXPECT_EQ(targets(), QStringList({"/site/"}));
    EXPECT_FALSE(win().MapButton->isEnabled());

    win().MapAbort->click();
    EXPECT_TRUE(win().MapButton->isEnabled());
    EXPECT_FALSE(win().MapAbort->isEnabled());
    // Abort also empties SiteToCr, so the next run starts with an empty queue.
    EXPECT_EQ(win().SiteToCr->count(), 0);

    // With the directory gone, the same start saves 1271 normally.
    ASSERT_TRUE(QDir().rmdir(folder.File("data/session/1271.vqr")));
    get("/site/");
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(session("1271").value("url"), server.url("/site/"));
}

TEST_F(SpiderTest, AbortKeepsThePageUnderWayAndFetchesNoMore)
{
    server.setReply("/site/", page("<a href=a.html><a href=b.html><a href=c.html>"));
    server.setReply("/site/a.html", page("<title>A</title>"));
    server.setReply("/site/b.html", LoopbackHttpServer::Reply::hanging());
    fillContact();

    get("/site/");
    // Three requests mean b.html is in flight. a.html has been answered by then, and c.html has
    // not yet been asked for.
    ASSERT_TRUE(server.waitForRequests(3));
    win().MapAbort->click();
    ASSERT_TRUE(waitDone());

    EXPECT_EQ(targets(), QStringList({"/site/", "/site/a.html", "/site/b.html"}));
    // The cancelled page is not a session.
    EXPECT_EQ(ListTexts(win().SesList), QStringList({"1271", "1272"}));
    EXPECT_TRUE(win().MapButton->isEnabled());
    EXPECT_TRUE(win().Panel36->styleSheet().contains("red"));
}

// Abort followed at once by a new start: the cancelled b.html ends without a session, and /next/
// is saved under the next number, 1272.
TEST_F(SpiderTest, ANewStartRightAfterAbortEndsTheCancelledPageFirst)
{
    server.setReply("/site/", page("<a href=b.html>"));
    server.setReply("/site/b.html", LoopbackHttpServer::Reply::hanging());
    server.setReply("/next/", page("<title>Next</title>"));
    fillContact();

    get("/site/");
    ASSERT_TRUE(server.waitForRequests(2));
    win().MapAbort->click();
    get("/next/");
    ASSERT_TRUE(waitDone());

    EXPECT_EQ(targets(), QStringList({"/site/", "/site/b.html", "/next/"}));
    EXPECT_EQ(ListTexts(win().SesList), QStringList({"1271", "1272"}));
    EXPECT_EQ(session("1272").value("url"), server.url("/next/"));
    EXPECT_EQ(session("1272").value("title"), "Next");
}

} // namespace
