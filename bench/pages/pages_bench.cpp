// Page-reading benchmark driver: the crawler's link harvest and form parse against a reference
// reader built on the gumbo HTML parser, over the same generated pages.
//   pages_bench generate <file> <bytes>   writes a page of about that size
//   pages_bench links <file> <count>      writes a page of that many links and nothing else
//   pages_bench forms <file> <count>      writes a page of that many small forms
//   pages_bench program <file> <rounds>   harvest + form parse; prints best ms, links taken, forms read
//   pages_bench gumbo <file> <rounds>     gumbo parse + walk; prints best ms, links, forms
#include "ffacrawler/LinkHarvest.h"
#include "platform/Ansi.h"
#include "workbench/SubmitFormParser.h"

#include <QElapsedTimer>
#include <QFile>

#include <gumbo.h>

#include <cstdio>
#include <cstring>
#include <limits>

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

Counts programRead(const QByteArray &bytes)
{
    Counts counts;
    const QString url = QStringLiteral("http://www.ffa.example.com/links/ffa.htm");
    // The crawler's default extract and ignore lists.
    const LinkHarvest::Filters filters{
        {"links.shtm", "link.shtm", "links.htm", "link.htm", "ffa.htm", "ffa.shtm"},
        {">", "?", "=", "&", ">", "%", "#", "+", ".exe", ".gif", ".jpg", ".zip", ".rar", ".asp", ".cgi",
         ".pl", ".mid", "mailto:"}};
    LinkHarvest::KnownLinks known;
    known.Add(url);
    QString buffer = Ansi::toUnicode(bytes);
    LinkHarvest::ScanHooks hooks;
    hooks.found = [&](const QString &link) {
        if (LinkHarvest::Takes(link, filters, [&](const QString &l) { return known.Contains(l); })) {
            known.Add(link);
            ++counts.links;
        }
    };
    hooks.due = [] { return false; };
    hooks.yield = [] {};
    LinkHarvest::Scan(buffer, hooks);

    const SubmitFormParser parser;
    SubmitFormParser::SelectReader selects;
    for (const QString &piece : SubmitFormParser::CutPage(Ansi::toUnicode(bytes))) {
        if (!SubmitFormParser::Qualifies(piece))
            continue;
        QString form = piece;
        form.remove(u'\n');
        form.remove(u'\r');
        selects.Append(form + QStringLiteral("\r\n"));
        SubmitFormParser::Options options;
        options.selects = &selects;
        const SubmitFormParser::Form result = parser.Parse(form, url, options);
        counts.forms += result.action ? 1 : 0;
    }
    return counts;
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

template <typename Read> int measure(const char *file, int rounds, Read read)
{
    const QByteArray bytes = readFile(file);
    qint64 best = std::numeric_limits<qint64>::max();
    Counts counts;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        counts = read(bytes);
        best = qMin(best, clock.nsecsElapsed());
    }
    std::printf("%.3f %lld %lld\n", double(best) / 1e6, static_cast<long long>(counts.links),
                static_cast<long long>(counts.forms));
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
    if (argc == 4 && std::strcmp(argv[1], "program") == 0)
        return measure(argv[2], std::atoi(argv[3]), programRead);
    if (argc == 4 && std::strcmp(argv[1], "gumbo") == 0)
        return measure(argv[2], std::atoi(argv[3]), gumboRead);
    std::fprintf(stderr, "usage: pages_bench generate|links|forms|program|gumbo <file> <bytes|count|rounds>\n");
    return 2;
}
