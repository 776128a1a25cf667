/*
 * Gives each coloured memo of the program its settings through one shared routine: object name,
 * hot-spot markers, scroll bars, word wrap and rule set. The three setup calls differ only in
 * name, wrap and rules, and the meta source memo is also emptied.
 */
#include "colormemo/ui/MemoPresets.h"

#include "colormemo/ui/ColorMemo.h"
#include "colormemo/ColorRuleSets.h"

namespace {

void setupCommon(TColorMemo &memo, const QString &name, bool wordWrap, const TDrawRules &rules)
{
    memo.setObjectName(name);
    THotSpot hotSpot;
    hotSpot.SetBeginChar(QChar(0));
    hotSpot.SetEndChar(QChar(0));
    hotSpot.SetActive(true);
    hotSpot.SetUnderlined(false);
    memo.SetHotSpot(hotSpot);
    memo.SetColorLimMax(0);
    memo.SetRedrawAlways(false);
    memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo.SetWordWrap(wordWrap);
    memo.SetColorRules(rules);
}

} // namespace

void SetupSourceViewerMemo(TColorMemo &memo)
{
    // SetColorRules copies the shared rule set item by item, so later edits to the memo's rules
    // leave the shared set unchanged.
    setupCommon(memo, QStringLiteral("SourceBox"), false, *SourceViewerColorRules());
}

void SetupMetaBlockMemo(TColorMemo &memo)
{
    setupCommon(memo, QStringLiteral("Memo2"), true, *MetaBlockColorRules());
}

void SetupMetaSourceMemo(TColorMemo &memo)
{
    setupCommon(memo, QStringLiteral("SourceBox"), false, *MetaSourceColorRules());
    // Clears the memo after its rules are set, so it starts empty.
    memo.Clear();
}
