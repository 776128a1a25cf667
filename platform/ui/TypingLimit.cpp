#include "platform/ui/TypingLimit.h"

#include <QLineEdit>
#include <QValidator>

namespace {

// The edit already holds the new text when it asks the validator, so the validator remembers the
// length of the last text the edit showed.
class TypingLimitValidator : public QValidator
{
public:
    TypingLimitValidator(QLineEdit *edit, int maxChars)
        : QValidator(edit), m_edit(edit), m_max(maxChars), m_lastLength(edit->text().size())
    {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_lastLength = text.size(); });
    }

    State validate(QString &input, int &) const override
    {
        // setText() empties the undo history before it asks; a refusal there would leave the
        // edit flagged invalid, and an invalid edit lets the next keystroke through.
        if (!m_edit->isUndoAvailable())
            return Acceptable;
        if (input.size() > m_max && input.size() > m_lastLength)
            return Invalid;
        return Acceptable;
    }

private:
    QLineEdit *m_edit;
    int m_max;
    qsizetype m_lastLength;
};

} // namespace

void LimitTyping(QLineEdit *edit, int maxChars)
{
    edit->setValidator(new TypingLimitValidator(edit, maxChars));
}
