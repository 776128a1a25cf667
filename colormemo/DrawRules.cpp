/*
 * Holds a memo's draw buffer and its ordered rule list. Event rules fill the buffer, Add and
 * Assign build the list, and Prepare compiles stale rules before each colour pass.
 */
#include "colormemo/DrawRules.h"

void TDrawEventSource::SetColorLimMax(int value)
{
    if (value == ColorLimMax())
        return;
    // Swapping with an empty vector releases the old capacity, not just the size.
    std::vector<TKeyDescr>().swap(m_buffer);
    if (value > 0)
        m_buffer.resize(static_cast<size_t>(value));
}

TDrawRules::TDrawRules(TDrawEventSource *memo) : m_memo(memo) {}

TColorRule *TDrawRules::Add()
{
    m_items.push_back(std::make_unique<TColorRule>(this));
    return m_items.back().get();
}

void TDrawRules::Clear() { m_items.clear(); }

void TDrawRules::Assign(const TDrawRules &source)
{
    if (&source == this)
        return;
    Clear();
    for (const auto &item : source.m_items)
        Add()->Assign(*item);
}

void TDrawRules::Prepare()
{
    for (const auto &item : m_items)
        if (item->NeedsCompile())
            item->Compile();
}
