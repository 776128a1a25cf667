/*
 * A plain-text editor that colours its visible text by rules, hot spots, tabs, the caret line and
 * the selection. Each RedrawColors pass reads the visible lines, plus lines above as the first
 * rule's KeyMaxHeight asks, into one string. It collects spans, resolves them into runs and writes
 * the runs as per-line layout formats, or as keyword runs painted by OnDrawKey. Formatted lines
 * are tracked by cursor, so lines that scroll away lose their formats. Edits, scrolling, resizing,
 * mouse, key and setting changes start passes; m_loading mutes them during bulk loads, and
 * m_inPass blocks re-entry.
 */
#include "colormemo/ui/ColorMemo.h"

#include "colormemo/FindKeys.h"
#include "platform/Ansi.h"
#include "platform/ui/MemoText.h"

#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace {

// Runs won by the selection, or by tabs at 255, get no format, so the editor's own selection and
// plain tab text show.
constexpr quint8 kSelectionPriority = 254;
// Formats laid over a whole line of a megabyte make every relayout of that line crawl, so a
// line longer than this gets formats only around the part of it that shows.
constexpr int kLongLine = 4096;
// The number of characters kept formatted on each side of the shown part of a long line.
constexpr int kWindowSlack = 256;

// Turns CRLF and lone CR into LF. CRLF is replaced first so it does not become two line feeds.
QString toLineFeeds(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// Keeps the parts of the given selections that lie outside [from, to).
QList<QTextEdit::ExtraSelection> outside(const QList<QTextEdit::ExtraSelection> &list, int from, int to)
{
    QList<QTextEdit::ExtraSelection> kept;
    for (const auto &sel : list) {
        const int a = sel.cursor.selectionStart();
        const int b = sel.cursor.selectionEnd();
        if (b <= a)
            continue;
        if (b <= from || a >= to) {
            kept.append(sel);
            continue;
        }
        if (a < from) {
            QTextEdit::ExtraSelection part = sel;
            part.cursor.setPosition(a);
            part.cursor.setPosition(from, QTextCursor::KeepAnchor);
            kept.append(part);
        }
        if (b > to) {
            QTextEdit::ExtraSelection part = sel;
            part.cursor.setPosition(to);
            part.cursor.setPosition(b, QTextCursor::KeepAnchor);
            kept.append(part);
        }
    }
    return kept;
}

} // namespace

TColorMemo::TColorMemo(QWidget *parent) : QPlainTextEdit(parent), m_rules(this)
{
    // Tab moves focus by default, which WantTabs reports as false.
    setTabChangesFocus(true);
    // Mouse tracking delivers moves without a pressed button, which the hot-spot hand cursor
    // needs.
    viewport()->setMouseTracking(true);
    connect(this, &QPlainTextEdit::textChanged, this, &TColorMemo::onContentsChanged);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TColorMemo::onVScroll);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TColorMemo::onHScroll);
    // Selections made by dragging, keys or "select all" keep their own colours at once.
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] { RedrawColors(false); });
    // Caret moves recolour only in redraw-always mode, where the caret line is coloured.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (m_redrawAlways)
            RedrawColors(false);
    });
}

TColorMemo::~TColorMemo() = default;

void TColorMemo::SetColorRules(const TDrawRules &rules)
{
    m_rules.Assign(rules);
    RedrawColors(false);
}

void TColorMemo::SetRedrawAlways(bool value)
{
    m_redrawAlways = value;
    RedrawColors(false);
}

void TColorMemo::SetHotSpot(const THotSpot &value)
{
    m_hotSpot.Assign(value);
    RedrawColors(false);
}

// Finds the document offsets from the first visible layout line to the end of the last one. It
// walks blocks from the first visible one until a block starts below the viewport, skipping hidden
// blocks. It returns false when nothing shows.
bool TColorMemo::visibleRange(int &first, int &end) const
{
    first = -1;
    end = -1;
    const QPointF offset = contentOffset();
    const qreal height = viewport()->height();
    for (QTextBlock b = firstVisibleBlock(); b.isValid(); b = b.next()) {
        const QRectF r = blockBoundingGeometry(b).translated(offset);
        if (r.top() >= height)
            break;
        if (!b.isVisible())
            continue;
        const QTextLayout *layout = b.layout();
        const int lines = layout ? layout->lineCount() : 0;
        for (int i = 0; i < lines; ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal top = r.top() + line.y();
            if (top + line.height() <= 0)
                continue;
            if (top >= height)
                break;
            const int s = b.position() + line.textStart();
            if (first < 0)
                first = s;
            // The last line of a block takes its line separator along.
            end = i == lines - 1 ? b.position() + b.length() : s + line.textLength();
        }
        // A block with no layout lines yet counts whole.
        if (lines == 0) {
            if (first < 0)
                first = b.position();
            end = b.position() + b.length();
        }
    }
    // The end is held to the last valid position, before the document's closing paragraph
    // separator.
    const int docEnd = document()->characterCount() - 1;
    end = std::min(end, docEnd);
    return first >= 0 && end > first;
}

// Builds [from, to) from block texts and adds a line feed only where to lies past a block's text,
// so string offsets equal document offsets minus from. With blocks "ab" at 0 and "cd" at 3,
// textRange(0, 5) is "ab\ncd".
QString TColorMemo::textRange(int from, int to) const
{
    QString out;
    out.reserve(std::max(0, to - from));
    for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        const int bs = b.position();
        const QString t = b.text();
        const int a = std::max(from, bs) - bs;
        const int e = std::min(to, bs + static_cast<int>(t.size())) - bs;
        if (e > a)
            out.append(QStringView(t).sliced(a, e - a));
        if (bs + t.size() < to)
            out.append(u'\n');
    }
    return out;
}

void TColorMemo::RedrawColors(bool currentLineOnly)
{
    // A pass started while another runs, or during a bulk load, is dropped.
    if (m_inPass || m_loading)
        return;
    // Hidden, disabled or rule-less memos lose all formats instead of being coloured.
    if (!isVisible() || !isEnabled() || (m_rules.Count() == 0 && !m_hotSpot.Active())) {
        clearFormats();
        return;
    }
    // m_inPass is restored when the function returns, on every path.
    const QScopedValueRollback<bool> inPass(m_inPass, true);
    m_rules.Prepare();

    const QTextCursor caret = textCursor();
    const QTextDocument *doc = document();
    int first = 0;
    int end = 0;
    // After a one-line edit only the caret's line is rescanned; its separator is left out at the
    // document end.
    if (currentLineOnly) {
        const QTextBlock b = caret.block();
        first = b.position();
        end = std::min(b.position() + b.length(), doc->characterCount() - 1);
    } else if (!visibleRange(first, end)) {
        // When nothing is visible, the range collapses to offset 0 and no text is scanned.
        first = end = 0;
    }

    int scanStart = first;
    // Only the first rule's KeyMaxHeight counts. It moves the scan start that many lines, less
    // one, higher, so a span opened above the screen still colours its visible part. A value of 3
    // starts two blocks above the first visible one.
    const int above = m_rules.Count() > 0 ? std::max(0, m_rules[0]->KeyMaxHeight() - 1) : 0;
    if (above > 0) {
        QTextBlock b = doc->findBlock(first);
        for (int i = 0; i < above && b.previous().isValid(); ++i)
            b = b.previous();
        scanStart = b.position();
    }
    // From here on span offsets count from scanStart.
    const QString text = textRange(scanStart, end);
    const int len = static_cast<int>(text.size());
    const QColor background = palette().color(QPalette::Base);

    m_spans.Reset();
    // Append order matters because equal priorities go to the later span. The order is hot spots,
    // tabs, the caret line at priority 0, each enabled rule, then the selection.
    if (m_hotSpot.Active() && !m_hotSpot.BeginChar().isNull())
        FindHotSpots(m_hotSpot, background, text, 0, len, m_spans);
    if (WantTabs())
        FindTabs(background, text, 0, len, m_spans);
    if (m_redrawAlways) {
        const int lineStart = caret.block().position() - scanStart;
        const int at = caret.position() - scanStart;
        // In redraw-always mode, the text from the caret line's start through the character at the
        // caret gets the text colour at priority 0, under every span added after it.
        m_spans.Append(std::max(lineStart, 0), std::min(at, len - 1), palette().color(QPalette::Text), 0, 0);
    }
    for (int i = 0; i < m_rules.Count(); ++i) {
        TColorRule &rule = *m_rules[i];
        if (rule.Enabled())
            FindKeys(rule, m_spans.Count(), text, 0, len, m_spans);
    }
    if (caret.hasSelection()) {
        // selectionEnd is one past the last selected character, so 1 is taken off for the
        // inclusive end.
        const int a = std::max(caret.selectionStart() - scanStart, 0);
        const int b = std::min(caret.selectionEnd() - 1 - scanStart, len - 1);
        m_spans.Append(a, b, background, kSelectionPriority, 0);
    }

    m_resolver.Resolve(m_spans, m_runs);
    // Only a full pass drops the formats of lines outside the scanned range.
    applyRuns(scanStart, first, scanStart + len, !currentLineOnly);
}

// Short lines get formats over their whole length. For a line longer than kLongLine, the visible
// layout lines are measured from one viewport width left of the view to two widths right, with
// kWindowSlack characters added on each side. A long line with no visible layout line gets an
// empty window at its start.
std::pair<int, int> TColorMemo::formatWindow(const QTextBlock &block) const
{
    const int bs = block.position();
    const int be = bs + block.length() - 1;
    const QTextLayout *layout = block.layout();
    if (block.length() <= kLongLine || !layout || layout->lineCount() == 0)
        return {bs, be};
    const QRectF r = blockBoundingGeometry(block).translated(contentOffset());
    const qreal height = viewport()->height();
    const qreal width = viewport()->width();
    int lo = be;
    int hi = bs;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const qreal top = r.top() + line.y();
        if (top + line.height() <= 0 || top >= height)
            continue;
        lo = std::min(lo, bs + line.xToCursor(-r.left() - width));
        hi = std::max(hi, bs + line.xToCursor(-r.left() + 2 * width) + 1);
    }
    if (hi <= lo)
        return {bs, bs};
    return {std::max(bs, lo - kWindowSlack), std::min(be, hi + kWindowSlack)};
}

// Writes the runs into per-line layout formats from the first line to colour through the last
// scanned line. Old formats are kept where they lie outside the rescanned part of a line but
// inside its window.
void TColorMemo::applyRuns(int scanStart, int colourFrom, int regionEnd, bool replaceAll)
{
    QTextDocument *doc = document();
    // Lines scanned above the first line to colour only help find spans that begin there.
    const QTextBlock firstBlock = doc->findBlock(std::max(scanStart, colourFrom));
    const QTextBlock lastBlock = doc->findBlock(std::max(scanStart, regionEnd - 1));
    const int firstNumber = firstBlock.blockNumber();
    const int lastNumber = lastBlock.blockNumber();

    // Lines that left the scanned region lose their formats; they get new ones when seen again.
    std::vector<QTextCursor> kept;
    for (const QTextCursor &c : m_formatted) {
        QTextBlock b = c.block();
        const int n = b.blockNumber();
        if (n >= firstNumber && n <= lastNumber)
            continue;
        // A current-line pass keeps tracking lines outside it, so a later full pass can still
        // clear them.
        if (!replaceAll) {
            kept.push_back(c);
        } else if (b.layout() && !b.layout()->formats().isEmpty()) {
            b.layout()->clearFormats();
            doc->markContentsDirty(b.position(), b.length());
        }
    }
    m_formatted.swap(kept);

    // A full pass rebuilds all keyword runs; a current-line pass rebuilds only those from the
    // first rescanned line on.
    if (replaceAll)
        m_keyRuns.clear();
    else
        m_keyRuns = outside(m_keyRuns, firstBlock.position(), regionEnd);

    const QColor background = palette().color(QPalette::Base);
    size_t run = 0;
    for (QTextBlock b = firstBlock; b.isValid() && b.blockNumber() <= lastNumber; b = b.next()) {
        const int bs = b.position();
        const int be = bs + b.length() - 1; // the line separator carries no format
        const int lo = std::max(scanStart, bs);
        const int hi = std::min(regionEnd, be);
        const auto [wa, wb] = formatWindow(b);
        QList<QTextLayout::FormatRange> formats;
        for (const auto &f : b.layout()->formats()) {
            const int fa = bs + f.start;
            const int fe = fa + f.length;
            // An old format survives only if it lies wholly outside [lo, hi) and overlaps the
            // window.
            if ((fe <= lo || fa >= hi) && fa < wb && fe > wa)
                formats.append(f);
        }
        // Runs are sorted by start, so one index walks them across lines; a run that goes past
        // this line stays current for the next line.
        for (; run < m_runs.size() && scanStart + m_runs[run].start < hi; ++run) {
            const TKeyDescr &r = m_runs[run];
            const int a = std::max(scanStart + r.start, wa);
            const int e = std::min(scanStart + r.end + 1, wb);
            if (r.priority < kSelectionPriority && e > a) {
                QTextCharFormat format;
                format.setForeground(r.color);
                // Hot-spot markers get the run colour as background as well, so they blend in; an
                // invalid colour falls back to the background.
                if (r.priority == THotSpot::kMarkerPriority)
                    format.setBackground(r.color.isValid() ? r.color : background);
                if (r.priority == THotSpot::kTextPriority && m_hotSpot.Underlined())
                    format.setFontUnderline(true);
                // The priority and keyword flag are recorded in the format.
                format.setProperty(kPriorityProperty, r.priority);
                format.setProperty(kKeywordProperty, r.keyword);
                const bool oneLine = scanStart + r.end < be;
                // A keyword run that ends before this line's separator is handed to OnDrawKey as a
                // keyword run; every other run becomes a layout format.
                if (r.keyword && OnDrawKey && oneLine) {
                    QTextEdit::ExtraSelection sel;
                    sel.cursor = QTextCursor(doc);
                    sel.cursor.setPosition(a);
                    sel.cursor.setPosition(e, QTextCursor::KeepAnchor);
                    sel.format = format;
                    m_keyRuns.append(sel);
                } else {
                    formats.append({a - bs, e - a, format});
                }
            }
            if (scanStart + r.end + 1 > be)
                break; // the run goes on in the next line
        }
        // Layouts are reset, and the line relaid, only when its formats actually change.
        if (formats != b.layout()->formats()) {
            b.layout()->setFormats(formats);
            doc->markContentsDirty(bs, b.length());
        }
        // Every line holding formats is tracked once, by a cursor that follows the line through
        // edits.
        if (!formats.isEmpty()) {
            const bool tracked = std::any_of(m_formatted.begin(), m_formatted.end(),
                                             [&](const QTextCursor &c) { return c.block() == b; });
            if (!tracked)
                m_formatted.push_back(QTextCursor(b));
        }
    }
    viewport()->update();
}

void TColorMemo::clearFormats()
{
    // Clears the formats of every tracked line and drops the keyword runs, repainting only if
    // there were any.
    for (const QTextCursor &c : m_formatted) {
        QTextBlock b = c.block();
        if (b.layout() && !b.layout()->formats().isEmpty()) {
            b.layout()->clearFormats();
            document()->markContentsDirty(b.position(), b.length());
        }
    }
    m_formatted.clear();
    if (!m_keyRuns.isEmpty()) {
        m_keyRuns.clear();
        viewport()->update();
    }
}

void TColorMemo::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    // After the editor has painted, OnDrawKey draws each keyword run over its text with the pen in
    // the run's colour.
    if (!OnDrawKey || m_keyRuns.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    const QFontMetrics fm(font());
    const QColor fontColour = palette().color(QPalette::Text);
    for (const auto &sel : m_keyRuns) {
        QTextCursor at(document());
        at.setPosition(sel.cursor.selectionStart());
        const QRect caretRect = cursorRect(at);
        // Runs whose first character is off screen are skipped.
        if (caretRect.bottom() < 0 || caretRect.top() > viewport()->height())
            continue;
        const QString key = sel.cursor.selectedText();
        // The rectangle starts at the caret rectangle of the run's first character and is as wide
        // as the key in the memo font.
        const QRect rect(caretRect.left(), caretRect.top(), fm.horizontalAdvance(key), fm.height());
        painter.setPen(sel.format.foreground().color());
        OnDrawKey(painter, key, rect, fontColour);
    }
}

void TColorMemo::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    RedrawColors(false);
}

void TColorMemo::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    RedrawColors(false);
}

void TColorMemo::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange ||
        event->type() == QEvent::PaletteChange)
        RedrawColors(false);
}

void TColorMemo::onContentsChanged()
{
    if (m_loading)
        return;
    const int lineCount = blockCount();
    const int endOffset = document()->characterCount();
    // An edit that keeps the line count and adds exactly one character, such as typing a letter,
    // rescans only the caret's line. Going from 10 lines and 200 characters to 10 and 201 takes
    // that path; any other change, or redraw-always mode, runs a full pass.
    if (!m_redrawAlways && lineCount == m_lastLineCount && endOffset == m_lastEndOffset + 1)
        RedrawColors(true);
    else
        RedrawColors(false);
    // The baselines are updated after the pass, so the next edit is compared with this one.
    m_lastLineCount = lineCount;
    m_lastEndOffset = endOffset;
}

void TColorMemo::onVScroll()
{
    if (m_loading)
        return;
    // The scroll callback runs before the recolour.
    if (OnVScroll)
        OnVScroll(this);
    RedrawColors(false);
}

void TColorMemo::onHScroll()
{
    if (m_loading)
        return;
    if (OnHScroll)
        OnHScroll(this);
    RedrawColors(false);
}

void TColorMemo::keyPressEvent(QKeyEvent *event)
{
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    // An unmodified navigation key first collapses a selection to its end and recolours, and only
    // then lets the editor move the caret.
    if (textCursor().hasSelection() && mods == Qt::NoModifier && isNavigationKey(event->key())) {
        QTextCursor c = textCursor();
        c.setPosition(c.selectionEnd());
        setTextCursor(c);
        RedrawColors(false);
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TColorMemo::keyReleaseEvent(QKeyEvent *event)
{
    const auto others = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    // Releasing Shift alone ends a keyboard selection, so its colours are refreshed.
    if (event->key() == Qt::Key_Shift && others == Qt::NoModifier)
        RedrawColors(false);
    QPlainTextEdit::keyReleaseEvent(event);
}

void TColorMemo::mousePressEvent(QMouseEvent *event)
{
    QPlainTextEdit::mousePressEvent(event);
    // A plain left press can clear a selection, so colours are refreshed.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier)
        RedrawColors(false);
}

void TColorMemo::mouseReleaseEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        RedrawColors(false);
    // Hot-spot text is reported only while the hand cursor shows, which means the last move was
    // over a hot spot.
    if (m_handCursor && OnHotSpotClick) {
        if (const auto text = hotSpotTextUnder(event->position().toPoint()))
            OnHotSpotClick(this, *text);
    }
}

void TColorMemo::mouseMoveEvent(QMouseEvent *event)
{
    if (m_hotSpot.Active())
        updateHotSpotCursor(event->position().toPoint());
    QPlainTextEdit::mouseMoveEvent(event);
}

std::optional<QString> TColorMemo::hotSpotTextUnder(const QPoint &pos) const
{
    // Maps a point to the character under it rather than the nearest caret position, by asking the
    // line layout with CursorOnCharacter.
    const QTextCursor c = cursorForPosition(pos);
    const QTextBlock block = c.block();
    int index = c.positionInBlock();
    if (const QTextLayout *layout = block.layout()) {
        const QTextLine line = layout->lineForTextPosition(index);
        if (line.isValid()) {
            const QPointF origin = blockBoundingGeometry(block).translated(contentOffset()).topLeft();
            index = line.xToCursor(pos.x() - origin.x(), QTextLine::CursorOnCharacter);
        }
    }
    return HotSpotTextAt(m_hotSpot, block.text(), index);
}

void TColorMemo::updateHotSpotCursor(const QPoint &pos)
{
    const bool onHotSpot = hotSpotTextUnder(pos).has_value();
    // Switches to a pointing hand on entering a hot spot, remembering the previous cursor, and
    // restores it on leaving.
    if (onHotSpot && !m_handCursor) {
        m_restoreCursor = viewport()->cursor();
        viewport()->setCursor(Qt::PointingHandCursor);
        m_handCursor = true;
    } else if (!onHotSpot && m_handCursor) {
        viewport()->setCursor(m_restoreCursor);
        m_handCursor = false;
    }
}

void TColorMemo::setWholeText(const QString &text)
{
    {
        // textChanged starts no pass while the text is replaced.
        const QScopedValueRollback<bool> loading(m_loading, true);
        setPlainText(text);
    }
    // The baselines are reset, so the next one-character edit is seen as one, and a single full
    // pass follows.
    m_lastLineCount = blockCount();
    m_lastEndOffset = document()->characterCount();
    RedrawColors(false);
}

void TColorMemo::Clear() { setWholeText(QString()); }

QString TColorMemo::Text() const { return MemoText(*this); }

void TColorMemo::SetText(const QString &text) { setWholeText(toLineFeeds(text)); }

QStringList TColorMemo::Lines() const
{
    const QString text = MemoText(*this);
    // An empty memo has no lines, not one empty line.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void TColorMemo::SetLines(const QStringList &lines) { setWholeText(toLineFeeds(lines.join(u'\n'))); }

void TColorMemo::AddLine(const QString &line)
{
    // Appends through a cursor, so textChanged fires; a new block opens unless the document is
    // empty.
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    if (!document()->isEmpty())
        c.insertBlock();
    c.insertText(toLineFeeds(line));
}

void TColorMemo::LoadLinesFromBytes(const QByteArray &bytes)
{
    QString text = toLineFeeds(Ansi::toUnicode(bytes));
    // One trailing line end is dropped, because LinesToBytes ends every line with CRLF, the last
    // one included.
    if (text.endsWith(u'\n'))
        text.chop(1);
    setWholeText(text);
}

QByteArray TColorMemo::LinesToBytes() const
{
    const QString text = MemoText(*this);
    if (text.isEmpty())
        return {};
    QString crlf = text;
    // Line feeds become CRLF and one more CRLF ends the last line, so saving and then loading
    // gives back the same text.
    crlf.replace(u'\n', QLatin1String("\r\n"));
    return Ansi::fromUnicode(crlf + QLatin1String("\r\n"));
}

bool TColorMemo::LoadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    LoadLinesFromBytes(file.readAll());
    return true;
}

bool TColorMemo::SaveToFile(const QString &path) const
{
    // QSaveFile replaces the target only on commit, so a failed or short write leaves the old file
    // in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = LinesToBytes();
    return file.write(bytes) == bytes.size() && file.commit();
}

int TColorMemo::SelStart() const { return textCursor().selectionStart(); }

void TColorMemo::SetSelStart(int value)
{
    QTextCursor c = textCursor();
    // The value is clamped to 0 through the document's end position.
    c.setPosition(std::clamp(value, 0, document()->characterCount() - 1));
    setTextCursor(c);
}

int TColorMemo::SelLength() const
{
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TColorMemo::SetSelLength(int value)
{
    QTextCursor c = textCursor();
    // The selection start becomes the anchor and is extended by value, clamped to the document; a
    // negative value selects backwards.
    const int start = c.selectionStart();
    c.setPosition(start);
    c.setPosition(std::clamp(start + value, 0, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

QString TColorMemo::SelText() const
{
    // selectedText gives line breaks as U+2029; they are turned back into line feeds.
    return textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

void TColorMemo::SetSelText(const QString &text) { textCursor().insertText(toLineFeeds(text)); }

bool TColorMemo::WordWrap() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }

void TColorMemo::SetWordWrap(bool value)
{
    // Wrapping changes which layout lines show, so colours are refreshed.
    setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    RedrawColors(false);
}

bool TColorMemo::WantTabs() const { return !tabChangesFocus(); }

void TColorMemo::SetWantTabs(bool value)
{
    // Tab spans depend on WantTabs, so colours are refreshed.
    setTabChangesFocus(!value);
    RedrawColors(false);
}
