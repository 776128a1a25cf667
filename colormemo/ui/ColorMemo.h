#pragma once

#include "colormemo/DrawRules.h"
#include "colormemo/HotSpot.h"
#include "colormemo/KeyDescr.h"
#include "colormemo/SpanResolver.h"

#include <QPlainTextEdit>
#include <QTextBlock>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

// A plain-text memo that colours the spans of its rules over the text it shows.
//
// Only the visible lines (and KeyMaxHeight - 1 lines above them, from the first rule) are
// scanned. Each colour pass lays the winning runs over the text as display formats of the
// scanned lines (QTextLayout formats: the document and its undo history are untouched); the
// edit control's own selection, caret and tab spacing stay as they are; a very long line
// carries formats only around the part of it that shows. A pass runs on
// scrolling, resizing, showing, text and selection changes, a left click, the release of
// Shift and a navigation key that ends a selection; typing one character that adds no line
// recolours only the caret line. Rules changed through ColorRules() show at the next pass.
//
// Text is line-feed separated; the Lines/Bytes/File calls read and write 8-bit text of the
// Windows code page with CR LF line ends.
class TColorMemo : public QPlainTextEdit, public TDrawEventSource
{
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(TColorMemo *Sender)>;
    using THotSpotClickEvent = std::function<void(TColorMemo *Sender, const QString &SRC)>;
    // Draws a keyword run in place of the memo: the painter's pen holds the run's colour,
    // KColor is the memo's text colour.
    using TKeyDrawEvent =
        std::function<void(QPainter &Canvas, const QString &PKey, const QRect &Rect, const QColor &KColor)>;

    explicit TColorMemo(QWidget *parent = nullptr);
    ~TColorMemo() override;

    TNotifyEvent OnVScroll;
    TNotifyEvent OnHScroll;
    THotSpotClickEvent OnHotSpotClick;
    TKeyDrawEvent OnDrawKey;
    // OnDraw, ColorLimMax and SetColorLimMax come from TDrawEventSource.

    TDrawRules &ColorRules() { return m_rules; }
    const TDrawRules &ColorRules() const { return m_rules; }
    // Copies the given rules item by item and recolours.
    void SetColorRules(const TDrawRules &rules);
    bool RedrawAlways() const { return m_redrawAlways; }
    void SetRedrawAlways(bool value);
    const THotSpot &HotSpot() const { return m_hotSpot; }
    void SetHotSpot(const THotSpot &value);

    // The colour pass; currentLineOnly recolours the caret line alone.
    virtual void RedrawColors(bool currentLineOnly);

    // Memo use.
    void Clear();
    QString Text() const;
    void SetText(const QString &text);
    QStringList Lines() const;
    void SetLines(const QStringList &lines);
    void AddLine(const QString &line);
    void LoadLinesFromBytes(const QByteArray &bytes);
    QByteArray LinesToBytes() const;
    bool LoadFromFile(const QString &path);
    bool SaveToFile(const QString &path) const;
    int SelStart() const;
    void SetSelStart(int value);
    int SelLength() const;
    void SetSelLength(int value);
    QString SelText() const;
    void SetSelText(const QString &text);
    bool WordWrap() const;
    void SetWordWrap(bool value);
    bool WantTabs() const;
    void SetWantTabs(bool value);

    // Format properties of the laid runs (formats of the lines' layouts): priority and keyword flag.
    static constexpr int kPriorityProperty = QTextFormat::UserProperty + 1;
    static constexpr int kKeywordProperty = QTextFormat::UserProperty + 2;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void onContentsChanged();
    void onVScroll();
    void onHScroll();
    void setWholeText(const QString &text);
    bool visibleRange(int &first, int &end) const;
    QString textRange(int from, int to) const;
    // The part of a line that carries formats: all of it, or the part around the view of a long one.
    std::pair<int, int> formatWindow(const QTextBlock &block) const;
    void applyRuns(int scanStart, int colourFrom, int regionEnd, bool replaceAll);
    void clearFormats();
    std::optional<QString> hotSpotTextUnder(const QPoint &pos) const;
    void updateHotSpotCursor(const QPoint &pos);

    TDrawRules m_rules;
    THotSpot m_hotSpot;
    bool m_redrawAlways = false;
    int m_lastLineCount = 0;
    int m_lastEndOffset = 0;
    bool m_loading = false;
    bool m_inPass = false;
    bool m_handCursor = false;
    TKeyDescrList m_spans;
    TSpanResolver m_resolver;
    std::vector<TKeyDescr> m_runs;
    std::vector<QTextCursor> m_formatted;       // at the start of each line that carries formats
    QList<QTextEdit::ExtraSelection> m_keyRuns; // keyword runs that OnDrawKey draws
    QCursor m_restoreCursor;
};
