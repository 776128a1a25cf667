#pragma once

class TColorMemo;

// Settings and colour rules of the program's coloured memos, for the windows that hold them.
// Each names the memo, turns hot spots on with character 0 markers (so none is ever found),
// shows both scroll bars and loads the memo's rule set.

// The page-source viewer's SourceBox: no word wrap.
void SetupSourceViewerMemo(TColorMemo &memo);
// The META tag creator's Memo2: word wrap.
void SetupMetaBlockMemo(TColorMemo &memo);
// The META tag creator's SourceBox: no word wrap, starts empty.
void SetupMetaSourceMemo(TColorMemo &memo);
