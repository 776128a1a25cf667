#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QList>
#include <QStringView>

#include <deque>
#include <functional>
#include <set>
#include <utility>

// Link harvesting and the page size rule of the crawler's page side. Plain text logic: the window
// hands in its buffer, the profile's lists and the texts of its queues, and acts on the answers.
namespace LinkHarvest {

// The profile's URL filters, one entry a line; an empty entry matches nothing.
struct Filters
{
    QStringList extract; // a link is taken only when its path holds one of these (any case)
    QStringList ignore;  // a link holding one of these (exact case) is never taken
};

// Links of 100 characters or more are never taken.
inline constexpr qsizetype kMaxLinkLength = 100;

// A body chunk as text: its bytes up to the first NUL, in the Windows code page.
QString ChunkText(const QByteArray &chunk);

// True when the chunk text holds a closing form tag (any case).
bool HasFormEnd(const QString &chunkText);

// True when some ignore entry occurs in the link (exact case).
bool IsIgnored(const QString &link, const QStringList &ignore);

// Whether a found link joins the crawl queue. queuedText and crawledText are the whole texts of the
// queue and of the list of every page queued or fetched; a link found inside either is a duplicate.
// Only the first extract entry found in the link's path decides; relative links are never taken.
bool Takes(const QString &link, const Filters &filters, const QString &queuedText,
           const QString &crawledText);
// The same, reading the two texts only when an extract entry decides: they grow with the crawl,
// and most links of a page fail the extract test.
bool Takes(const QString &link, const Filters &filters, const std::function<QString()> &queuedText,
           const std::function<QString()> &crawledText);

// The same, asking known only when an extract entry decides and the link is otherwise takeable:
// known tells whether the link occurs in the texts of the queue and of the crawled list.
bool Takes(const QString &link, const Filters &filters, const std::function<bool(const QString &)> &known);

// The lines of the crawl's URL lists, kept so that "does this link occur in the lists' text" costs
// no more than a look-up: the lists grow to tens of thousands of lines on hostile pages, and joining
// and searching them for every link makes such a page quadratic.
class KnownLinks
{
public:
    KnownLinks() = default;
    // The order of its entries refers to the object itself.
    KnownLinks(const KnownLinks &) = delete;
    KnownLinks &operator=(const KnownLinks &) = delete;

    void Add(const QString &line);
    void Remove(const QString &line);
    void Clear();
    // Whether a link holding "http://" occurs in a line (every occurrence of a link in the lines'
    // text joined by line breaks lies in one line, unless the link holds a line break itself, which
    // is then looked for in each line alone).
    bool Contains(const QString &link) const;

private:
    // One "http://" of a line: the line is m_chunks[chunk] from start to end, its part from
    // "http://" on (the tail) begins at at, the part before it is the head. The line's text is kept
    // once for all its entries, in chunks that never move, so that a page of many links costs little
    // more than their text.
    struct Entry
    {
        qsizetype start;
        qsizetype at;
        qsizetype end;
        qint32 chunk;
        mutable qint32 count; // lines added and not removed; 0 for an entry no line holds any more
    };
    // Orders entries by tail, then head: a (tail, head) pair finds one entry, a tail alone the
    // entries whose tails begin with it.
    struct ByTail
    {
        using is_transparent = void;
        const KnownLinks *links;
        bool operator()(const Entry &a, const Entry &b) const;
        bool operator()(const Entry &a, std::pair<QStringView, QStringView> key) const;
        bool operator()(std::pair<QStringView, QStringView> key, const Entry &a) const;
        bool operator()(const Entry &a, QStringView tail) const;
    };
    // A head, to be compared from its last character backwards.
    struct Backwards
    {
        QStringView head;
    };
    // Orders entries by head read backwards, then tail: a (head, tail) pair finds one entry, a head
    // alone the entries whose heads end with it.
    struct ByHead
    {
        using is_transparent = void;
        const KnownLinks *links;
        bool operator()(const Entry &a, const Entry &b) const;
        bool operator()(const Entry &a, std::pair<Backwards, QStringView> key) const;
        bool operator()(std::pair<Backwards, QStringView> key, const Entry &a) const;
        bool operator()(const Entry &a, Backwards head) const;
    };
    // Entries in one order: most in one sorted run, which costs no more than the entries, the newest
    // in a tree, merged into the run now and then.
    template <typename Order> struct Index
    {
        explicit Index(Order order) : recent(order) {}
        template <typename Key> const Entry *find(const Key &key) const;
        void insert(const Entry &entry);
        void settle();
        void clear();

        std::deque<Entry> run;
        std::set<Entry, Order> recent;
    };

    QStringView tailOf(const Entry &entry) const;
    QStringView headOf(const Entry &entry) const;
    void store(QStringView line, qint32 &chunk, qsizetype &start);
    void compact();

    QList<QString> m_chunks;
    Index<ByTail> m_byTail{ByTail{this}};
    // The entries with a head again, so that a link with a head is looked for among the lines whose
    // text before an "http://" ends with it as well as among those whose text from it begins with
    // the link's rest, whichever are fewer.
    Index<ByHead> m_byHead{ByHead{this}};
    qsizetype m_dead = 0; // entries of count 0
};

// What the scan reports while it consumes the buffer.
struct ScanHooks
{
    std::function<void(qsizetype)> advance;     // progress step: 1-based offset of the next anchor, 0 if none
    std::function<void()> yield;                // let pending events run (may change the buffer)
    std::function<void(const QString &)> found; // one link, to be judged with Takes
    // When given, yield runs only after links for which this is true (a window pumps its events
    // every few milliseconds rather than once per link); otherwise after every link.
    std::function<bool()> due = nullptr;
};

// Consumes every complete "<A HREF=" link of buffer (any case), quoted or up to ">". The buffer is a
// reference to the window's own, and the hooks may change it (nested events): before each yield the
// buffer is cut to what is left to scan, and the scan goes on with whatever is left in it after the
// yield. A link whose end is not in the buffer is skipped.
// Linear in the buffer's length: no part of it is searched more than a few times, and an end mark it
// lacks is looked for once, and once more after each yield (which may have changed the buffer).
// Returns the characters its searches looked at: at most five times the buffer's length when nothing
// yields.
qsizetype Scan(QString &buffer, const ScanHooks &hooks);

} // namespace LinkHarvest
