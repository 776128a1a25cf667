// Feeds an arbitrary page to the crawler's own way of reading it: every qualifying form in page order,
// read with the options of the page's forms so far (one select reader that the forms are appended to),
// and every link the harvest finds, judged against the index of known links while lines join and leave
// it. The first byte sets the size of the pieces the select reader is also fed the page in, the second
// how often a queued link leaves the queue; the rest is the page.
// What is checked: the select reader gives the same options however its text arrives, its searches
// and the link harvest's look at each part of the text a few times only, and the index answers as a
// search of its lines.
#include "ffacrawler/LinkHarvest.h"
#include "platform/Ansi.h"
#include "workbench/SubmitFormParser.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool hasLineBreak(const QString &text) { return text.contains(u'\r') || text.contains(u'\n'); }

const QString kUrl = QStringLiteral("http://www.ffa.example.com/links/ffa.htm");

// A select reader fed text in pieces, with its work bound checked after each.
class Reader
{
public:
    void append(QStringView text)
    {
        m_reader.Append(text);
        m_appended += text.size();
        ++m_appends;
        // Every search goes on where the last of its kind stopped: five kinds of search, each of
        // which looks again at most at a marker's length before the end of the text so far.
        check(m_reader.Examined() <= 6 * m_appended + 32 * m_appends + 64);
    }
    void appendForm(QStringView form)
    {
        append(form);
        append(u"\r\n");
    }
    SubmitFormParser::SelectReader &reader() { return m_reader; }

private:
    SubmitFormParser::SelectReader m_reader;
    qsizetype m_appended = 0;
    qsizetype m_appends = 0;
};

void sameReading(const SubmitFormParser::SelectReader &a, const SubmitFormParser::SelectReader &b)
{
    check(a.Options() == b.Options());
    check(a.NamesSeen() == b.NamesSeen());
}

quint64 namesIn(const QStringList &options)
{
    quint64 seen = 0;
    for (const QString &option : options)
        seen |= SubmitFormParser::NamesIn(option);
    return seen;
}

void readForms(const QString &page, qsizetype pieceSize)
{
    static const SubmitFormParser parser;
    Reader crawler;
    QString appended;
    int forms = 0;
    for (const QStringView piece : SubmitFormParser::Pieces(page)) {
        if (!SubmitFormParser::Qualifies(piece))
            continue;
        const QString form = SubmitFormParser::FormLine(piece);
        crawler.appendForm(form);
        appended += form + QStringLiteral("\r\n");
        SubmitFormParser::Options options;
        options.selects = &crawler.reader();
        const SubmitFormParser::Form result = parser.Parse(form, kUrl, options);
        for (const QString &name : result.fields)
            check(!hasLineBreak(name));
        check(!hasLineBreak(result.hidden));
        check(!result.action || !hasLineBreak(*result.action));
        // The scheme counts the options of the page's forms so far.
        check(result.scheme ==
              SubmitFormParser::SchemeOfNames(crawler.reader().NamesSeen() | namesIn(result.options)));
        // Now and then the reader read at once from the whole text so far.
        ++forms;
        if ((forms & (forms - 1)) == 0) {
            SubmitFormParser::SelectReader whole;
            whole.Append(appended);
            sameReading(crawler.reader(), whole);
        }
    }
    SubmitFormParser::SelectReader whole;
    whole.Append(appended);
    sameReading(crawler.reader(), whole);

    // The page itself in pieces, asked for its names after each as the crawler asks after each form.
    Reader pieces;
    for (qsizetype at = 0; at < page.size(); at += pieceSize) {
        pieces.append(QStringView(page).sliced(at, qMin(pieceSize, page.size() - at)));
        pieces.reader().NamesSeen();
    }
    SubmitFormParser::SelectReader once;
    once.Append(page);
    sameReading(pieces.reader(), once);
}

// The lines held, as a plain list: a link is known when some line holds it.
bool heldIn(const QStringList &lines, const QString &link)
{
    for (const QString &line : lines)
        if (line.contains(link))
            return true;
    return false;
}

void harvest(const QString &page, int leaveEvery)
{
    const LinkHarvest::Filters filters{
        {QStringLiteral("links.htm"), QStringLiteral("ffa.htm"), QStringLiteral("a"), QString()},
        {QStringLiteral("?"), QStringLiteral("="), QStringLiteral("&"), QStringLiteral(".cgi"), QString()}};
    LinkHarvest::KnownLinks known;
    QStringList queued{kUrl};
    QStringList crawled;
    known.Add(kUrl);
    int found = 0;
    int taken = 0;
    QString buffer = page;
    LinkHarvest::ScanHooks hooks;
    hooks.found = [&](const QString &link) {
        // The index answers for links that hold "http://", the only ones the crawler asks about. A
        // plain search of every line is slow on a long page: all of them while the lists are short,
        // then a sample.
        if (link.contains(QStringLiteral("http://")) &&
            (queued.size() + crawled.size() < 256 || ++found % 32 == 0))
            check(known.Contains(link) == (heldIn(queued, link) || heldIn(crawled, link)));
        if (!LinkHarvest::Takes(link, filters, [&](const QString &l) { return known.Contains(l); }))
            return;
        known.Add(link);
        queued << link;
        // The oldest queued link is crawled (it leaves the queue and joins the crawled list), or,
        // every other time, dropped altogether, as a list the user empties.
        if (++taken % leaveEvery == 0) {
            const QString line = queued.takeFirst();
            known.Remove(line);
            if ((taken / leaveEvery) % 2 == 0) {
                crawled << line;
                known.Add(line);
            }
        }
    };
    // Anchors are searched for twice (once for the step to the next), end marks once, and a kind of
    // end mark that the rest of the page lacks once, to its end.
    check(LinkHarvest::Scan(buffer, hooks) <= 5 * page.size());
    for (const QString &line : std::as_const(queued))
        check(known.Contains(line) || !line.contains(QStringLiteral("http://")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const qsizetype pieceSize = 1 + data[0] % 64;
    const int leaveEvery = 1 + data[1] % 8;
    const QString page = Ansi::toUnicode(
        QByteArray(reinterpret_cast<const char *>(data) + 2, static_cast<qsizetype>(size) - 2));
    readForms(page, pieceSize);
    harvest(page, leaveEvery);
    return 0;
}
