#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// The HTML report of one submitted session: a head, a session head, lines added as the run goes
// (batch lines, one line per completed engine request in completion order) and a footer. It keeps
// lines only; the caller decides when to save and where.
//
// Every value interpolated into a line (session name, URL, engine name, result) is HTML-escaped
// here, and a result is cut to kMaxResultBytes first, because those texts come from servers and
// files. Lines added with Add are taken as they stand: their caller escapes what it interpolates.
class ReportWriter
{
public:
    explicit ReportWriter(QString caption);

    // The clock of the date and time written into lines; the local time unless set.
    void SetClock(std::function<QDateTime()> clock);
    // The clock's time in the system's short date and long time format.
    QString Now() const;
    static QString DateTimeText(const QDateTime &when);

    void Clear();
    void Head();
    void SessionHead(const QString &sessionName, const QString &url);
    void EngineLine(const QString &engineName, const QString &result);
    void Add(const QString &htmlLine);
    void Footer();

    const QStringList &Lines() const { return m_lines; }
    // The file content: 8-bit text (code page 1252), each line ended by CR LF.
    QByteArray Content() const;
    // Replaces the file whole; throws EFileError "Cannot create file %s".
    void Save(const QString &fileName) const;

    // &, <, > and " as character references.
    static QString Escape(const QString &text);
    // The first kMaxResultBytes characters (one byte each in the file's code page).
    static QString CapResult(const QString &result);

    static constexpr int kMaxResultBytes = 256;
    static const QString kMakerLine;

private:
    QString m_caption;
    QStringList m_lines;
    std::function<QDateTime()> m_clock;
    // The local time's text changes once a second; a run writes a line per engine.
    mutable qint64 m_shownSecond = -1;
    mutable QString m_shownText;
};
