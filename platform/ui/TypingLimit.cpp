#include "platform/ui/TypingLimit.h"

#include <QLineEdit>
#include <QToolTip>
#include <QValidator>

#include <algorithm>

namespace {

// The edit already holds the new text when it asks the validator, so the validator remembers the
// last text the edit showed.
class TypingLimitValidator : public QValidator
{
public:
    TypingLimitValidator(QLineEdit *edit, int maxChars)
        : QValidator(edit), m_edit(edit), m_max(maxChars), m_last(edit->text())
    {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_last = text; });
        connect(edit, &QLineEdit::inputRejected, this, [this] { showLimit(); });
    }

    State validate(QString &input, int &pos) const override
    {
        // setText() empties the undo history before it asks; a refusal there would leave the
        // edit flagged invalid, and an invalid edit lets the next keystroke through.
        if (!m_edit->isUndoAvailable())
            return Acceptable;
        // A text the program set longer than the limit may be edited, but not made longer.
        const qsizetype allowed = std::max<qsizetype>(m_max, m_last.size());
        if (input.size() <= allowed)
            return Acceptable;
        return cutInsertion(input, pos, allowed) ? Acceptable : Invalid;
    }

private:
    // As an edit with a maximum length does: of an inserted text (a paste, a drop) only the part
    // that fits stays. The text after the cursor is what followed the insertion point before, so the
    // insertion ends at the cursor; it begins where the new text stops matching the old one.
    bool cutInsertion(QString &input, int &pos, qsizetype allowed) const
    {
        const qsizetype tail = input.size() - pos;
        const qsizetype oldHead = m_last.size() - tail;
        if (pos < 0 || tail < 0 || oldHead < 0 ||
            QStringView(input).mid(pos) != QStringView(m_last).mid(oldHead))
            return false;
        qsizetype kept = 0;
        const qsizetype common = std::min<qsizetype>(oldHead, pos);
        while (kept < common && input[kept] == m_last[kept])
            ++kept;
        // Old text that stays: the part before the insertion and the tail after it.
        const qsizetype room = allowed - (kept + tail);
        if (room <= 0)
            return false;
        const QString inserted = input.mid(kept, pos - kept).left(room);
        // Nothing fits: refuse as a keystroke is refused, which keeps the undo history.
        if (inserted.isEmpty())
            return false;
        input = input.left(kept) + inserted + input.mid(pos);
        pos = static_cast<int>(kept + inserted.size());
        // The rest was left out: say why.
        showLimit();
        return true;
    }

    void showLimit() const
    {
        QToolTip::showText(m_edit->mapToGlobal(QPoint(0, m_edit->height())), LimitText(m_max), m_edit);
    }

    QLineEdit *m_edit;
    int m_max;
    QString m_last;
};

} // namespace

QString LimitText(int maxChars)
{
    return QStringLiteral("This box holds at most %1 characters.").arg(maxChars);
}

void LimitTyping(QLineEdit *edit, int maxChars)
{
    edit->setValidator(new TypingLimitValidator(edit, maxChars));
}
