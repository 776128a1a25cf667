/*
 * Turns a colour rule's text lists into the tables its matcher reads, and reads colour texts into
 * QColor values. The list setters and Assign recompile at once through Compile. Compile builds the
 * pair table from the begin/end list, replaces it with line-end entries for the begin-to-line-end
 * kind, and fills the keyword table only for the keyword kind. Property setters only raise the
 * needs-compile flag, so a caller that changes kind, case or default colour must call Compile
 * before the tables reflect it. Each entry's colour comes from entryColor: the default colour for
 * blank text, otherwise ColorByName.
 */
#include "colormemo/ColorRule.h"

#include "platform/Ansi.h"

#include <array>

namespace {

struct NamedColour
{
    const char *name;
    int r, g, b;
};

constexpr std::array<NamedColour, 16> kNamedColours = {{
    {"BLACK", 0, 0, 0},
    {"MAROON", 128, 0, 0},
    {"GREEN", 0, 128, 0},
    {"OLIVE", 128, 128, 0},
    {"NAVY", 0, 0, 128},
    {"PURPLE", 128, 0, 128},
    {"TEAL", 0, 128, 128},
    {"GRAY", 128, 128, 128},
    {"SILVER", 192, 192, 192},
    {"RED", 255, 0, 0},
    {"LIME", 0, 255, 0},
    {"YELLOW", 255, 255, 0},
    {"BLUE", 0, 0, 255},
    {"FUCHSIA", 255, 0, 255},
    {"AQUA", 0, 255, 255},
    {"WHITE", 255, 255, 255},
}};

// Gives the value of one hexadecimal digit in either case, or -1 for any other character, which
// makes parseInteger reject the whole text.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Integer syntax of colour texts: optional sign, then "$" and hexadecimal digits or decimal
// digits, 32 bits wide (hexadecimal up to $FFFFFFFF, read as unsigned).
bool parseInteger(QStringView s, quint32 &value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    const bool hex = i < s.size() && s[i] == u'$';
    if (hex)
        ++i;
    if (i >= s.size())
        return false;
    // Accumulates in 64 bits with the cap checked after each digit. The largest value before a
    // step is 0xFFFFFFFF, and times 16 plus 15 still fits, so the sum cannot wrap before the
    // check.
    quint64 v = 0;
    for (; i < s.size(); ++i) {
        int d = hex ? hexDigit(s[i])
                    : (s[i].unicode() >= '0' && s[i].unicode() <= '9' ? s[i].unicode() - '0' : -1);
        if (d < 0)
            return false;
        v = v * (hex ? 16 : 10) + static_cast<quint64>(d);
        // Decimal allows 0x80000000 here so that "-2147483648" can pass; the check after the loop
        // rejects that magnitude when there is no minus sign.
        if (v > (hex ? 0xFFFFFFFFull : 0x80000000ull))
            return false;
    }
    if (!hex && !negative && v > 0x7FFFFFFFull)
        return false;
    // Negating in 64 bits and then truncating gives the two's-complement pattern, so "-$1" yields
    // 0xFFFFFFFF.
    value = static_cast<quint32>(negative ? (0 - v) : v);
    return true;
}

// True for the empty string and for strings made only of control characters and spaces.
bool isBlank(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > ' ')
            return false;
    return true;
}

} // namespace


QColor ColorByName(const QString &text)
{
    // Blanks are every control character and the space, as the trim of rule lines has it.
    qsizetype from = 0, to = text.size();
    while (from < to && text[from].unicode() <= ' ')
        ++from;
    while (to > from && text[to - 1].unicode() <= ' ')
        --to;
    // After trimming, longer texts are cut to ten characters, and only those take part in the name
    // and number checks.
    QString s = Ansi::AsciiUpper(QStringView(text).sliced(from, to - from)).left(10);

    for (const NamedColour &c : kNamedColours)
        if (s == QLatin1String(c.name))
            return QColor(c.r, c.g, c.b);

    // Only the first '#' is removed. For example, "#FF0000" becomes "FF0000" and then "$FF0000",
    // which is read as 0xFF0000 and gives red 255, green 0, blue 0.
    const qsizetype hash = s.indexOf(u'#');
    if (hash >= 0)
        s.remove(hash, 1);
    if (!s.contains(u'$'))
        s.prepend(u'$');
    quint32 v = 0;
    // Any text the parser rejects gives white; for example "PINK" is read as "$PINK" and fails.
    if (!parseInteger(s, v))
        return QColor(255, 255, 255);
    // Bytes above the low three are ignored, so "$1FF0000" also gives red.
    return QColor(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>(v & 0xFF));
}

TColorRule::TColorRule(TDrawRules *collection) : m_collection(collection) {}

void TColorRule::SetKeywords(const QStringList &value)
{
    m_keywords = value;
    Compile();
}

void TColorRule::SetKeyBegEndLst(const QStringList &value)
{
    m_keyBegEndLst = value;
    Compile();
}

void TColorRule::SetKeyLineEndLst(const QStringList &value)
{
    m_keyLineEndLst = value;
    Compile();
}

void TColorRule::SetKeyDrawingType(TKeyDrawingType value)
{
    // Only marks the compiled form stale; the tables stay as they are until Compile runs.
    if (value != m_keyDrawingType)
        m_needsCompile = true;
    m_keyDrawingType = value;
}

void TColorRule::SetKeyCase(bool value)
{
    if (value != m_keyCase)
        m_needsCompile = true;
    m_keyCase = value;
}

void TColorRule::SetDefKeyColor(const QColor &value)
{
    if (value != m_defKeyColor)
        m_needsCompile = true;
    m_defKeyColor = value;
}

// Self-assignment returns early. The collection, IntChar and KeySelColor are not copied, and the
// copy is compiled at once, which clears the stale flag.
void TColorRule::Assign(const TColorRule &source)
{
    if (&source == this)
        return;
    m_keyDrawingType = source.m_keyDrawingType;
    m_zOrder = source.m_zOrder;
    m_keyMaxHeight = source.m_keyMaxHeight;
    m_keyCase = source.m_keyCase;
    m_enabled = source.m_enabled;
    m_partWord = source.m_partWord;
    m_defKeyColor = source.m_defKeyColor;
    m_keyBrushColor = source.m_keyBrushColor;
    m_keywords = source.m_keywords;
    m_keyLineEndLst = source.m_keyLineEndLst;
    m_keyBegEndLst = source.m_keyBegEndLst;
    Compile();
}

bool TColorRule::Compile()
{
    compilePairs(m_keyBegEndLst);
    // The begin/end list counts toward the result whatever the rule's kind.
    bool hasLines = !m_keyBegEndLst.isEmpty();
    if (m_keyDrawingType == dtKeyShow) {
        compileKeywords(m_keywords);
        hasLines = hasLines || !m_keywords.isEmpty();
    } else {
        m_compiledKeywords.clear();
    }
    // compileLineEnds clears the pair table built above, so for this kind PairTable holds only
    // line-end entries.
    if (m_keyDrawingType == dtBeginLineEnd) {
        compileLineEnds(m_keyLineEndLst);
        hasLines = hasLines || !m_keyLineEndLst.isEmpty();
    }
    m_needsCompile = false;
    return hasLines;
}

QColor TColorRule::entryColor(const QString &colourText) const
{
    return isBlank(colourText) ? m_defKeyColor : ColorByName(colourText);
}

void TColorRule::compilePairs(const QStringList &lines)
{
    m_pairs.clear();
    for (const QString &line : lines) {
        // Lines beyond the fortieth are ignored.
        if (static_cast<int>(m_pairs.size()) == kMaxPairEntries)
            break;
        PairEntry entry;
        const qsizetype semi = line.indexOf(u';');
        // A line with no ';', or one that starts with ';', still adds an entry with an empty begin
        // key, which ends the table for matching.
        if (semi > 0) {
            entry.beginKey = line.left(semi).left(kMaxKeyLength);
            const QString rest = line.mid(semi + 1);
            const qsizetype semi2 = rest.indexOf(u';');
            // For example, "<!--;-->;teal" gives begin "<!--", end "-->" and TEAL;
            // "<textarea>;</textarea>" gives begin "<texta" and end "</text" with the default
            // colour.
            entry.endKey = (semi2 < 0 ? rest : rest.left(semi2)).left(kMaxKeyLength);
            entry.color = entryColor(semi2 < 0 ? QString() : rest.mid(semi2 + 1));
        }
        m_pairs.push_back(entry);
    }
}

void TColorRule::compileLineEnds(const QStringList &lines)
{
    m_pairs.clear();
    for (const QString &line : lines) {
        if (static_cast<int>(m_pairs.size()) == kMaxPairEntries)
            break;
        PairEntry entry;
        if (!line.isEmpty()) {
            const qsizetype semi = line.indexOf(u';');
            QString key = line;
            QString colourText;
            // ";;red" gives key ";" and colour "red". Any other line starting with ';' keeps the
            // whole line as its key, with the default colour.
            if (semi == 0) {
                if (line.size() > 1 && line[1] == u';') {
                    key = QStringLiteral(";");
                    colourText = line.mid(2);
                }
            } else if (semi > 0) {
                key = line.left(semi);
                colourText = line.mid(semi + 1);
            }
            entry.beginKey = key.left(kMaxKeyLength);
            entry.color = entryColor(colourText);
        }
        m_pairs.push_back(entry);
    }
}

void TColorRule::compileKeywords(const QStringList &lines)
{
    m_compiledKeywords.clear();
    for (const QString &line : lines) {
        // Blank lines, and lines whose key part is blank, add nothing. Keys are neither trimmed
        // nor cut to length.
        if (isBlank(line))
            continue;
        const qsizetype semi = line.indexOf(u';');
        QString key = semi < 0 ? line : line.left(semi);
        if (isBlank(key))
            continue;
        const QColor color = entryColor(semi < 0 ? QString() : line.mid(semi + 1));
        // Upper-casing happens at compile time, so a later SetKeyCase takes effect only after the
        // next Compile.
        if (!m_keyCase)
            key = Ansi::AsciiUpper(key);
        m_compiledKeywords.push_back({key, color});
    }
}
