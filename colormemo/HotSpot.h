#pragma once

#include "colormemo/KeyDescr.h"

#include <QColor>
#include <QString>
#include <QStringView>

#include <optional>

// Hot-spot settings of a memo: text between a begin and an end marker character shows in
// Color (underlined when Underlined), the markers on and in MarkerColor, and a click on it
// reports the text. An invalid MarkerColor stands for the memo's background colour.
// A marker of character 0 never occurs, so it turns hot spots off.
class THotSpot
{
public:
    static constexpr quint8 kTextPriority = 252;
    static constexpr quint8 kMarkerPriority = 253;

    QChar BeginChar() const { return m_beginChar; }
    void SetBeginChar(QChar value) { m_beginChar = value; }
    QChar EndChar() const { return m_endChar; }
    void SetEndChar(QChar value) { m_endChar = value; }
    QColor Color() const { return m_color; }
    void SetColor(const QColor &value) { m_color = value; }
    QColor MarkerColor() const { return m_markerColor; }
    void SetMarkerColor(const QColor &value) { m_markerColor = value; }
    bool Active() const { return m_active; }
    void SetActive(bool value) { m_active = value; }
    bool Underlined() const { return m_underlined; }
    void SetUnderlined(bool value) { m_underlined = value; }

    void Assign(const THotSpot &source) { *this = source; }

private:
    QChar m_beginChar = QChar(30);
    QChar m_endChar = QChar(31);
    QColor m_color = QColor(0, 0, 255);
    QColor m_markerColor;
    bool m_active = false;
    bool m_underlined = true;
};

// Appends, for each begin marker followed by an end marker in text[scanStart, regionEnd),
// the begin marker, the text between and the end marker; a begin marker without an end
// marker ends the search. markerColor replaces an invalid MarkerColor. Returns the new count.
int FindHotSpots(const THotSpot &hotSpot, const QColor &markerColor, QStringView text, int scanStart,
                 int regionEnd, TKeyDescrList &spans);

// Appends a one-character span of priority 255 for every tab. Returns the new count.
int FindTabs(const QColor &background, QStringView text, int scanStart, int regionEnd, TKeyDescrList &spans);

// The hot-spot text under the character at charIndex of a line, or nothing when that
// character is not on a hot spot: the part of the line before it that follows the last begin
// marker, then the rest up to the first end marker.
std::optional<QString> HotSpotTextAt(const THotSpot &hotSpot, QStringView line, int charIndex);
