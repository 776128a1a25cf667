#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <vector>

class TDrawRules;

// Which kind of matching a rule does.
enum TKeyDrawingType : quint8 {
    dtKeyShow = 0,      // keywords, each with its colour
    dtEventDraw = 1,    // spans supplied by the owning memo's OnDraw event
    dtBeginEnd = 2,     // begin key through end key
    dtBeginLineEnd = 3, // begin key through the end of its line
};

// Colour text of a rule line: one of sixteen upper-case names, else a hexadecimal number
// read as red, green, blue from high to low byte ("#" dropped, "$" allowed). Anything that
// is neither gives white.
QColor ColorByName(const QString &text);

// One colour rule of a memo. Its lists are compiled into search tables by their setters and
// by Compile(); the matcher (FindKeys) reads only the compiled form.
//
// List syntaxes, one entry a line:
//   KeyBegEndLst   begin;end[;colour]   keys cut to kMaxKeyLength characters
//   KeyLineEndLst  key[;colour]         a leading ";;" makes ";" the key
//   Keywords       keyword[;colour]     any length; upper-cased unless KeyCase
// At most kMaxPairEntries pair or line-end entries are used; a missing colour gives
// DefKeyColor.
class TColorRule
{
public:
    static constexpr int kMaxPairEntries = 40;
    static constexpr int kMaxKeyLength = 6;

    struct PairEntry
    {
        QString beginKey; // empty: ends the table for matching
        QString endKey;   // empty for line-end entries
        QColor color;
    };
    struct KeywordEntry
    {
        QString key;
        QColor color;
    };

    // A rule created inside a collection belongs to it (and through it to its memo).
    explicit TColorRule(TDrawRules *collection = nullptr);
    TColorRule(const TColorRule &) = delete;
    TColorRule &operator=(const TColorRule &) = delete;

    TDrawRules *Collection() const { return m_collection; }

    quint8 ZOrder() const { return m_zOrder; }
    void SetZOrder(quint8 value) { m_zOrder = value; }
    // Kept with the rule; takes no part in matching.
    QString IntChar() const { return m_intChar; }
    void SetIntChar(const QString &value) { m_intChar = value; }
    const QStringList &Keywords() const { return m_keywords; }
    void SetKeywords(const QStringList &value);
    const QStringList &KeyBegEndLst() const { return m_keyBegEndLst; }
    void SetKeyBegEndLst(const QStringList &value);
    const QStringList &KeyLineEndLst() const { return m_keyLineEndLst; }
    void SetKeyLineEndLst(const QStringList &value);
    // Only the first rule of a memo is asked: lines scanned above the first coloured line, plus one.
    int KeyMaxHeight() const { return m_keyMaxHeight; }
    void SetKeyMaxHeight(int value) { m_keyMaxHeight = value; }
    TKeyDrawingType KeyDrawingType() const { return m_keyDrawingType; }
    void SetKeyDrawingType(TKeyDrawingType value);
    // Takes effect at the next compile.
    bool KeyCase() const { return m_keyCase; }
    void SetKeyCase(bool value);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value) { m_enabled = value; }
    bool PartWord() const { return m_partWord; }
    void SetPartWord(bool value) { m_partWord = value; }
    QColor DefKeyColor() const { return m_defKeyColor; }
    void SetDefKeyColor(const QColor &value);
    // Kept with the rule; take no part in matching.
    QColor KeySelColor() const { return m_keySelColor; }
    void SetKeySelColor(const QColor &value) { m_keySelColor = value; }
    // An invalid colour stands for the system window colour.
    QColor KeyBrushColor() const { return m_keyBrushColor; }
    void SetKeyBrushColor(const QColor &value) { m_keyBrushColor = value; }

    // Copies the matching properties and the three lists (IntChar and KeySelColor stay).
    void Assign(const TColorRule &source);
    // Recompiles from the rule's own lists. True when the lists that its kind uses hold lines.
    bool Compile();
    // True when a property that the compiled form depends on changed since the last Compile.
    bool NeedsCompile() const { return m_needsCompile; }

    const std::vector<PairEntry> &PairTable() const { return m_pairs; }
    const std::vector<KeywordEntry> &CompiledKeywords() const { return m_compiledKeywords; }

    // Scratch space of the matcher, kept to avoid allocation per pass.
    std::vector<int> &PairScratch() { return m_pairScratch; }
    QString &UpperCaseCopy() { return m_upperCopy; }

private:
    QColor entryColor(const QString &colourText) const;
    void compilePairs(const QStringList &lines);
    void compileLineEnds(const QStringList &lines);
    void compileKeywords(const QStringList &lines);

    TDrawRules *m_collection;
    quint8 m_zOrder = 0;
    QString m_intChar;
    QStringList m_keywords;
    QStringList m_keyBegEndLst;
    QStringList m_keyLineEndLst;
    int m_keyMaxHeight = 1;
    TKeyDrawingType m_keyDrawingType = dtBeginEnd;
    bool m_keyCase = false;
    bool m_enabled = true;
    bool m_partWord = false;
    QColor m_defKeyColor = QColor(255, 0, 0);
    QColor m_keySelColor = QColor(255, 255, 0);
    QColor m_keyBrushColor;

    bool m_needsCompile = true;
    std::vector<PairEntry> m_pairs;
    std::vector<KeywordEntry> m_compiledKeywords;
    std::vector<int> m_pairScratch;
    QString m_upperCopy;
};
