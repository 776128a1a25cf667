/*
 * Builds an HTML report as a list of text lines that callers fill in order: Head, SessionHead,
 * then EngineLine or Add per event, then Footer, and finally Content or Save, which hand the lines
 * to TextLines for joining and writing. Every value placed into a generated line passes through
 * Escape, and engine results are first cut by CapResult. Timestamps come from Now, which uses an
 * injected clock when one is set and otherwise the current local time, formatted once per second
 * and cached in mutable members so the const method can reuse it.
 */
#include "workbench/ReportWriter.h"

#include "platform/TextLines.h"

#include <QLocale>
#include <QRegularExpression>

const QString ReportWriter::kMakerLine = QStringLiteral("Submission software by Ombrel");

ReportWriter::ReportWriter(QString caption) : m_caption(std::move(caption)) {}

void ReportWriter::SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

QString ReportWriter::Now() const
{
    // With an injected clock every call formats afresh; the per-second cache is used only for the
    // system time, so an injected clock's changing values are never masked.
    if (m_clock)
        return DateTimeText(m_clock());
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    // m_shownSecond starts at -1, so the first call always formats; later calls within the same
    // second return the cached text, so 200 engine lines finishing in one second format the time
    // once.
    if (second != m_shownSecond) {
        m_shownText = DateTimeText(QDateTime::fromSecsSinceEpoch(second));
        m_shownSecond = second;
    }
    return m_shownText;
}

QString ReportWriter::DateTimeText(const QDateTime &when)
{
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // A clock time, as the desktop shows it: without the zone name Qt's long format adds.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    // Removes each zone token together with the blanks before it; trimmed() then drops any blank
    // left at either end.
    timeFormat.remove(zone);
    return locale.toString(when.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(when.time(), timeFormat.trimmed());
}

void ReportWriter::Clear() { m_lines.clear(); }

void ReportWriter::Head()
{
    const QString caption = Escape(m_caption);
    m_lines << QStringLiteral("<title>") + caption + QStringLiteral("</title>")
            << QStringLiteral("<body bgcolor=\"#ffffff\">")
            << QStringLiteral("<h3><Center><font color=\"blue\">") + caption +
                   QStringLiteral("</font></center></h3>")
            << QStringLiteral("<center><b>Submission Software</b></center>");
}

void ReportWriter::SessionHead(const QString &sessionName, const QString &url)
{
    m_lines << QStringLiteral("<center><b>Submission report for <font color=\"#0000FF\">") +
                   Escape(sessionName) + QStringLiteral(": </b>") + Escape(url) +
                   QStringLiteral("</font></center>");
}

void ReportWriter::EngineLine(const QString &engineName, const QString &result)
{
    // The result is capped before escaping, so the limit applies to the raw text and the escaped
    // line may be longer: 256 '&' characters become 1280 characters.
    m_lines << QStringLiteral("<br>") + Escape(Now()) + QStringLiteral(": ") + Escape(engineName) +
                   QStringLiteral(" Status: ") + Escape(CapResult(result));
}

void ReportWriter::Add(const QString &htmlLine) { m_lines << htmlLine; }

void ReportWriter::Footer()
{
    // The caption is escaped as in Head; kMakerLine goes in as it stands.
    m_lines << QStringLiteral("<hr>Thank you for using ") + Escape(m_caption)
            << QStringLiteral("<br><b>") + kMakerLine + QStringLiteral("</b>")
            << QStringLiteral("</body></html>");
}

QByteArray ReportWriter::Content() const { return TextLines::Join(m_lines); }

void ReportWriter::Save(const QString &fileName) const { TextLines::WriteFile(fileName, Content()); }

QString ReportWriter::Escape(const QString &text)
{
    QString out;
    // The input length is only a lower bound: each of the four special characters grows the output
    // (an '&' becomes five characters), all others copy one for one.
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// left() returns the whole string when it is shorter than the limit, so short results pass
// unchanged; the cut counts UTF-16 units.
QString ReportWriter::CapResult(const QString &result) { return result.left(kMaxResultBytes); }
