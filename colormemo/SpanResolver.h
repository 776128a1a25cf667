#pragma once

#include "colormemo/KeyDescr.h"

#include <vector>

// Decides per character which span shows: the highest priority, and among equal priorities
// the span appended later. Characters with equal winning colour, priority and keyword flag
// are merged into runs, left to right; characters no span covers belong to no run.
// The winner buffer is kept and only grows.
class TSpanResolver
{
public:
    void Resolve(const TKeyDescrList &spans, std::vector<TKeyDescr> &runs);

private:
    std::vector<int> m_winner; // span index per character of the covered range, -1 uncovered
};
