#pragma once

#include "colormemo/ColorRule.h"
#include "colormemo/KeyDescr.h"

#include <QStringView>

#include <functional>
#include <memory>
#include <span>
#include <vector>

// Supplies the spans of a dtEventDraw rule. FromPos is the scanned text; the handler fills
// records of A with offsets relative to FromPos and sets ItemsCount. A priority of 0 takes
// the rule's ZOrder.
using TDrawEvent = std::function<void(const TColorRule &Sender, QStringView FromPos, std::span<TKeyDescr> A,
                                      int &ItemsCount)>;

// What a memo offers the dtEventDraw rules of its collection: a buffer of ColorLimMax records
// and the OnDraw event.
class TDrawEventSource
{
public:
    virtual ~TDrawEventSource() = default;

    TDrawEvent OnDraw;

    int ColorLimMax() const { return static_cast<int>(m_buffer.size()); }
    // Frees the old buffer and allocates the new one (none for 0 or less).
    void SetColorLimMax(int value);
    std::span<TKeyDescr> DrawBuffer() { return m_buffer; }

private:
    std::vector<TKeyDescr> m_buffer;
};

// The ordered rules of one memo. Owns its items; not copyable (items point back to it),
// use Assign to copy item by item.
class TDrawRules
{
public:
    explicit TDrawRules(TDrawEventSource *memo = nullptr);
    TDrawRules(const TDrawRules &) = delete;
    TDrawRules &operator=(const TDrawRules &) = delete;

    TDrawEventSource *Memo() const { return m_memo; }

    TColorRule *Add();
    int Count() const { return static_cast<int>(m_items.size()); }
    TColorRule *Items(int index) const { return m_items[static_cast<size_t>(index)].get(); }
    TColorRule *operator[](int index) const { return Items(index); }
    void Clear();
    // Replaces the items by copies of the source's items.
    void Assign(const TDrawRules &source);

    // Run at the start of every colour pass: compiles each rule whose compiled form is stale.
    void Prepare();

private:
    TDrawEventSource *m_memo;
    std::vector<std::unique_ptr<TColorRule>> m_items;
};
