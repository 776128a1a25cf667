// Coloured memo benchmark: the span matcher over generated HTML sources with the page-source
// viewer's rules, and one colour pass of the memo over a visible page of a large document.
//
//   colormemo_bench generate FILE MEGABYTES   writes a generated HTML source
//   colormemo_bench match FILE...             matcher figures, one line a file
//   colormemo_bench pass FILE...              colour-pass figures, one line a file

#include "colormemo/ui/ColorMemo.h"
#include "colormemo/ColorRuleSets.h"
#include "colormemo/FindKeys.h"
#include "colormemo/ui/MemoPresets.h"
#include "colormemo/SpanResolver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

namespace {

// Builds a synthetic HTML source of at least `bytes` bytes. The size is checked before each
// paragraph is added, so the result overshoots by up to one paragraph and its form, plus the
// closing tags. A size of zero or less gives only the header and the closing tags.
QByteArray generate(qint64 bytes)
{
    QByteArray out = "<html><head><title>Free links page</title></head><body>\r\n";
    for (int i = 0; out.size() < bytes; ++i) {
        out += "<p class=\"txt\">Paragraph " + QByteArray::number(i) +
               " with <a href=\"http://example.test/p" + QByteArray::number(i) +
               "\">a link</a> and some plain words to read.</p>\r\n";
        // Every fourth paragraph (i = 0, 4, 8, …) is followed by a form. The form mixes lower- and
        // upper-case tag and attribute names and holds a select, a textarea and an HTML comment,
        // so the viewer's rules meet all of these.
        if (i % 4 == 0) {
            out += "<FORM action=\"/cgi-bin/add" + QByteArray::number(i) +
                   ".cgi\" method=\"POST\">\r\n"
                   "  <input type=\"text\" name=\"url\" value=\"http://\" size=\"40\">\r\n"
                   "  <INPUT TYPE=\"hidden\" NAME=\"id\" VALUE=\"" +
                   QByteArray::number(i) +
                   "\">\r\n"
                   "  <select name=\"cat\"><option value=\"1\">Arts</option><OPTION "
                   "VALUE=\"2\">News</OPTION></select>\r\n"
                   "  <textarea name=\"desc\" rows=\"3\">Describe it</textarea>\r\n"
                   "  <!-- submit button --><input type=\"submit\" value=\"Add\"></form>\r\n";
        }
    }
    out += "</body></html>\r\n";
    return out;
}

// Reads the whole file as Latin-1, one character per byte, so `text.size()` equals the file's size
// in bytes. A file that cannot be opened ends the process with status 2.
QString readText(const char *path)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    return QString::fromLatin1(f.readAll());
}

void match(const char *path)
{
    const QString text = readText(path);
    auto rules = SourceViewerColorRules();
    rules->Prepare();
    TKeyDescrList spans;
    TSpanResolver resolver;
    std::vector<TKeyDescr> runs;
    double bestMatch = 1e30;
    double bestResolve = 1e30;
    // Matching and resolving are timed separately, and each keeps its best of three rounds.
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        // The span list is emptied each round, so the span count printed is that of a single
        // round, not three.
        spans.Reset();
        // Only enabled rules run, each over the full text from 0 to its size, and all of them
        // append to the same span list.
        for (int i = 0; i < rules->Count(); ++i)
            if (rules->Items(i)->Enabled())
                FindKeys(*rules->Items(i), spans.Count(), text, 0, static_cast<int>(text.size()), spans);
        bestMatch = std::min(bestMatch, t.nsecsElapsed() / 1e9);
        t.restart();
        // Resolving gets the spans of this round's matching; `runs` is reused across rounds.
        resolver.Resolve(spans, runs);
        bestResolve = std::min(bestResolve, t.nsecsElapsed() / 1e9);
    }
    // One MB here is 1048576 characters. The last figure divides by matching plus resolving, so 10
    // MB matched in 0.5 s and resolved in 0.5 s prints 10 MB/s.
    const double mb = text.size() / 1048576.0;
    std::printf("%-12s %8.2f MB  spans %9d  match %8.1f ms  %11.0f spans/s  %7.1f MB/s  | +resolve %7.1f ms  "
                "%7.1f MB/s\n",
                "matcher", mb, spans.Count(), bestMatch * 1e3, spans.Count() / bestMatch, mb / bestMatch,
                bestResolve * 1e3, mb / (bestMatch + bestResolve));
}

// Time of scrolling by a page and back, per scroll, with or without colouring.
double scrollCost(TColorMemo &memo, int rounds)
{
    QScrollBar *bar = memo.verticalScrollBar();
    // Scrolling starts from the middle of the range, so a page down and back stays inside it.
    const int mid = bar->maximum() / 2;
    const int page = bar->pageStep();
    bar->setValue(mid);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i) {
        bar->setValue(mid + page);
        bar->setValue(mid);
    }
    // Each round is two scrolls; for example, 200 rounds taking 800 ms give 2 ms per scroll.
    return t.nsecsElapsed() / 1e6 / (2.0 * rounds);
}

void pass(const char *path)
{
    const QString text = readText(path);
    TColorMemo memo;
    // The memo is shown at a fixed size before it is set up and filled, so each scroll exposes a
    // real page of lines.
    memo.resize(1000, 760);
    memo.show();
    SetupSourceViewerMemo(memo);
    QElapsedTimer load;
    load.start();
    memo.SetText(text);
    const double loadMs = load.nsecsElapsed() / 1e6;
    // Queued events run here, before the timed scrolls, so they are not counted in them.
    QApplication::processEvents();

    const int rounds = 200;
    const double coloured = scrollCost(memo, rounds);
    QElapsedTimer t;
    // The same-page figure calls RedrawColors(false) repeatedly at a third of the range, with no
    // scrolling in between.
    memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum() / 3);
    t.start();
    for (int i = 0; i < rounds; ++i)
        memo.RedrawColors(false);
    const double samePage = t.nsecsElapsed() / 1e6 / rounds;

    // Empty draw rules and a default hot spot remove the colouring. The same scrolls then give the
    // uncoloured baseline. The pass cost is the difference, clamped at zero when noise makes the
    // plain run slower.
    memo.SetColorRules(TDrawRules());
    THotSpot off;
    memo.SetHotSpot(off);
    const double plain = scrollCost(memo, rounds);
    std::printf("%-12s %8.2f MB  lines %8d  scroll+pass %7.3f ms  scroll alone %7.3f ms  => pass %7.3f ms"
                "  | repeat pass, same page %7.3f ms  (load %.0f ms)\n",
                "memo pass", text.size() / 1048576.0, memo.blockCount(), coloured, plain,
                std::max(0.0, coloured - plain), samePage, loadMs);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s generate FILE MB | match FILE... | pass FILE...\n", argv[0]);
        return 2;
    }
    const QByteArray mode = argv[1];
    if (mode == "generate") {
        if (argc < 4)
            return 2;
        QFile f(QString::fromLocal8Bit(argv[2]));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        // The size is given in MB and may be fractional: 0.5 becomes 524288 bytes.
        f.write(generate(static_cast<qint64>(std::atof(argv[3]) * 1048576.0)));
        return 0;
    }
    if (mode == "match") {
        for (int i = 2; i < argc; ++i)
            match(argv[i]);
        return 0;
    }
    if (mode == "pass") {
        // The offscreen platform is used unless the caller chose one, so the widget pass runs
        // without a display. Only this mode creates a QApplication.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        for (int i = 2; i < argc; ++i)
            pass(argv[i]);
        return 0;
    }
    // An unknown mode returns 2, the same status as a usage error.
    return 2;
}
