// Page-reading benchmark driver: the crawler's link harvest and form parse against a reference
// reader built on the gumbo HTML parser, over the same generated pages.
//   pages_bench generate <file> <bytes>   writes a page of about that size
//   pages_bench links <file> <count>      writes a page of that many links and nothing else
//   pages_bench forms <file> <count>      writes a page of that many small forms
//   pages_bench headed <file> <count>     writes that many links, then as many with text before them
//   pages_bench unended <file> <count>    writes that many quoted links, each followed by a link that
//                                         is never ended
//   pages_bench openselect <file> <count> open|closed
//                                         writes a form whose category list is left open (or closed),
//                                         then that many small forms
//   pages_bench program <file> [warm]     harvest + form parse once; prints wall ms, CPU ms, peak kB
//                                         above the page, links taken, forms read; warm: the same page
//                                         read once before, untimed
//   pages_bench gumbo <file> [warm]       gumbo parse + walk once; the same figures
//   pages_bench check <file>              the program's reading again, untimed; prints a digest of
//                                         every link, piece, record and option text, links, forms
#include "bench/ProcessMemory.h"
#include "ffacrawler/LinkHarvest.h"
#include "platform/Ansi.h"
#include "workbench/SubmitFormParser.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>

#include <gumbo.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

QByteArray readFile(const char *name)
{
    QFile file(QString::fromLocal8Bit(name));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", name);
        std::exit(1);
    }
    return file.readAll();
}

// Blocks of what FFA pages hold: many links, a submission form, a long category list.
QByteArray generate(qint64 bytes)
{
    static const char *const categories[] = {"Business",   "Computers", "Education",     "Entertainment",
                                             "Government", "Personal",  "Miscellaneous", "Health",
                                             "Recreation", "Travel"};
    QByteArray page = "<html><head><title>Free links</title></head><body>\r\n";
    for (int block = 0; page.size() < bytes; ++block) {
        const QByteArray n = QByteArray::number(block);
        for (int i = 0; i < 20; ++i)
            page += "<a href=\"http://site" + n + ".example.com/l/" + QByteArray::number(i) +
                    "/links.htm\">Site " + n + " link " + QByteArray::number(i) + "</a><br>\r\n";
        page += "<a href=/cgi-bin/out.cgi?id=" + n + ">out</a> <A HREF='http://x" + n +
                ".example/ffa.htm'>x</A>\r\n";
        page += "<form method='post' action=\"/cgi-bin/add" + n +
                ".cgi\">\r\n<input type=text name=url size=40> <input name=\"title\"> <input name=email>\r\n"
                "<input type=hidden name=id value=\"" +
                n + "\">\r\n<select name=\"catagory\">\r\n";
        for (int i = 0; i < 30; ++i)
            page += "  <option value=\"" + QByteArray::number(i) + "\">" + categories[i % 10] + " " +
                    QByteArray::number(i) + "</option>\r\n";
        page += "</select>\r\n<input type=submit value=Add></form>\r\n";
    }
    return page + "</body></html>\r\n";
}

QByteArray manyLinks(int count)
{
    QByteArray page;
    for (int i = 0; i < count; ++i)
        page += "<a href=\"http://127.0.0.1:8080/l/" + QByteArray::number(i) + "/links.htm\">link</a>\r\n";
    return page;
}

QByteArray manyForms(int count)
{
    QByteArray page;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        page += "<form method=post action=add" + n + ".cgi><input name=url><input type=hidden name=n value=" + n +
                "><select name=catagory><option value=" + n + ">Topic " + n + "</select></form>\r\n";
    }
    return page;
}

// Links, then as many links with text before their "http://", each a link the lists take, whose
// part from "http://" on begins each of the first.
QByteArray headedLinks(int count)
{
    QByteArray page;
    for (int i = 0; i < count; ++i)
        page += "<a href=\"http://h.example/links.htm/" + QByteArray::number(i) + "\">x</a>\n";
    for (int i = 0; i < count; ++i)
        page += "<a href=\"z" + QByteArray::number(i) + " http://h.example/links.htm\">x</a>\n";
    return page;
}

// Quoted links, each followed by an unquoted one whose ">" never comes: the page holds no ">" at all.
// The default lists take none of the links, so that the window's time is the page's reading, not
// its queue's growth (which the page of links alone shows).
QByteArray unendedLinks(int count)
{
    QByteArray page;
    for (int i = 0; i < count; ++i)
        page += "<a href=\"http://u.example/l/" + QByteArray::number(i) + "/page.htm\" <a href=x\r\n";
    return page;
}

// A select that is never closed reaches over every later form of the page.
QByteArray openSelect(int count, bool closed)
{
    QByteArray page = "<form method=post action=add.cgi><input name=url><select name=catagory>"
                      "<option value=1>Topic 1";
    page += closed ? "</select></form>\r\n" : "</form>\r\n";
    for (int i = 0; i < count; ++i)
        page += "<form method=post action=add" + QByteArray::number(i) +
                ".cgi><input name=url><input name=email></form>\r\n";
    return page;
}

bool writeFile(const char *name, const QByteArray &bytes)
{
    QFile out(QString::fromLocal8Bit(name));
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

struct Counts
{
    qint64 links = 0;
    qint64 forms = 0;
};

// What the timed runs keep of the program's reading: counts alone.
struct CountSink
{
    Counts counts;
    void link(const QString &, bool taken) { counts.links += taken ? 1 : 0; }
    void piece(QStringView, bool) {}
    void form(const SubmitFormParser::Form &result) { counts.forms += result.action ? 1 : 0; }
    void selects(const SubmitFormParser::SelectReader &) {}
};

// What the check run keeps: a digest of every link found and whether it was taken, every piece and
// whether it qualified, every record read and the option texts at the end, in reading order.
class DigestSink
{
public:
    Counts counts;
    void link(const QString &link, bool taken)
    {
        counts.links += taken ? 1 : 0;
        add(taken ? "taken" : "found");
        add(link);
    }
    void piece(QStringView piece, bool qualifies)
    {
        add(qualifies ? "form" : "piece");
        add(piece);
    }
    void form(const SubmitFormParser::Form &result)
    {
        counts.forms += result.action ? 1 : 0;
        add(result.action ? "action" : "no action");
        add(result.action.value_or(QString()));
        add(result.post ? "post" : "get");
        for (auto it = result.fields.cbegin(); it != result.fields.cend(); ++it) {
            add(QString::number(it.key()));
            add(it.value());
        }
        add(result.hidden);
        add(QString::number(result.options.size()));
        for (const QString &option : result.options)
            add(option);
        add(QString::number(result.scheme));
        add(result.fallback);
    }
    void selects(const SubmitFormParser::SelectReader &reader)
    {
        add(QString::number(reader.NamesSeen()));
        const QStringList options = reader.Options();
        add(QString::number(options.size()));
        for (const QString &option : options)
            add(option);
    }
    QByteArray result() const { return m_hash.result().toHex(); }

private:
    void add(QStringView text)
    {
        m_hash.addData(QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
        m_hash.addData(QByteArrayView("\0\0", 2));
    }
    void add(const char *text) { add(QString::fromLatin1(text)); }

    QCryptographicHash m_hash{QCryptographicHash::Sha1};
};

template <typename Sink> Counts programRead(const QByteArray &bytes, Sink &sink)
{
    const QString url = QStringLiteral("http://www.ffa.example.com/links/ffa.htm");
    // The crawler's default extract and ignore lists.
    const LinkHarvest::Filters filters{
        {"links.shtm", "link.shtm", "links.htm", "link.htm", "ffa.htm", "ffa.shtm"},
        {">", "?", "=", "&", ">", "%", "#", "+", ".exe", ".gif", ".jpg", ".zip", ".rar", ".asp", ".cgi",
         ".pl", ".mid", "mailto:"}};
    LinkHarvest::KnownLinks known;
    known.Add(url);
    // Decoded once: the harvest's buffer shares the page text, and the pieces are views of it.
    const QString text = Ansi::toUnicode(bytes);
    QString buffer = text;
    LinkHarvest::ScanHooks hooks;
    hooks.found = [&](const QString &link) {
        const bool taken =
            LinkHarvest::Takes(link, filters, [&](const QString &l) { return known.Contains(l); });
        if (taken)
            known.Add(link);
        sink.link(link, taken);
    };
    hooks.due = [] { return false; };
    hooks.yield = [] {};
    LinkHarvest::Scan(buffer, hooks);

    const SubmitFormParser parser;
    SubmitFormParser::SelectReader selects;
    for (const QStringView piece : SubmitFormParser::Pieces(text)) {
        const bool qualifies = SubmitFormParser::Qualifies(piece);
        sink.piece(piece, qualifies);
        if (!qualifies)
            continue;
        const QString form = SubmitFormParser::FormLine(piece);
        selects.AppendForm(form);
        SubmitFormParser::Options options;
        options.selects = &selects;
        sink.form(parser.Parse(form, url, options));
    }
    sink.selects(selects);
    return sink.counts;
}

Counts programCount(const QByteArray &bytes)
{
    CountSink sink;
    return programRead(bytes, sink);
}

void gumboWalk(const GumboNode *node, Counts &counts, qint64 &options)
{
    if (node->type != GUMBO_NODE_ELEMENT)
        return;
    const GumboElement &element = node->v.element;
    if (element.tag == GUMBO_TAG_A && gumbo_get_attribute(&element.attributes, "href"))
        ++counts.links;
    else if (element.tag == GUMBO_TAG_FORM && gumbo_get_attribute(&element.attributes, "action"))
        ++counts.forms;
    else if (element.tag == GUMBO_TAG_OPTION)
        ++options;
    for (unsigned i = 0; i < element.children.length; ++i)
        gumboWalk(static_cast<const GumboNode *>(element.children.data[i]), counts, options);
}

Counts gumboRead(const QByteArray &bytes)
{
    GumboOutput *output =
        gumbo_parse_with_options(&kGumboDefaultOptions, bytes.constData(), static_cast<size_t>(bytes.size()));
    Counts counts;
    qint64 options = 0;
    gumboWalk(output->root, counts, options);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return counts;
}

qint64 cpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One read in this process, the page already resident and the reader warmed up on a small page (warm:
// on the same page): wall and CPU milliseconds, the peak resident size above the size with the page
// read in (kB), the counts.
template <typename Read> int measure(const char *file, bool warm, Read read)
{
    const QByteArray bytes = readFile(file);
    // A page first, so that the code and the one-time tables both readers load count neither in the
    // time nor in the peak; the same page also leaves the memory it needs mapped in.
    read(warm ? bytes : generate(4000));
    resetPeak();
    const long baseKb = statusKb("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    const qint64 cpuStart = cpuNanoseconds();
    const Counts counts = read(bytes);
    const qint64 cpu = cpuNanoseconds() - cpuStart;
    const qint64 wall = clock.nsecsElapsed();
    const long peakKb = statusKb("VmHWM:") - baseKb;
    std::printf("%.3f %.3f %ld %lld %lld\n", double(wall) / 1e6, double(cpu) / 1e6, peakKb,
                static_cast<long long>(counts.links), static_cast<long long>(counts.forms));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "generate") == 0)
        return writeFile(argv[2], generate(QByteArray(argv[3]).toLongLong())) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "links") == 0)
        return writeFile(argv[2], manyLinks(std::atoi(argv[3]))) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "forms") == 0)
        return writeFile(argv[2], manyForms(std::atoi(argv[3]))) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "headed") == 0)
        return writeFile(argv[2], headedLinks(std::atoi(argv[3]))) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "unended") == 0)
        return writeFile(argv[2], unendedLinks(std::atoi(argv[3]))) ? 0 : 1;
    if (argc == 5 && std::strcmp(argv[1], "openselect") == 0) {
        const bool closed = std::strcmp(argv[4], "closed") == 0;
        return writeFile(argv[2], openSelect(std::atoi(argv[3]), closed)) ? 0 : 1;
    }
    const bool warm = argc == 4 && std::strcmp(argv[3], "warm") == 0;
    if ((argc == 3 || warm) && std::strcmp(argv[1], "program") == 0)
        return measure(argv[2], warm, programCount);
    if (argc == 3 && std::strcmp(argv[1], "check") == 0) {
        DigestSink sink;
        const Counts counts = programRead(readFile(argv[2]), sink);
        std::printf("%s %lld %lld\n", sink.result().constData(), static_cast<long long>(counts.links),
                    static_cast<long long>(counts.forms));
        return 0;
    }
    if ((argc == 3 || warm) && std::strcmp(argv[1], "gumbo") == 0)
        return measure(argv[2], warm, gumboRead);
    std::fprintf(stderr,
                 "usage: pages_bench generate|links|forms|headed|unended <file> <bytes|count>; pages_bench "
                 "openselect <file> <count> open|closed; pages_bench program|gumbo <file> [warm]; "
                 "pages_bench check <file>\n");
    return 2;
}
