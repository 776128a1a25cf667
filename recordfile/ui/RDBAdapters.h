#pragma once

// Control adapters of the form binding view: each moves one kind of control's content into a field's
// bytes and back, and clears the control. The bytes an adapter writes are what a container item holds
// for that control, so they are a stored format:
//
//   class            code  field bytes
//   QLineEdit        6     8-bit text + 0x00
//   QPlainTextEdit   6     8-bit text, lines joined by CR LF, + 0x00
//   QTextEdit        8     the document in Qt's HTML form, UTF-8
//   TRadioGroup      1     selected index, int32 LE (-1 none)
//   QCheckBox        1     state, int32 LE (0 unchecked, 1 checked, 2 greyed)
//   QComboBox        6     8-bit text + 0x00
//   QListWidget      2     each selected row ascending, int32 LE, then -1
//   TImage           9     3-byte tag ("bmp", "ico", "emf"; NUL-padded) + the graphic's stream form
//
// A text field loads up to its first NUL byte; an empty field clears the control. Every standard load
// catches its own errors (a field that ends early included) and clears the control instead.

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class QMetaObject;
class QObject;
class QWidget;

using TClearProc = std::function<void(QWidget *control)>;
// Called with the field's bytes from their start.
using TLoadProc = std::function<void(QWidget *control, const QByteArray &field)>;
// Called with an empty field; appends the control's bytes.
using TSaveProc = std::function<void(QWidget *control, QByteArray &field)>;

struct TControlRegistration
{
    const QMetaObject *ControlClass = nullptr;
    quint8 TypeCode = 0;
    TClearProc Clear;
    TLoadProc Load;
    TSaveProc Save;
};

// Registrations in the order they were made; a later one wins for its class and every class
// derived from it.
class TRegisteredControlList
{
public:
    void Add(TControlRegistration registration);
    qint32 Count() const { return qint32(m_items.size()); }
    // The last registration whose class the control's class is or inherits from.
    bool Lookup(const QWidget *control, TControlRegistration &found) const;

private:
    std::vector<TControlRegistration> m_items;
};

namespace RDBAdapters {

// The standard registrations, in lookup order.
void RegisterStandardControls(TRegisteredControlList &list);

// The class name a layout record gives a control: the name the desktop platform uses for that kind of
// control ("TEdit", "TMemo", "TRichEdit", "TCheckBox", "TComboBox", "TListBox"), or the control's own
// class name for the program's own classes (TRadioGroup, TImage, TColorMemo, ...).
QString ControlClassName(const QWidget *control);

// A control's Tag: the integer dynamic property "Tag", 0 when not set.
int ControlTag(const QObject *control);
void SetControlTag(QObject *control, int tag);

} // namespace RDBAdapters
