#pragma once

// TRDBView: binds the controls of one panel to the fields of a container's items. Every control of the
// panel whose class has a registered adapter (recordfile/ui/RDBAdapters.h) becomes one field, named after
// its objectName; showing an item loads the controls, posting stores them. In edit mode (after
// BeginInsert or BeginEdit) the bound controls are writable and take ActiveColor; otherwise edit
// controls are read-only and all bound controls take InactiveColor.
//
// The container records the panel's layout as admin items "RF.0000", "RF.0001", ... (one per field,
// text: type code as one character, ".", control name, ".", control class name). A container whose
// records describe other fields and that holds items is refused with ERDBViewError "File doesn't match
// panel" before any of its items is loaded into the controls; one without records, or with foreign
// records but no items, is accepted and gets the panel's records (none while ReadOnly is on).
//
// Walking the panel: a tab widget's pages in page order, any other widget's child widgets in the order
// they were placed on it. A control whose Tag (RDBAdapters::ControlTag) equals ExcludeTag is skipped
// with everything inside it; a widget holding child controls is walked, never bound. The view does not
// own the panel; controls destroyed while bound are skipped from then on.

#include "recordfile/ui/RDBAdapters.h"
#include "recordfile/RDBItem.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <vector>

class QMetaObject;

class TRDBView : public TRDBItem
{
    Q_OBJECT

public:
    explicit TRDBView(QObject *parent = nullptr);
    ~TRDBView() override;

    QWidget *Panel() const { return m_panel; }
    // Binds the panel's controls; with a file open, checks the layout (refusing the panel with
    // ERDBViewError when it does not match) and shows the first item.
    void SetPanel(QWidget *panel);
    // Opens the container (creating an empty one when missing), checks the layout and shows the first
    // item; a container that does not match the panel is closed again and ERDBViewError raised.
    // The empty name closes the container.
    void SetFileName(const QString &value) override;

    QColor ActiveColor() const { return m_activeColor; }
    void SetActiveColor(const QColor &value);
    QColor InactiveColor() const { return m_inactiveColor; }
    void SetInactiveColor(const QColor &value);
    int ExcludeTag() const { return m_excludeTag; }
    void SetExcludeTag(int value) { m_excludeTag = value; }
    bool EditMode() const { return m_editMode; }

    // A class registered later takes precedence for itself and its descendants.
    void RegisterControlClass(const QMetaObject *controlClass, quint8 typeCode, TClearProc clear,
                              TLoadProc load, TSaveProc save);
    // Rebuilds the fields and bindings from the panel; nothing without a panel.
    void CollectControls();
    bool CheckLayout();
    bool LayoutMatches();
    void WriteLayout();
    void SetEditMode(bool on);
    // Applies the read-only state of the edit mode to the bound edit controls again (after the window
    // that holds the panel has been built).
    void Loaded();

    // The control bound to field index; null when it has been destroyed.
    QWidget *BoundControl(qint32 index) const;

    void DoInsert() override;
    void DoEdit() override;
    void DoPost() override;
    void DoCancel() override;
    void DoDelete() override;
    void First() override;
    void Last() override;
    void Next() override;
    void Prior() override;
    void Refresh() override;
    void ClearFields() override;
    void FetchFields() override;
    void StoreFields() override;

private:
    struct TControlInfo
    {
        QPointer<QWidget> control;
        QString className;
        TClearProc clear;
        TLoadProc load;
        TSaveProc save;
    };

    void visitChildren(QWidget *container);
    void visit(QWidget *control);
    void focusFirstControl();
    // The panel is refused: it is dropped with its fields and bindings, so nothing reaches its controls.
    void dropPanel();
    QString layoutText(qint32 field) const;

    TRegisteredControlList m_registry;
    std::vector<TControlInfo> m_bindings;
    QColor m_activeColor;
    QColor m_inactiveColor;
    bool m_editMode = false;
    int m_excludeTag = -999;
    QPointer<QWidget> m_panel;
};
