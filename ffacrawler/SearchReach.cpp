/*
 * Counts the searches asked and answered in one crawl and keeps the last failure text. Reset must
 * run before each crawl, since Asked and Ended only add to the counts.
 */
#include "ffacrawler/SearchReach.h"

void SearchReach::Reset()
{
    m_asked = 0;
    m_answered = 0;
    m_lastFailure.clear();
}

void SearchReach::Asked() { ++m_asked; }

void SearchReach::Ended(bool answered, const QString &failure)
{
    if (answered)
        ++m_answered;
    else
        m_lastFailure = failure;
}

QString SearchReach::Headline(const QString &host)
{
    return QStringLiteral("Search engine %1 not reached").arg(host);
}

QString SearchReach::Message(const QString &host)
{
    return Headline(host) + QStringLiteral(": check [Crawler] SearchHost in kvn.ini");
}
