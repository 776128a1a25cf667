/*
 * Binds the controls on a panel to record fields and keeps the container's stored layout in step
 * with them. The panel is walked depth first, and each control with a registered class becomes one
 * field and one binding. Field i and binding i are always added and removed together, so fetch,
 * store and clear can pair them by index. A layout check runs whenever a panel or file is set,
 * before First loads any item. Edit mode decides the colour of every bound control and whether
 * edit controls are read-only.
 */
#include "recordfile/ui/RDBView.h"

#include "platform/Ansi.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

using namespace rdb;

namespace {

// The controls a widget holds as the form placed them. Qt's composite widgets (edits with their
// viewports, combo boxes with their line edits, ...) are single controls: their parts do not count.
QList<QWidget *> placedControls(QWidget *widget)
{
    // Returns the pages or child widgets to walk; an empty list means the widget is bound as a
    // single control, never walked.
    QList<QWidget *> controls;
    // The pages are returned directly, so the tab widget's own tab bar and page stack are never
    // walked.
    if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
        for (int i = 0; i < tabs->count(); ++i)
            controls.append(tabs->widget(i));
        return controls;
    }
    // Must come before the leaf test below: a scroll area is also a QAbstractScrollArea and would
    // otherwise be treated as a leaf, never walked.
    if (auto *scroll = qobject_cast<QScrollArea *>(widget)) {
        if (scroll->widget() != nullptr)
            controls.append(scroll->widget());
        return controls;
    }
    if (qobject_cast<QAbstractScrollArea *>(widget) || qobject_cast<QComboBox *>(widget) ||
        qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QAbstractButton *>(widget) ||
        qobject_cast<QLineEdit *>(widget) || qobject_cast<QLabel *>(widget) ||
        qobject_cast<QAbstractSlider *>(widget) || qobject_cast<QProgressBar *>(widget) ||
        qobject_cast<QTabBar *>(widget))
        return controls;
    for (QObject *child : widget->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        // Child windows such as dialogs or popups parented to the widget are not placed controls.
        if (control != nullptr && !control->isWindow())
            controls.append(control);
    }
    return controls;
}

// The edit controls of the platform take a read-only switch; other controls only take the colour.
void setReadOnly(QWidget *control, bool readOnly)
{
    // Controls that are none of these three keep their input enabled in both modes and only change
    // colour.
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setReadOnly(readOnly);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        memo->setReadOnly(readOnly);
    else if (auto *rich = qobject_cast<QTextEdit *>(control))
        rich->setReadOnly(readOnly);
}

void setColor(QWidget *control, const QColor &color)
{
    QPalette palette = control->palette();
    // Base colours edit backgrounds and Window colours plain widget backgrounds, so both kinds of
    // control show the mode.
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Window, color);
    control->setPalette(palette);
}

TKey layoutKey(qint32 field)
{
    // Keys are "RF." plus the field index padded to four digits: field 7 gives "RF.0007".
    // rightJustified does not truncate, so field 12345 gives "RF.12345".
    return QByteArrayLiteral("RF.") + QByteArray::number(field).rightJustified(4, '0');
}

// Lifts a redraw lock on every way out.
class RedrawLock
{
public:
    // Keeps the previous state so that a nested lock does not switch redrawing back on when the
    // inner lock ends.
    explicit RedrawLock(QWidget *widget) : m_widget(widget), m_wasEnabled(widget->updatesEnabled())
    {
        m_widget->setUpdatesEnabled(false);
    }
    ~RedrawLock()
    {
        // The widget is held through a QPointer, so a panel destroyed while the lock is held is
        // not touched here.
        if (m_widget)
            m_widget->setUpdatesEnabled(m_wasEnabled);
    }
    RedrawLock(const RedrawLock &) = delete;
    RedrawLock &operator=(const RedrawLock &) = delete;

private:
    QPointer<QWidget> m_widget;
    bool m_wasEnabled;
};

} // namespace

TRDBView::TRDBView(QObject *parent)
    : TRDBItem(parent), m_activeColor(QApplication::palette().color(QPalette::Active, QPalette::Base)),
      m_inactiveColor(QColor(0xC0, 0xC0, 0xC0))
{
    // The standard controls are registered first, so classes passed to RegisterControlClass later
    // take precedence over them.
    RDBAdapters::RegisterStandardControls(m_registry);
}

TRDBView::~TRDBView() = default;

void TRDBView::RegisterControlClass(const QMetaObject *controlClass, quint8 typeCode, TClearProc clear,
                                    TLoadProc load, TSaveProc save)
{
    m_registry.Add({controlClass, typeCode, std::move(clear), std::move(load), std::move(save)});
}

QWidget *TRDBView::BoundControl(qint32 index) const
{
    if (index < 0 || index >= qint32(m_bindings.size()))
        throw EListError::outOfBounds(index);
    // May be null: the binding holds a QPointer that clears itself when its control is destroyed.
    return m_bindings[size_t(index)].control;
}

// ---------------------------------------------------------------------------------------------------------
// Binding

void TRDBView::CollectControls()
{
    if (!m_panel)
        return;
    // Fields are removed along with the bindings so that both are rebuilt in the same order and
    // stay index-aligned.
    RemoveAllFields();
    m_bindings.clear();
    visitChildren(m_panel);
}

void TRDBView::visitChildren(QWidget *container)
{
    for (QWidget *control : placedControls(container))
        visit(control);
}

void TRDBView::visit(QWidget *control)
{
    // The tag is checked before the container test, so an excluded container skips its whole
    // subtree.
    if (RDBAdapters::ControlTag(control) == m_excludeTag)
        return;
    if (!placedControls(control).isEmpty()) {
        visitChildren(control);
        return;
    }
    TControlRegistration registration;
    // A control whose class has no registration is skipped without a field.
    if (!m_registry.Lookup(control, registration))
        return;
    // The field and its binding are added in one step; FetchFields and StoreFields rely on field i
    // belonging to binding i.
    AddField(control->objectName(), registration.TypeCode);
    m_bindings.push_back({control, RDBAdapters::ControlClassName(control), registration.Clear,
                          registration.Load, registration.Save});
}

void TRDBView::dropPanel()
{
    m_panel = nullptr;
    RemoveAllFields();
    m_bindings.clear();
}

void TRDBView::SetPanel(QWidget *panel)
{
    m_panel = panel;
    CollectControls();
    // The layout is checked before any item reaches the controls: a foreign item is never loaded.
    if (!CheckLayout()) {
        // Without this, a later First or Refresh could load foreign items into the refused panel.
        dropPanel();
        throw ERDBViewError(QString::fromLatin1(kMsgViewMismatch));
    }
    if (FileAssigned() && ItemCount() > 0)
        First();
    // Colours and read-only state are applied to the newly bound controls, starting from the
    // AutoEdit setting.
    SetEditMode(AutoEdit());
}

void TRDBView::SetFileName(const QString &value)
{
    TRDBItem::SetFileName(value);
    if (!CheckLayout()) {
        // With an empty name, CheckLayout sees no file and returns true, so this recursive call
        // cannot fail again.
        SetFileName(QString());
        throw ERDBViewError(QString::fromLatin1(kMsgViewMismatch));
    }
    if (FileAssigned() && ItemCount() > 0)
        First();
}

// ---------------------------------------------------------------------------------------------------------
// Layout records

QString TRDBView::layoutText(qint32 field) const
{
    const QString className =
        field < qint32(m_bindings.size()) ? m_bindings[size_t(field)].className : QString();
    return QString(Ansi::charToUnicode(Field(field).TypeCode)) + QLatin1Char('.') + FieldName(field) +
           QLatin1Char('.') + className;
}

bool TRDBView::CheckLayout()
{
    // With nothing to compare against, the layout counts as matching.
    if (!FileAssigned() || !m_panel)
        return true;
    // Record RF.0000 marks a container that already holds a layout. Foreign records with no items
    // fall through and are overwritten.
    if (FindAdminItem(layoutKey(0))) {
        if (LayoutMatches())
            return true;
        if (ItemCount() > 0)
            return false;
    }
    WriteLayout();
    return true;
}

bool TRDBView::LayoutMatches()
{
    // A panel that binds nothing never matches stored records, so a container that holds items is
    // refused for such a panel.
    if (FieldCount() == 0)
        return false;
    for (qint32 i = 0; i < FieldCount(); ++i) {
        const TKey key = layoutKey(i);
        // Records past FieldCount are not compared, so extra records do not prevent a match.
        if (!FindAdminItem(key) || ReadAdminString(key) != layoutText(i))
            return false;
    }
    return true;
}

void TRDBView::WriteLayout()
{
    if (ReadOnly())
        return;
    // All old "RF." records are deleted first, so none from a larger earlier layout remain.
    DeleteAdminItems(QByteArrayLiteral("RF."));
    for (qint32 i = 0; i < FieldCount(); ++i)
        WriteAdminString(layoutKey(i), layoutText(i));
}

// ---------------------------------------------------------------------------------------------------------
// Edit mode

void TRDBView::SetActiveColor(const QColor &value)
{
    if (value == m_activeColor)
        return;
    m_activeColor = value;
    // The new colour is shown at once by re-applying the current mode.
    SetEditMode(m_editMode);
}

void TRDBView::SetInactiveColor(const QColor &value)
{
    if (value == m_inactiveColor)
        return;
    m_inactiveColor = value;
    SetEditMode(m_editMode);
}

void TRDBView::SetEditMode(bool on)
{
    // The mode is stored even without a panel; SetPanel applies its own starting mode anyway.
    m_editMode = on;
    if (!m_panel)
        return;
    // Stops each control from repainting separately while every binding's colour changes.
    RedrawLock lock(m_panel);
    for (const TControlInfo &binding : m_bindings) {
        if (!binding.control)
            continue;
        setColor(binding.control, on ? m_activeColor : m_inactiveColor);
        setReadOnly(binding.control, !on);
    }
}

void TRDBView::Loaded()
{
    if (!m_panel)
        return;
    for (const TControlInfo &binding : m_bindings)
        if (binding.control)
            setReadOnly(binding.control, !m_editMode);
}

void TRDBView::focusFirstControl()
{
    if (!m_editMode || !m_panel)
        return;
    // The focus chain is circular over the whole window; one lap at most.
    QWidget *start = m_panel;
    // Stops at null or when the chain comes back round to the panel, so the walk cannot loop
    // forever.
    for (QWidget *w = start->nextInFocusChain(); w != nullptr && w != start; w = w->nextInFocusChain()) {
        // Only controls inside the panel that can take tab focus are chosen; other parts of the
        // window are passed over.
        if (m_panel->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Steps

void TRDBView::DoInsert()
{
    if (!FileAssigned())
        return;
    // Edit mode must come first, because focusFirstControl does nothing outside edit mode.
    SetEditMode(true);
    focusFirstControl();
    TRDBItem::DoInsert();
}

void TRDBView::DoEdit()
{
    if (!FileAssigned())
        return;
    // Edit mode is switched on before Refresh and the base step, so the controls are writable by
    // the time either of them acts.
    SetEditMode(true);
    Refresh();
    TRDBItem::DoEdit();
}

void TRDBView::DoPost()
{
    if (!FileAssigned())
        return;
    // The base post runs only in edit mode; either way, edit mode is left below unless AutoEdit
    // keeps it.
    if (m_editMode)
        TRDBItem::DoPost();
    if (!AutoEdit())
        SetEditMode(false);
}

void TRDBView::DoCancel()
{
    // Edit mode is left even when no file is assigned.
    if (!AutoEdit())
        SetEditMode(false);
    if (FileAssigned())
        TRDBItem::DoCancel();
}

void TRDBView::DoDelete()
{
    if (!FileAssigned())
        return;
    if (!AutoEdit())
        SetEditMode(false);
    TRDBItem::DoDelete();
}

void TRDBView::First()
{
    if (FileAssigned())
        TRDBItem::First();
}

void TRDBView::Last()
{
    if (FileAssigned())
        TRDBItem::Last();
}

void TRDBView::Next()
{
    if (FileAssigned())
        TRDBItem::Next();
}

void TRDBView::Prior()
{
    if (FileAssigned())
        TRDBItem::Prior();
}

void TRDBView::Refresh()
{
    if (FileAssigned())
        TRDBItem::Refresh();
}

void TRDBView::ClearFields()
{
    // The base clears the field streams; each control's clear procedure then empties the control
    // itself.
    TRDBItem::ClearFields();
    for (const TControlInfo &binding : m_bindings)
        if (binding.control)
            binding.clear(binding.control);
}

void TRDBView::FetchFields()
{
    TRDBItem::FetchFields();
    // With no items, the controls keep what they last showed instead of being loaded from empty
    // fields.
    if (ItemCount() > 0) {
        for (size_t i = 0; i < m_bindings.size(); ++i) {
            const TControlInfo &binding = m_bindings[i];
            if (binding.control)
                binding.load(binding.control, Field(qint32(i)).Stream);
        }
    }
    focusFirstControl();
}

void TRDBView::StoreFields()
{
    for (size_t i = 0; i < m_bindings.size(); ++i) {
        const TControlInfo &binding = m_bindings[i];
        QByteArray &stream = Field(qint32(i)).Stream;
        // Save procedures write into a cleared stream, so a destroyed control stores an empty
        // stream rather than the previous item's bytes.
        stream.clear();
        if (binding.control)
            binding.save(binding.control, stream);
    }
    // The base class runs after every stream has been filled from its control.
    TRDBItem::StoreFields();
}
