#include "ffacrawler/LinkHarvest.h"

#include "platform/Ansi.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace LinkHarvest {
namespace {

const QString kAnchor = QStringLiteral("<A HREF=");

// Page text is compared with only a to z folded, never by locale rules.
QChar asciiUpper(QChar ch) { return ch >= u'a' && ch <= u'z' ? QChar(ch.unicode() - 'a' + 'A') : ch; }

const QString kHttp = QStringLiteral("http://");

// Searched in place: the scan looks for the next anchor once per link, and upper-casing a copy of
// a long page each time would make a page of many links quadratic.
qsizetype indexOfAnchor(const QString &text, qsizetype from = 0)
{
    const qsizetype length = kAnchor.size();
    for (qsizetype at = text.indexOf(u'<', from); at >= 0 && at + length <= text.size();
         at = text.indexOf(u'<', at + 1)) {
        qsizetype i = 1;
        while (i < length && asciiUpper(text[at + i]) == kAnchor[i])
            ++i;
        if (i == length)
            return at;
    }
    return -1;
}

qsizetype indexOfPathStart(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'/' || text[i] == u'?' || text[i] == u'#')
            return i;
    return -1;
}

// The AsciiUpper form of the path that HttpClientBase::SplitUrl gives for url, written to buffer
// (room for the url and one character more).
QStringView upperPathOf(QStringView url, QChar *buffer)
{
    QStringView rest = url.trimmed();
    const qsizetype scheme = rest.indexOf(u"://");
    const qsizetype firstDelimiter = indexOfPathStart(rest);
    if (scheme > 0 && (firstDelimiter < 0 || scheme < firstDelimiter))
        rest = rest.sliced(scheme + 3);
    const qsizetype authorityEnd = indexOfPathStart(rest);
    if (authorityEnd < 0)
        return QStringView();
    const QStringView path = rest.sliced(authorityEnd);
    qsizetype size = 0;
    if (path[0] != u'/')
        buffer[size++] = u'/';
    for (const QChar ch : path)
        buffer[size++] = Ansi::AsciiUpper(ch);
    return QStringView(buffer, size);
}

// Whether the AsciiUpper form of entry occurs in upper.
bool containsUpperOf(QStringView upper, QStringView entry)
{
    for (qsizetype at = 0; at + entry.size() <= upper.size(); ++at) {
        qsizetype i = 0;
        while (i < entry.size() && upper[at + i] == Ansi::AsciiUpper(entry[i]))
            ++i;
        if (i == entry.size())
            return true;
    }
    return false;
}

// Cuts the first n characters off the buffer. A buffer that shares its text with another (a caller
// that keeps the page) gets a copy of the rest alone, not of the whole text.
void dropFront(QString &buffer, qsizetype n)
{
    if (n <= 0)
        return;
    if (buffer.isDetached())
        buffer.remove(0, n);
    else
        buffer = buffer.sliced(qMin(n, buffer.size()));
}

} // namespace

QString ChunkText(const QByteArray &chunk)
{
    const qsizetype nul = chunk.indexOf('\0');
    return Ansi::toUnicode(nul < 0 ? chunk : chunk.left(nul));
}

bool HasFormEnd(const QString &chunkText)
{
    return Ansi::AsciiUpper(chunkText).contains(QStringLiteral("</FORM>"));
}

bool IsIgnored(const QString &link, const QStringList &ignore)
{
    for (const QString &entry : ignore) {
        if (!entry.isEmpty() && link.contains(entry))
            return true;
    }
    return false;
}

bool Takes(const QString &link, const Filters &filters, const QString &queuedText, const QString &crawledText)
{
    return Takes(
        link, filters, [&] { return queuedText; }, [&] { return crawledText; });
}

bool Takes(const QString &link, const Filters &filters, const std::function<QString()> &queuedText,
           const std::function<QString()> &crawledText)
{
    return Takes(link, filters, [&](const QString &candidate) {
        return queuedText().contains(candidate) || crawledText().contains(candidate);
    });
}

bool Takes(const QString &link, const Filters &filters, const std::function<bool(const QString &)> &known)
{
    // A link of kMaxLinkLength or more is never taken, whatever decides.
    if (link.size() >= kMaxLinkLength)
        return false;
    // The path as the HTTP client's SplitUrl gives it, upper-cased into a buffer of the link's
    // size: most links of a page fail the extract test, and copies for each would cost more than
    // the test.
    QChar buffer[kMaxLinkLength + 1];
    const QStringView path = upperPathOf(link, buffer);
    for (const QString &entry : filters.extract) {
        if (entry.isEmpty() || !containsUpperOf(path, entry))
            continue;
        return link.contains(kHttp) && !IsIgnored(link, filters.ignore) && path.contains(u'.') && !known(link);
    }
    return false;
}

namespace {

constexpr qsizetype kChunkChars = 32 * 1024;
constexpr std::size_t kRecentEntries = 1024;

} // namespace

QStringView KnownLinks::tailOf(const Entry &entry) const
{
    return QStringView(m_chunks[entry.chunk]).sliced(entry.at, entry.end - entry.at);
}

QStringView KnownLinks::headOf(const Entry &entry) const
{
    return QStringView(m_chunks[entry.chunk]).sliced(entry.start, entry.at - entry.start);
}

bool KnownLinks::ByTail::operator()(const Entry &a, const Entry &b) const
{
    return (*this)(a, std::make_pair(links->tailOf(b), links->headOf(b)));
}

bool KnownLinks::ByTail::operator()(const Entry &a, std::pair<QStringView, QStringView> key) const
{
    const int tails = links->tailOf(a).compare(key.first);
    return tails != 0 ? tails < 0 : links->headOf(a).compare(key.second) < 0;
}

bool KnownLinks::ByTail::operator()(std::pair<QStringView, QStringView> key, const Entry &a) const
{
    const int tails = key.first.compare(links->tailOf(a));
    return tails != 0 ? tails < 0 : key.second.compare(links->headOf(a)) < 0;
}

bool KnownLinks::ByTail::operator()(const Entry &a, QStringView tail) const
{
    return links->tailOf(a).compare(tail) < 0;
}

namespace {

// Compares two texts from their last characters on; a text that ends another comes before it.
int compareBackwards(QStringView a, QStringView b)
{
    qsizetype i = a.size();
    qsizetype j = b.size();
    while (i > 0 && j > 0) {
        --i;
        --j;
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
    }
    return (i > 0 ? 1 : 0) - (j > 0 ? 1 : 0);
}

} // namespace

bool KnownLinks::ByHead::operator()(const Entry &a, const Entry &b) const
{
    return (*this)(a, std::make_pair(Backwards{links->headOf(b)}, links->tailOf(b)));
}

bool KnownLinks::ByHead::operator()(const Entry &a, std::pair<Backwards, QStringView> key) const
{
    const int heads = compareBackwards(links->headOf(a), key.first.head);
    return heads != 0 ? heads < 0 : links->tailOf(a).compare(key.second) < 0;
}

bool KnownLinks::ByHead::operator()(std::pair<Backwards, QStringView> key, const Entry &a) const
{
    const int heads = compareBackwards(key.first.head, links->headOf(a));
    return heads != 0 ? heads < 0 : key.second.compare(links->tailOf(a)) < 0;
}

bool KnownLinks::ByHead::operator()(const Entry &a, Backwards head) const
{
    return compareBackwards(links->headOf(a), head.head) < 0;
}

template <typename Order>
template <typename Key>
const KnownLinks::Entry *KnownLinks::Index<Order>::find(const Key &key) const
{
    const Order order = recent.key_comp();
    if (const auto it = std::lower_bound(run.begin(), run.end(), key, order);
        it != run.end() && !order(key, *it))
        return &*it;
    const auto it = recent.find(key);
    return it == recent.end() ? nullptr : &*it;
}

template <typename Order> void KnownLinks::Index<Order>::insert(const Entry &entry)
{
    recent.insert(entry);
    if (recent.size() >= kRecentEntries)
        settle();
}

// Merges the tree into the run from the back: each of the tree's entries finds its place by a
// binary search, and the run's entries after it move once as a block.
template <typename Order> void KnownLinks::Index<Order>::settle()
{
    const Order order = recent.key_comp();
    auto kept = qsizetype(run.size());
    run.resize(run.size() + recent.size());
    auto out = run.end();
    for (auto entry = recent.rbegin(); entry != recent.rend(); ++entry) {
        const auto place = std::upper_bound(run.begin(), run.begin() + kept, *entry, order);
        out = std::move_backward(place, run.begin() + kept, out);
        *--out = *entry;
        kept = place - run.begin();
    }
    recent.clear();
}

template <typename Order> void KnownLinks::Index<Order>::clear()
{
    run.clear();
    recent.clear();
}

void KnownLinks::store(QStringView line, qint32 &chunk, qsizetype &start)
{
    if (m_chunks.isEmpty() || m_chunks.last().capacity() - m_chunks.last().size() < line.size()) {
        m_chunks.append(QString());
        m_chunks.last().reserve(qMax(kChunkChars, line.size()));
    }
    QString &last = m_chunks.last();
    chunk = qint32(m_chunks.size() - 1);
    start = last.size();
    last += line;
}

void KnownLinks::Add(const QString &line)
{
    qint32 chunk = -1;
    qsizetype start = 0;
    for (qsizetype at = line.indexOf(kHttp); at >= 0; at = line.indexOf(kHttp, at + 1)) {
        const QStringView tail = QStringView(line).sliced(at);
        const QStringView head = QStringView(line).first(at);
        if (const Entry *entry = m_byTail.find(std::make_pair(tail, head))) {
            if (entry->count++ == 0)
                --m_dead;
            if (!head.isEmpty())
                ++m_byHead.find(std::make_pair(Backwards{head}, tail))->count;
            continue;
        }
        if (chunk < 0)
            store(line, chunk, start);
        const Entry entry{start, start + at, start + line.size(), chunk, 1};
        m_byTail.insert(entry);
        if (!head.isEmpty())
            m_byHead.insert(entry);
    }
}

void KnownLinks::Remove(const QString &line)
{
    for (qsizetype at = line.indexOf(kHttp); at >= 0; at = line.indexOf(kHttp, at + 1)) {
        const QStringView tail = QStringView(line).sliced(at);
        const QStringView head = QStringView(line).first(at);
        const Entry *entry = m_byTail.find(std::make_pair(tail, head));
        if (!entry || entry->count == 0)
            continue;
        if (--entry->count == 0)
            ++m_dead;
        if (!head.isEmpty())
            --m_byHead.find(std::make_pair(Backwards{head}, tail))->count;
    }
    const qsizetype live = qsizetype(m_byTail.run.size() + m_byTail.recent.size()) - m_dead;
    if (m_dead > 1024 && m_dead > live)
        compact();
}

void KnownLinks::Clear()
{
    m_chunks.clear();
    m_byTail.clear();
    m_byHead.clear();
    m_dead = 0;
}

// Keeps the lines that still have entries, each once, and drops the rest.
void KnownLinks::compact()
{
    m_byTail.settle();
    const QList<QString> chunks = std::exchange(m_chunks, {});
    std::deque<Entry> entries;
    QHash<std::pair<qint32, qsizetype>, std::pair<qint32, qsizetype>> moved;
    for (const Entry &entry : m_byTail.run) {
        if (entry.count == 0)
            continue;
        const auto key = std::make_pair(entry.chunk, entry.start);
        auto to = moved.find(key);
        if (to == moved.end()) {
            qint32 chunk = -1;
            qsizetype start = 0;
            store(QStringView(chunks[entry.chunk]).sliced(entry.start, entry.end - entry.start), chunk,
                  start);
            to = moved.insert(key, {chunk, start});
        }
        const qsizetype shift = to->second - entry.start;
        entries.push_back({entry.start + shift, entry.at + shift, entry.end + shift, to->first, entry.count});
    }
    m_byTail.run = std::move(entries);
    m_byHead.clear();
    for (const Entry &entry : m_byTail.run)
        if (entry.at > entry.start)
            m_byHead.run.push_back(entry);
    std::sort(m_byHead.run.begin(), m_byHead.run.end(), m_byHead.recent.key_comp());
    m_dead = 0;
}

namespace {

// The entries of an index from the first not before key on, while inRange holds: the sorted run's,
// then the tree's. Each call gives the next, or nullptr.
template <typename Index, typename Key, typename InRange>
auto walk(const Index &index, Key key, InRange inRange)
{
    auto run = std::lower_bound(index.run.begin(), index.run.end(), key, index.recent.key_comp());
    auto recent = index.recent.lower_bound(key);
    return [&index, run, recent, inRange]() mutable -> decltype(&*run) {
        if (run != index.run.end() && inRange(*run))
            return &*run++;
        run = index.run.end();
        if (recent != index.recent.end() && inRange(*recent))
            return &*recent++;
        recent = index.recent.end();
        return nullptr;
    };
}

} // namespace

bool KnownLinks::Contains(const QString &link) const
{
    const qsizetype at = link.indexOf(kHttp);
    if (at < 0)
        return false;
    // The link lies in a line when the line holds its part from "http://" on at one of its own
    // "http://", preceded by the link's part before it.
    const QStringView tail = QStringView(link).sliced(at);
    const QStringView head = QStringView(link).first(at);
    const auto holds = [&](const Entry &entry) {
        return entry.count > 0 && tailOf(entry).startsWith(tail) && headOf(entry).endsWith(head);
    };
    auto byTail = walk(m_byTail, tail, [&](const Entry &entry) { return tailOf(entry).startsWith(tail); });
    if (head.isEmpty()) {
        while (const Entry *entry = byTail())
            if (entry->count > 0)
                return true;
        return false;
    }
    // A holding line is among the entries whose tails begin with the link's tail and among those
    // whose heads end with its head: the two are walked in turns, and the walk that ends first has
    // seen every candidate. Many lines that share a link's tail, or its head, cost no more than the
    // fewer of the two.
    auto byHead =
        walk(m_byHead, Backwards{head}, [&](const Entry &entry) { return headOf(entry).endsWith(head); });
    for (;;) {
        const Entry *a = byTail();
        if (!a)
            return false;
        if (holds(*a))
            return true;
        const Entry *b = byHead();
        if (!b)
            return false;
        if (holds(*b))
            return true;
    }
}

qsizetype Scan(QString &buffer, const ScanHooks &hooks)
{
    // The scan moves a position through the buffer and cuts the buffer only before a yield, where
    // a nested event may look at it; cutting the front for every link would make a page of many
    // links quadratic. An end mark the buffer lacks stays lacking until a yield, however many links
    // of the other kind are found meanwhile, so an unfinished link is not searched for again.
    qsizetype examined = 0;
    const auto looked = [&](qsizetype from, qsizetype found) {
        examined += qMax<qsizetype>(0, (found < 0 ? buffer.size() : found + 1) - from);
        return found;
    };
    const auto nextAnchor = [&](qsizetype from) { return looked(from, indexOfAnchor(buffer, from)); };
    qsizetype pos = 0;
    bool quoteEnds = true;
    bool bracketEnds = true;
    for (qsizetype anchor = nextAnchor(pos); anchor >= 0; anchor = nextAnchor(pos)) {
        pos = anchor + kAnchor.size();
        if (hooks.advance) {
            const qsizetype next = nextAnchor(pos);
            hooks.advance(next < 0 ? 0 : next - pos + 1);
        }

        qsizetype end = -1;
        if (buffer.size() - pos > 2 && std::as_const(buffer)[pos] == u'"') {
            ++pos;
            end = quoteEnds ? looked(pos, buffer.indexOf(u'"', pos)) : -1;
            quoteEnds = end >= 0;
        } else {
            end = bracketEnds ? looked(pos, buffer.indexOf(u'>', pos)) : -1;
            bracketEnds = end >= 0;
        }
        if (end < 0)
            continue;
        const QString link = buffer.mid(pos, end - pos);
        // Resume at the link's last character.
        pos = qMax(end - 1, pos);

        if (hooks.yield && (!hooks.due || hooks.due())) {
            dropFront(buffer, pos);
            pos = 0;
            hooks.yield();
            // A nested event may have emptied the buffer or cut it shorter.
            pos = qMin(pos, buffer.size());
            quoteEnds = bracketEnds = true;
        }
        if (hooks.found)
            hooks.found(link);
    }
    dropFront(buffer, pos);
    return examined;
}

} // namespace LinkHarvest
