// Feeds an arbitrary page to every reader of downloaded page text: the form recogniser, the spider's
// page rules, the crawler's link harvest and the result-page reader. The first line of the input is
// taken as the page's address, the rest as its body. Each reader must come back, and what it hands
// on must keep the shape its callers rely on.
#include "ffacrawler/LinkHarvest.h"
#include "ffacrawler/ProfileNumbers.h"
#include "ffacrawler/ResultPage.h"
#include "platform/Ansi.h"
#include "workbench/SpiderPage.h"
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

void formParser(const QString &page, const QString &url)
{
    static const SubmitFormParser parser;
    QStringList pieces = SubmitFormParser::SubmitForms(page);
    pieces.append(page);
    for (const QString &piece : pieces) {
        qsizetype lastDone = 0;
        SubmitFormParser::Options options;
        options.onTag = [&](qsizetype done, qsizetype total) {
            check(done > lastDone && done <= total);
            lastDone = done;
        };
        const SubmitFormParser::Form form = parser.Parse(piece, url, options);
        // Each value becomes one line of an engine record.
        for (const QString &name : form.fields)
            check(!hasLineBreak(name));
        check(!hasLineBreak(form.hidden));
        check(!form.action || !hasLineBreak(*form.action));
        for (const QString &option : form.options)
            check(!hasLineBreak(option));
        check(form.scheme >= -1 && form.scheme <= 2);
        SubmitFormParser::FallbackCategory(form.options);
    }
    SubmitFormParser::EngineName(url, pieces.mid(0, 8));
}

void spider(const QByteArray &body, const QString &url)
{
    const QString text = SpiderPage::ChunkText(body);
    check(!hasLineBreak(text));
    SpiderPage::Title(text);
    SpiderPage::SplitKeywords(SpiderPage::MetaValue(text, QStringLiteral("KEYWORDS")).value_or(QString()));
    SpiderPage::MetaValue(text, QStringLiteral("DESCRIPTION"));
    SpiderPage::ClearsPageText(text);
    const QString filter = SpiderPage::Filter(url);
    SpiderPage::SessionName(SpiderPage::Prefix(filter), {text.left(64)});

    // The body arrives in three chunks; the carried text stays bounded between them.
    QString linkText;
    const qsizetype third = text.size() / 3;
    for (const QString &chunk : {text.left(third), text.mid(third, third), text.mid(2 * third)}) {
        linkText += chunk;
        for (const QString &link : SpiderPage::TakeLinks(linkText)) {
            const QString resolved = SpiderPage::Resolve(link, url);
            SpiderPage::Refused(resolved, filter);
            SpiderPage::InsideStart(resolved, url);
        }
        check(linkText.size() <= SpiderPage::kMaxCarry);
    }
}

void harvest(const QByteArray &body, const QString &url)
{
    QString buffer = LinkHarvest::ChunkText(body);
    LinkHarvest::HasFormEnd(buffer);
    ProfileNumbers::SizeLimit(url);
    const LinkHarvest::Filters filters{{QStringLiteral("a"), QStringLiteral(".htm"), QString()},
                                       {QStringLiteral("cgi"), QString()}};
    QString queued = ResultPage::ListText({url});
    LinkHarvest::ScanHooks hooks;
    int steps = 0;
    hooks.advance = [&](qsizetype next) { check(next >= 0 && next <= buffer.size()); };
    hooks.found = [&](const QString &link) {
        // A quoted link ends at its quote, a bare one at ">".
        check(!link.contains(u'"') || !link.contains(u'>'));
        if (LinkHarvest::Takes(link, filters, queued, QString()))
            queued += link + QStringLiteral("\r\n");
        ++steps;
    };
    // A nested event may empty the buffer under the scan now and then.
    hooks.yield = [&] {
        if (steps % 7 == 6)
            buffer.clear();
    };
    LinkHarvest::Scan(buffer, hooks);
    check(!Ansi::AsciiUpper(buffer).contains(QStringLiteral("<A HREF=")));
}

void resultPage(const QByteArray &body)
{
    const ResultPage::Found found =
        ResultPage::Parse(ResultPage::BodyText(body), QStringLiteral("http://search.example"), {});
    for (const QString &hit : found.hits)
        check(!hit.contains(u'>'));
    for (const QString &page : found.resultPages)
        check(page.startsWith(QStringLiteral("http://search.example/search?q=")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype newline = bytes.indexOf('\n');
    QString url = Ansi::toUnicode(bytes.left(newline < 0 ? 0 : newline));
    url.remove(u'\r');
    const QByteArray body = newline < 0 ? bytes : bytes.mid(newline + 1);
    const QString page = Ansi::toUnicode(body);

    formParser(page, url);
    spider(body, url);
    harvest(body, url);
    resultPage(body);
    return 0;
}
