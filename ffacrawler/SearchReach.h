#pragma once

#include <QString>

// Whether the searches of a crawl reached the web search engine, so that a crawl none of whose
// searches got there is not reported as done. A search reached the engine when an answer came back,
// whatever its status; a failed name lookup, a refused or broken connection or a time-out did not.
class SearchReach
{
public:
    // A new crawl: nothing asked yet.
    void Reset();
    // A search request started.
    void Asked();
    // A search request ended; failure says why it brought no answer.
    void Ended(bool answered, const QString &failure);

    // Searches were asked and not one of them reached the engine.
    bool NoneReached() const { return m_asked > 0 && m_answered == 0; }
    // Why the last search that brought no answer failed ("Connection refused").
    const QString &LastFailure() const { return m_lastFailure; }

    // The end of such a crawl in a few words, naming the host ("Search engine x not reached"), and
    // the same with what to do about it.
    static QString Headline(const QString &host);
    static QString Message(const QString &host);

private:
    int m_asked = 0;
    int m_answered = 0;
    QString m_lastFailure;
};
