#pragma once

#include "colormemo/DrawRules.h"

#include <memory>

// The colour rules of the program's memos, built as their windows load them.
// A memo takes them with SetColorRules, which copies item by item.

// Page-source viewer: form, input, hidden, select, option and textarea tags and the words
// "name=", "value=", "action=", "method="; its double-quote rule is kept but disabled.
std::unique_ptr<TDrawRules> SourceViewerColorRules();

// META tag creator, the built block (Memo2): comments and quoted text, META, LINK REV and
// HTML LANG tags, then the head and title tags as keywords.
std::unique_ptr<TDrawRules> MetaBlockColorRules();

// META tag creator, the document (SourceBox): the block's rules with the keyword rule second.
std::unique_ptr<TDrawRules> MetaSourceColorRules();
