/*
 * Caps how many characters can be typed into a line edit, through a validator that the edit owns.
 */
#include "platform/TypingLimit.h"

#include <QLineEdit>
#include <QValidator>

namespace {

class TypingLimitValidator : public QValidator
{
public:
    TypingLimitValidator(QLineEdit *edit, int maxChars) : QValidator(edit), m_edit(edit), m_max(maxChars) {}

    State validate(QString &input, int &) const override
    {
        // Only growth beyond the cap is refused, so a text that is already longer, such as one set
        // in code, can still be shortened.
        if (input.size() > m_max && input.size() > m_edit->text().size())
            return Invalid;
        return Acceptable;
    }

private:
    QLineEdit *m_edit;
    int m_max;
};

} // namespace

void LimitTyping(QLineEdit *edit, int maxChars)
{
    edit->setValidator(new TypingLimitValidator(edit, maxChars));
}
