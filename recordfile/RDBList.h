#pragma once

// Key lists of the record-file database.
//
// TRDBList<T>: a growable list laid out in square pages (2^k pages of 2^k entries, capacity 4^k).
// Inserting or deleting moves at most half a page plus one entry per following page (pages are rings);
// growing re-lays the entries into pages four times as large. Capacity is limited to 4^13 entries.
// TRDBStringList<T>: entries of a key and an object (held by value), sorted for binary search or
// unsorted for appending, compared with or without regard to case (rdb::CompareKeys).
// TIndexList: the item and admin lists of a database, objects are TIndex entries.
// Every failure raises ERDBListError with one of the list messages and leaves the list unchanged.
// Index arguments are not checked: callers keep 0 <= index < Count() (<= Count() for InsertAt).

#include "recordfile/RDBU.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

template <typename T> class TRDBList
{
public:
    static constexpr qint32 kMaxCapacity = 67108864; // 4^13

    TRDBList() { resetLayout(); }
    TRDBList(const TRDBList &) = delete;
    TRDBList &operator=(const TRDBList &) = delete;

    qint32 Capacity() const { return m_capacity; }
    qint32 Count() const { return m_count; }
    qint32 PageLength() const { return qint32(1) << m_shift; }
    qint32 PagesInUse() const { return m_pagesInUse; }
    int Shift() const { return m_shift; }

    T &Get(qint32 index) { return at(index >> m_shift, index & m_mask); }
    const T &Get(qint32 index) const
    {
        const qint32 page = index >> m_shift;
        return m_pages[size_t(page)][size_t((m_starts[size_t(page)] + (index & m_mask)) & m_mask)];
    }
    void Put(qint32 index, T value) { Get(index) = std::move(value); }
    void Exchange(qint32 a, qint32 b) { std::swap(Get(a), Get(b)); }

    void InsertAt(qint32 index, T value);
    void DeleteAt(qint32 index);
    void SetCapacity(qint32 n);
    void Grow() { SetCapacity(m_capacity + 1); }
    void Clear();

    // The smallest k >= 1 with 4^k > n.
    static int PowerOf4Exponent(qint64 n)
    {
        int k = 1;
        while ((qint64(1) << (2 * k)) <= n)
            ++k;
        return k;
    }

private:
    [[noreturn]] static void Error(const char *message) { throw ERDBListError(QString::fromLatin1(message)); }
    void SetPageShift(int k)
    {
        m_shift = k;
        m_mask = (qint32(1) << k) - 1;
    }
    void AddPage();
    void resetLayout()
    {
        SetPageShift(1);
        m_capacity = 4;
        m_pages.clear();
        m_pages.resize(2);
        m_starts.assign(2, 0);
        m_pagesInUse = 0;
    }
    // Entry `slot` (in list order) of page `page`, wherever the page's ring starts.
    T &at(qint32 page, qint32 slot)
    {
        return m_pages[size_t(page)][size_t((m_starts[size_t(page)] + slot) & m_mask)];
    }
    qint32 usedInPage(qint32 page) const { return std::min(PageLength(), m_count - (page << m_shift)); }

    // Each page is a ring: m_starts[p] is the physical slot of its first entry. Passing an entry on to
    // the next page is then one move and a step of the next page's start, whatever the page length.
    std::vector<std::unique_ptr<T[]>> m_pages; // the page table; the first m_pagesInUse are allocated
    std::vector<qint32> m_starts;
    qint32 m_capacity = 4;
    qint32 m_count = 0;
    qint32 m_mask = 1;
    int m_shift = 1;
    qint32 m_pagesInUse = 0;
};

template <typename T> void TRDBList<T>::AddPage()
{
    try {
        m_pages[size_t(m_pagesInUse)] = std::make_unique<T[]>(size_t(PageLength()));
    } catch (const std::bad_alloc &) {
        Error(rdb::kMsgNoMemory);
    }
    m_starts[size_t(m_pagesInUse)] = 0;
    ++m_pagesInUse;
}

template <typename T> void TRDBList<T>::InsertAt(qint32 index, T value)
{
    if (m_count == m_capacity)
        Grow();
    if ((m_count & m_mask) == 0)
        AddPage();
    const qint32 length = PageLength();
    const qint32 page = index >> m_shift;
    const qint32 last = m_pagesInUse - 1;
    // Every page after the target passes its last entry on to the next and takes the previous page's
    // last entry in front: the slot before its start is free (the last page is never full here, and a
    // full page's last entry has just moved on).
    // Each step touches one slot of a page far from the last one; fetching a few pages ahead hides most of
    // the memory latency in long lists.
    constexpr qint32 kAhead = 24;
    for (qint32 q = last; q > page; --q) {
        if (q - kAhead > page)
            __builtin_prefetch(&at(q - kAhead, length - 1), 1);
        m_starts[size_t(q)] = (m_starts[size_t(q)] - 1) & m_mask;
        at(q, 0) = std::move(at(q - 1, length - 1));
    }
    // In the target page the slot after its entries and the one before its start are the same free
    // slot; shift the shorter side towards it.
    const qint32 slot = index & m_mask;
    const qint32 end = page == last ? usedInPage(page) : length - 1;
    if (slot < end - slot) {
        for (qint32 j = 0; j < slot; ++j)
            at(page, j - 1) = std::move(at(page, j));
        m_starts[size_t(page)] = (m_starts[size_t(page)] - 1) & m_mask;
    } else {
        for (qint32 j = end; j > slot; --j)
            at(page, j) = std::move(at(page, j - 1));
    }
    at(page, slot) = std::move(value);
    ++m_count;
}

template <typename T> void TRDBList<T>::DeleteAt(qint32 index)
{
    const qint32 length = PageLength();
    const qint32 page = index >> m_shift;
    const qint32 last = m_pagesInUse - 1;
    const qint32 slot = index & m_mask;
    const qint32 used = usedInPage(page);
    // Close the gap from the shorter side; either way the free slot ends up after the page's entries.
    T *freed = nullptr;
    if (slot < used - 1 - slot) {
        for (qint32 j = slot; j > 0; --j)
            at(page, j) = std::move(at(page, j - 1));
        freed = &at(page, 0);
        m_starts[size_t(page)] = (m_starts[size_t(page)] + 1) & m_mask;
    } else {
        for (qint32 j = slot; j < used - 1; ++j)
            at(page, j) = std::move(at(page, j + 1));
        freed = &at(page, used - 1);
    }
    for (qint32 q = page + 1; q <= last; ++q) {
        if (q + 8 <= last)
            __builtin_prefetch(&at(q + 8, 0), 1);
        at(q - 1, length - 1) = std::move(at(q, 0));
        freed = &at(q, 0);
        m_starts[size_t(q)] = (m_starts[size_t(q)] + 1) & m_mask;
    }
    *freed = T(); // let go of what the vacated slot held
    --m_count;
    if (m_count == 0 || ((m_count - 1) >> m_shift) < m_pagesInUse - 1) {
        --m_pagesInUse;
        m_pages[size_t(m_pagesInUse)].reset();
        m_starts[size_t(m_pagesInUse)] = 0;
    }
}

template <typename T> void TRDBList<T>::SetCapacity(qint32 n)
{
    const int k = PowerOf4Exponent(n);
    const qint64 newCapacity = qint64(1) << (2 * k);
    if (newCapacity < m_count || newCapacity > 268402689)
        Error(rdb::kMsgListOutOfBounds);
    if (newCapacity == m_capacity)
        return;
    const qint32 newLength = qint32(1) << k;
    const qint32 newPagesInUse = m_count == 0 ? 0 : ((m_count - 1) >> k) + 1;
    std::vector<std::unique_ptr<T[]>> table;
    std::vector<qint32> starts;
    try {
        table.resize(size_t(newLength));
        starts.assign(size_t(newLength), 0);
        // Obtain every page first, so a shortage leaves the old layout untouched.
        for (qint32 q = 0; q < newPagesInUse; ++q)
            table[size_t(q)] = std::make_unique<T[]>(size_t(newLength));
    } catch (const std::bad_alloc &) {
        Error(rdb::kMsgNoMemory);
    }
    for (qint32 i = 0; i < m_count; ++i)
        table[size_t(i >> k)][size_t(i & (newLength - 1))] = std::move(Get(i));
    m_pages = std::move(table);
    m_starts = std::move(starts);
    m_pagesInUse = newPagesInUse;
    SetPageShift(k);
    m_capacity = qint32(newCapacity);
}

template <typename T> void TRDBList<T>::Clear()
{
    m_count = 0;
    resetLayout();
}

template <typename T> class TRDBStringList
{
public:
    // The key's first 12 bytes folded to lower case, zero-padded, as a big-endian 64-bit and 32-bit number:
    // comparing two of these orders keys as rdb::CompareKeys does, or ties when they share those bytes (folded).
    // Two keys of the same length of at most 12 bytes that tie are equal without regard to case.
    struct Folded
    {
        quint64 High = 0;
        quint32 Low = 0;
        friend bool operator==(const Folded &, const Folded &) = default;
        friend bool operator<(const Folded &a, const Folded &b)
        {
            return a.High != b.High ? a.High < b.High : a.Low < b.Low;
        }
    };
    static constexpr qsizetype kFoldedLength = 12;

    struct Entry
    {
        TKey Key;
        T Object{};
        // FoldedPrefix(Key), kept apart so that the low part fills the room an index entry leaves over and an
        // entry keeps the size it had with an 8-byte prefix. Most probes of a search end here, without reading
        // the key.
        quint32 PrefixLow = 0;
        quint64 PrefixHigh = 0;
        Folded Prefix() const { return Folded{PrefixHigh, PrefixLow}; }
    };

    static Folded FoldedPrefix(QByteArrayView key)
    {
        const qsizetype first = std::min<qsizetype>(key.size(), 8);
        const quint64 low = foldedWord(key.data() + first, std::clamp<qsizetype>(key.size() - 8, 0, 4));
        return Folded{foldedWord(key.data(), first), quint32(low >> 32)};
    }

    TRDBStringList() = default;
    TRDBStringList(const TRDBStringList &) = delete;
    TRDBStringList &operator=(const TRDBStringList &) = delete;

    // Adds key (cut by rdb::MakeKey) with object. Sorted: at its place, a present key raises
    // ERDBListError "Duplicate keys are not allowed". Unsorted: at the end. Returns the new index.
    qint32 Add(const TKey &key, T object = T())
    {
        const TKey k = rdb::MakeKey(key);
        qint32 index = Count();
        if (m_sorted && FindKeyPosition(k, index))
            throw ERDBListError(QString::fromLatin1(rdb::kMsgDuplicateKey));
        const Folded prefix = FoldedPrefix(k);
        m_list.InsertAt(index, Entry{k, std::move(object), prefix.Low, prefix.High});
        return index;
    }

    // Adds key (already made by rdb::MakeKey) at index, the position FindKeyPosition gave for it, sparing
    // a second search. Returns index.
    qint32 InsertAt(qint32 index, TKey key, T object = T())
    {
        const Folded prefix = FoldedPrefix(key);
        m_list.InsertAt(index, Entry{std::move(key), std::move(object), prefix.Low, prefix.High});
        return index;
    }

    void Delete(qint32 index) { m_list.DeleteAt(index); }
    void Clear() { m_list.Clear(); }

    // Binary search: true and the index of the equal key, or false and the insertion position.
    bool FindKeyPosition(QByteArrayView key, qint32 &index) const
    {
        qint32 lo = 0;
        qint32 hi = Count() - 1;
        bool found = false;
        const Folded prefix = FoldedPrefix(key);
        const bool shortKey = key.size() <= kFoldedLength;
        while (lo <= hi) {
            const qint32 mid = lo + (hi - lo) / 2;
            const Entry &entry = m_list.Get(mid);
            int c = 0;
            if (const Folded probe = entry.Prefix(); probe != prefix)
                c = probe < prefix ? -1 : 1;
            else if (m_caseSensitive || !shortKey || entry.Key.size() != key.size())
                c = rdb::CompareKeys(entry.Key, key, m_caseSensitive);
            if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
                if (c == 0) {
                    found = true;
                    lo = mid;
                }
            }
        }
        index = lo;
        return found;
    }

    // Index of key, or -1.
    qint32 IndexOf(QByteArrayView key) const
    {
        qint32 index = 0;
        return FindKeyPosition(key, index) ? index : -1;
    }

    const TKey &GetKey(qint32 index) const { return m_list.Get(index).Key; }
    T &GetObject(qint32 index) { return m_list.Get(index).Object; }
    const T &GetObject(qint32 index) const { return m_list.Get(index).Object; }
    qint32 Count() const { return m_list.Count(); }

    // Reverses an unsorted list and marks it sorted; the caller guarantees descending order.
    void ReverseAndSort()
    {
        if (m_sorted)
            return;
        for (qint32 lo = 0, hi = Count() - 1; lo < hi; ++lo, --hi)
            m_list.Exchange(lo, hi);
        m_sorted = true;
    }

    bool CaseSensitive() const { return m_caseSensitive; }
    // Becoming case-insensitive drops the later of two neighbours that differ only in case.
    void SetCaseSensitive(bool value)
    {
        if (Count() == 0) {
            m_caseSensitive = value;
            return;
        }
        if (value == m_caseSensitive)
            return;
        m_caseSensitive = value;
        if (!value) {
            for (qint32 i = Count() - 1; i >= 1; --i) {
                if (rdb::CompareKeys(GetKey(i - 1), GetKey(i), false) == 0)
                    Delete(i);
            }
        }
    }

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool value) { m_sorted = value; } // sets the flag only, never sorts

    void SetCapacity(qint32 n) { m_list.SetCapacity(n); }
    qint32 Capacity() const { return m_list.Capacity(); }
    const TRDBList<Entry> &List() const { return m_list; }

protected:
    // Up to 8 bytes, zero-padded, byte i at bits 8i, read in loads of fixed size (single moves, no call).
    static quint64 loadPadded(const char *bytes, qsizetype length)
    {
        const auto at = [bytes](qsizetype i, int size) {
            quint64 part = 0;
            std::memcpy(&part, bytes + i, size_t(size));
            return qFromLittleEndian(part) << (8 * i);
        };
        if (length >= 8)
            return at(0, 8);
        if (length >= 4) // two loads that overlap in the middle
            return at(0, 4) | at(length - 4, 4);
        if (length > 0)
            return at(0, 1) | at(length / 2, 1) | at(length - 1, 1);
        return 0;
    }

    // Up to 8 bytes, zero-padded, with A-Z folded to a-z, the first byte most significant. The eight bytes are
    // folded at once: a byte gets 0x20 added exactly when it lies from 'A' to 'Z'.
    static quint64 foldedWord(const char *bytes, qsizetype length)
    {
        quint64 word = loadPadded(bytes, length);
        constexpr quint64 kOnes = 0x0101010101010101ull;
        const quint64 low7 = word & (kOnes * 0x7F);
        const quint64 atLeastA = low7 + kOnes * (0x80 - 'A');
        const quint64 aboveZ = low7 + kOnes * (0x80 - 'Z' - 1);
        word |= (atLeastA & ~aboveZ & ~word & (kOnes * 0x80)) >> 2;
        return qbswap(word);
    }

    TRDBList<Entry> m_list;
    bool m_caseSensitive = false;
    bool m_sorted = false;
};

// The item list and the admin list of a database: keys with their index entries.
class TIndexList : public TRDBStringList<TIndex>
{
public:
    void EmptyAndClear() { Clear(); }
};
