/*
 * Binds form controls to the stored bytes of container items. Each kind of control gets a clear, a
 * load and a save procedure, and RegisterStandardControls puts them into a TRegisteredControlList,
 * whose Lookup picks the one for a given widget. A save appends the control's state to an empty
 * field. A load reads it back through FieldReader, which throws EReadError when the bytes end
 * early, and guarded wraps every standard load so that any throw ends in the clear procedure.
 * Texts go through Ansi with a trailing NUL, numbers as little-endian int32, and images as a
 * three-byte tag followed by the graphic's own stream form.
 */
#include "recordfile/ui/RDBAdapters.h"

#include "platform/Ansi.h"
#include "platform/Exception.h"
#include "platform/ui/MemoText.h"
#include "recordfile/ui/RDBControls.h"
#include "recordfile/RDBFormat.h"
#include "recordfile/RDBItem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

#include <array>
#include <utility>

using rdb::format::putLE32;
using rdb::format::readLE32;

void TRegisteredControlList::Add(TControlRegistration registration)
{
    // Duplicates are not checked: adding the same class twice keeps both entries, and the later
    // one shadows the earlier in Lookup.
    m_items.push_back(std::move(registration));
}

bool TRegisteredControlList::Lookup(const QWidget *control, TControlRegistration &found) const
{
    if (control == nullptr)
        return false;
    // Walking from the back makes the newest matching registration win, so one added last for
    // QWidget would catch every control. Entries without a class are skipped.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if (it->ControlClass != nullptr && control->metaObject()->inherits(it->ControlClass)) {
            found = *it;
            return true;
        }
    }
    return false;
}

namespace RDBAdapters {
namespace {

// Reads int32 values from a field, raising EReadError where it ends early.
class FieldReader
{
public:
    // Keeps a reference, not a copy, so the field must outlive the reader; every load here builds
    // its reader inside the call that receives the field.
    explicit FieldReader(const QByteArray &field) : m_field(field) {}
    qint32 readInt()
    {
        // A 6-byte field yields one value; the second read then finds 2 bytes left and throws.
        if (m_field.size() - m_position < 4)
            throw EReadError();
        const qint32 value = readLE32(m_field.constData() + m_position);
        m_position += 4;
        return value;
    }
    QByteArray readBytes(qsizetype count)
    {
        if (m_field.size() - m_position < count)
            throw EReadError();
        const QByteArray bytes = m_field.mid(m_position, count);
        m_position += count;
        return bytes;
    }
    QByteArray rest() const { return m_field.mid(m_position); }

private:
    const QByteArray &m_field;
    qsizetype m_position = 0;
};

// Every standard load ends in the control's clear procedure when anything in it fails.
TLoadProc guarded(TLoadProc load, TClearProc clear)
{
    // Both procedures are captured by value. Any exception of the load, the rethrow in loadList
    // included, stops here and clears the control. Saves are not wrapped, so a save's throw
    // reaches its caller.
    return [load = std::move(load), clear = std::move(clear)](QWidget *control, const QByteArray &field) {
        try {
            load(control, field);
        } catch (...) {
            clear(control);
        }
    };
}

QByteArray textBytes(const QString &text)
{
    // The NUL appended after the 8-bit text is where textOf stops when loading.
    QByteArray bytes = Ansi::fromUnicode(text);
    bytes.append('\0');
    return bytes;
}

QString textOf(const QByteArray &field)
{
    // A field without any NUL is taken whole, so text stored without the terminator still loads.
    const qsizetype end = field.indexOf('\0');
    return Ansi::toUnicode(end < 0 ? field : field.left(end));
}

// --- Edits and memos ---

void clearEdit(QWidget *control)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->clear();
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        memo->clear();
}

void saveEdit(QWidget *control, QByteArray &field)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        field.append(textBytes(edit->text()));
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
        QString text = MemoText(*memo);
        // Stored lines are joined by CR LF; loadEdit turns them back into LF.
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        field.append(textBytes(text));
    }
}

void loadEdit(QWidget *control, const QByteArray &field)
{
    if (field.isEmpty()) {
        clearEdit(control);
        return;
    }
    QString text = textOf(field);
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setText(text);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
        // CR LF pairs become LF before lone CRs do; the other order would turn each pair into two
        // line breaks. Both a\r\nb and a\rb end as a\nb.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        memo->setPlainText(text);
    }
}

// --- Rich edits ---

void clearRich(QWidget *control)
{
    if (auto *rich = qobject_cast<QTextEdit *>(control))
        rich->clear();
}

void saveRich(QWidget *control, QByteArray &field)
{
    if (auto *rich = qobject_cast<QTextEdit *>(control))
        field.append(rich->toHtml().toUtf8());
}

void loadRich(QWidget *control, const QByteArray &field)
{
    if (auto *rich = qobject_cast<QTextEdit *>(control))
        rich->setHtml(QString::fromUtf8(field));
}

// --- Radio groups ---

void clearRadio(QWidget *control)
{
    // Index -1 unchecks every button (see TRadioGroup::SetItemIndex).
    if (auto *group = qobject_cast<TRadioGroup *>(control))
        group->SetItemIndex(-1);
}

void saveRadio(QWidget *control, QByteArray &field)
{
    // Stores -1 when no button is checked.
    if (auto *group = qobject_cast<TRadioGroup *>(control))
        putLE32(field, group->ItemIndex());
}

void loadRadio(QWidget *control, const QByteArray &field)
{
    FieldReader reader(field);
    // A field shorter than four bytes throws here and guarded clears the group. Out-of-range
    // indexes are not rejected, because SetItemIndex clamps them.
    const qint32 index = reader.readInt();
    if (auto *group = qobject_cast<TRadioGroup *>(control))
        group->SetItemIndex(index);
}

// --- Check boxes ---

// Stored state numbers: 0 unchecked, 1 checked, 2 greyed.
constexpr std::array<Qt::CheckState, 3> kCheckStates = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};

void clearCheck(QWidget *control)
{
    if (auto *box = qobject_cast<QCheckBox *>(control))
        box->setCheckState(Qt::Unchecked);
}

void saveCheck(QWidget *control, QByteArray &field)
{
    auto *box = qobject_cast<QCheckBox *>(control);
    if (box == nullptr)
        return;
    // The stored number is the state's position in kCheckStates, so PartiallyChecked stores 2. A
    // state not found there stores 0, as unchecked.
    qint32 stored = 0;
    for (size_t i = 0; i < kCheckStates.size(); ++i)
        if (kCheckStates[i] == box->checkState())
            stored = qint32(i);
    putLE32(field, stored);
}

void loadCheck(QWidget *control, const QByteArray &field)
{
    FieldReader reader(field);
    const qint32 stored = reader.readInt();
    // A number outside 0..2 throws rather than indexing past the table, and guarded then unchecks
    // the box.
    if (stored < 0 || stored >= qint32(kCheckStates.size()))
        throw EReadError();
    if (auto *box = qobject_cast<QCheckBox *>(control))
        box->setCheckState(kCheckStates[size_t(stored)]);
}

// --- Combo boxes ---

void setComboText(QComboBox *combo, const QString &text)
{
    // An editable combo shows any text. A fixed one can only select an entry, so text that matches
    // no item gives findText's -1 and leaves nothing selected, as an empty text does.
    if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentIndex(text.isEmpty() ? -1 : combo->findText(text));
}

void clearCombo(QWidget *control)
{
    if (auto *combo = qobject_cast<QComboBox *>(control))
        setComboText(combo, QString());
}

void saveCombo(QWidget *control, QByteArray &field)
{
    if (auto *combo = qobject_cast<QComboBox *>(control))
        field.append(textBytes(combo->currentText()));
}

void loadCombo(QWidget *control, const QByteArray &field)
{
    if (auto *combo = qobject_cast<QComboBox *>(control))
        setComboText(combo, field.isEmpty() ? QString() : textOf(field));
}

// --- List boxes ---

bool multiSelect(QAbstractItemView::SelectionMode mode)
{
    // Modes in which more than one row may be selected; SingleSelection and NoSelection are not
    // among them.
    return mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection ||
           mode == QAbstractItemView::ContiguousSelection;
}

void clearList(QWidget *control)
{
    auto *list = qobject_cast<QListWidget *>(control);
    if (list == nullptr)
        return;
    const QAbstractItemView::SelectionMode mode = list->selectionMode();
    // Deselection runs under ExtendedSelection and the caller's mode is put back afterwards.
    // Resetting the current row then leaves no row current.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setSelected(false);
    list->setSelectionMode(mode);
    list->setCurrentRow(-1);
}

void saveList(QWidget *control, QByteArray &field)
{
    auto *list = qobject_cast<QListWidget *>(control);
    if (list == nullptr)
        return;
    // Rows are written in ascending order and closed by -1. Rows 1 and 3 selected give 1, 3, -1,
    // twelve bytes; no selection stores only the -1.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            putLE32(field, i);
    putLE32(field, -1);
}

void loadList(QWidget *control, const QByteArray &field)
{
    auto *list = qobject_cast<QListWidget *>(control);
    if (list == nullptr)
        return;
    // Starting from a cleared list means rows not named in the field end up unselected.
    clearList(list);
    const QAbstractItemView::SelectionMode mode = list->selectionMode();
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    try {
        FieldReader reader(field);
        for (;;) {
            const qint32 index = reader.readInt();
            // The -1 terminator ends the loop, and so does any index past the list's rows, which
            // drops the rest of the field. On a five-row list, 1, 7, 2, -1 selects only row 1.
            if (index < 0 || index >= list->count())
                break;
            list->item(index)->setSelected(true);
        }
    } catch (...) {
        // A damaged field must not leave a single-selection list switched to multiple selection.
        list->setSelectionMode(mode);
        // A field without a terminator runs out and throws EReadError. The rethrow reaches
        // guarded, which clears the list; an empty field ends the same way.
        throw;
    }
    // The original mode comes back when at most one row was selected or when it already allowed
    // several. A single-selection list given several rows keeps ExtendedSelection.
    if (list->selectedItems().size() <= 1 || multiSelect(mode))
        list->setSelectionMode(mode);
}

// --- Images ---

struct GraphicExtension
{
    const char *className;
    const char *extension;
};

// The graphic-format registry in registration order; searched from its latest registration back.
constexpr std::array<GraphicExtension, 4> kGraphicRegistry = {{
    {"TBitmap", "bmp"},
    {"TIcon", "ico"},
    {"TMetafile", "wmf"},
    {"TMetafile", "emf"},
}};

// Pairs a stored tag with a factory of an empty graphic, which LoadFromStream then fills.
struct GraphicFormat
{
    const char *tag;
    std::unique_ptr<TGraphic> (*make)();
};

// Tags a stored image may carry, searched from the first to the last; case counts.
const std::array<GraphicFormat, 4> kGraphicFormats = {{
    {"bmp", [] { return std::unique_ptr<TGraphic>(std::make_unique<TBitmap>()); }},
    {"ico", [] { return std::unique_ptr<TGraphic>(std::make_unique<TIcon>()); }},
    {"emf", [] { return std::unique_ptr<TGraphic>(std::make_unique<TMetafile>()); }},
    {"wmf", [] { return std::unique_ptr<TGraphic>(std::make_unique<TMetafile>()); }},
}};

// Width of the tag at the start of an image field; a shorter extension is padded with NUL up to
// it.
constexpr int kTagLength = 3;

QByteArray extensionOf(const TGraphic &graphic)
{
    const QString name = graphic.ClassName();
    // Searching from the back makes the later TMetafile entry win, so a TMetafile is tagged emf,
    // never wmf. A class name outside the registry gives an empty result.
    for (auto it = kGraphicRegistry.rbegin(); it != kGraphicRegistry.rend(); ++it)
        if (name == QLatin1String(it->className))
            return QByteArray(it->extension).toLower();
    return {};
}

void clearImage(QWidget *control)
{
    if (auto *image = qobject_cast<TImage *>(control))
        image->ClearPicture();
}

void saveImage(QWidget *control, QByteArray &field)
{
    auto *image = qobject_cast<TImage *>(control);
    // An empty picture stores an empty field, which loads back as an empty picture.
    if (image == nullptr || image->Graphic() == nullptr)
        return;
    const QByteArray extension = extensionOf(*image->Graphic());
    // An empty extension means a class outside the registry. Saves are not guarded, so this
    // Exception reaches the save's caller.
    if (extension.isEmpty() || extension.size() > kTagLength)
        throw Exception(QStringLiteral("unknown graphic class"));
    // A three-letter extension such as bmp fills the tag exactly. The graphic's stream is appended
    // right after it, so image bytes start at offset 3.
    QByteArray stored = extension.leftJustified(kTagLength, '\0');
    image->Graphic()->SaveToStream(stored);
    field.append(stored);
}

void loadImage(QWidget *control, const QByteArray &field)
{
    auto *image = qobject_cast<TImage *>(control);
    if (image == nullptr)
        return;
    FieldReader reader(field);
    // A field shorter than three bytes throws here, and that includes the empty field of an empty
    // picture; guarded then clears the picture, which is how an empty field loads back empty.
    QByteArray tag = reader.readBytes(kTagLength);
    // Cutting the NUL padding lets a shorter tag compare equal to its table entry.
    if (const qsizetype end = tag.indexOf('\0'); end >= 0)
        tag.truncate(end);
    // Tags compare case-sensitively, and emf and wmf both make a TMetafile. A tag matching no
    // entry returns with the picture unchanged.
    for (const GraphicFormat &format : kGraphicFormats) {
        if (tag != format.tag)
            continue;
        std::unique_ptr<TGraphic> graphic = format.make();
        // Undecodable bytes make LoadFromStream throw, and guarded turns that into a cleared
        // picture.
        graphic->LoadFromStream(reader.rest());
        // SetGraphic keeps its own clone, so the local graphic may be destroyed on return.
        image->SetGraphic(*graphic);
        return;
    }
}

} // namespace

void RegisterStandardControls(TRegisteredControlList &list)
{
    // Each registration gets the same clear procedure twice: as its own Clear and inside the
    // guarded Load.
    const auto add = [&list](const QMetaObject *cls, quint8 code, TClearProc clear, TLoadProc load,
                             TSaveProc save) {
        list.Add({cls, code, clear, guarded(std::move(load), clear), std::move(save)});
    };
    // The numbers are stored type codes. The line edit, the memo and the combo box share code 6
    // and store the same NUL-terminated text layout.
    add(&QLineEdit::staticMetaObject, 6, clearEdit, loadEdit, saveEdit);
    add(&QPlainTextEdit::staticMetaObject, 6, clearEdit, loadEdit, saveEdit);
    add(&QTextEdit::staticMetaObject, 8, clearRich, loadRich, saveRich);
    add(&TRadioGroup::staticMetaObject, 1, clearRadio, loadRadio, saveRadio);
    add(&QCheckBox::staticMetaObject, 1, clearCheck, loadCheck, saveCheck);
    add(&QComboBox::staticMetaObject, 6, clearCombo, loadCombo, saveCombo);
    add(&QListWidget::staticMetaObject, 2, clearList, loadList, saveList);
    add(&TImage::staticMetaObject, 9, clearImage, loadImage, saveImage);
}

QString ControlClassName(const QWidget *control)
{
    static const std::array<std::pair<const char *, const char *>, 6> platformNames = {{
        {"QLineEdit", "TEdit"},
        {"QPlainTextEdit", "TMemo"},
        {"QTextEdit", "TRichEdit"},
        {"QCheckBox", "TCheckBox"},
        {"QComboBox", "TComboBox"},
        {"QListWidget", "TListBox"},
    }};
    // Walks from the control's own class up through its bases; control must not be null. At each
    // level a mapped Qt class gives its platform name, and the first name not starting with Q is
    // returned as is. A TColorMemo derived from QPlainTextEdit gives TColorMemo, while an unmapped
    // Q class derived from QLineEdit gives TEdit.
    for (const QMetaObject *cls = control->metaObject(); cls != nullptr; cls = cls->superClass()) {
        const QLatin1String name(cls->className());
        for (const auto &[qtName, platformName] : platformNames)
            if (name == QLatin1String(qtName))
                return QLatin1String(platformName);
        if (!name.startsWith(QLatin1Char('Q')))
            return name;
    }
    // Reached when every class up to QObject starts with Q and none is mapped, as for a QLabel;
    // the control's own class name is used then.
    return QLatin1String(control->metaObject()->className());
}

int ControlTag(const QObject *control)
{
    const QVariant tag = control->property("Tag");
    // A Tag that is set but cannot convert also gives 0, because QVariant::toInt returns 0 on a
    // failed conversion.
    return tag.isValid() ? tag.toInt() : 0;
}

void SetControlTag(QObject *control, int tag) { control->setProperty("Tag", tag); }

} // namespace RDBAdapters
