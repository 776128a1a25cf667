/*
 * Routes every message box and file dialog through one process-wide State, which replaces the
 * screen with queues in test mode. MessageBox records each box in shown and then either takes a
 * queued answer, calls the unanswered handler and falls back to a default, or builds the box with
 * BuildBox and runs it. OpenFileName and SaveFileName draw from the file-name queue in test mode.
 * The test seams fill the queues, read back the record and clear it between tests.
 */
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QQueue>
#include <QSortFilterProxyModel>

#include <utility>

namespace {

// ClearShown empties the record and both queues but leaves testMode, the handler and lastOpen as
// they are.
struct State {
    bool testMode = false;
    QQueue<QMessageBox::StandardButton> answers;
    QQueue<QString> fileNames;
    QList<Dialogs::Shown> shown;
    Dialogs::FileDialogRequest lastOpen;
    std::function<void(const Dialogs::Shown &)> unanswered;
};

// Leaves the named files out of a file dialog's listing; folders stay.
class HiddenNamesFilter : public QSortFilterProxyModel
{
public:
    HiddenNamesFilter(const QStringList &names, QObject *parent)
        : QSortFilterProxyModel(parent), m_names(names)
    {
    }

protected:
    // Folders always pass so the user can still browse; a file passes unless its name matches one
    // in m_names in any case, so Setup.INI is hidden by setup.ini.
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const QModelIndex index = sourceModel()->index(row, 0, parent);
        const QString name = index.data().toString();
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (files && files->isDir(index))
            return true;
        return !m_names.contains(name, Qt::CaseInsensitive);
    }

private:
    QStringList m_names;
};

State &state()
{
    // A function-local static, built on first use and kept for the whole process.
    static State s;
    return s;
}

QMessageBox::Icon toQt(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Exclamation:
        return QMessageBox::Warning;
    case Dialogs::Icon::Error:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QString nextFileName()
{
    State &s = state();
    // An empty queue yields an empty string, which callers read as a cancelled dialog.
    return s.fileNames.isEmpty() ? QString() : s.fileNames.dequeue();
}

} // namespace

namespace Dialogs {

QMessageBox::StandardButton MessageBox(QWidget *parent, const QString &caption, const QString &text, Icon icon,
                                       QMessageBox::StandardButtons buttons)
{
    State &s = state();
    // Recorded before anything else, in test mode and out of it, so ShownBoxes lists every box.
    s.shown.append(Shown{caption, text, icon});
    if (s.testMode) {
        if (!s.answers.isEmpty())
            return s.answers.dequeue();
        if (s.unanswered) {
            // Copies: the handler may clear what was shown or set another handler.
            const auto handler = s.unanswered;
            handler(Shown(s.shown.constLast()));
        }
        // The default is No when No is offered, otherwise OK when offered, otherwise NoButton, so
        // a Yes/No question answers No.
        if (buttons.testFlag(QMessageBox::No))
            return QMessageBox::No;
        return buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::NoButton;
    }
    const std::unique_ptr<QMessageBox> box = BuildBox(parent, caption, text, icon, buttons);
    return static_cast<QMessageBox::StandardButton>(box->exec());
}

std::unique_ptr<QMessageBox> BuildBox(QWidget *parent, const QString &caption, const QString &text, Icon icon,
                                      QMessageBox::StandardButtons buttons)
{
    // Plain text: a message that quotes a tag ("<head>") must show it, not render it.
    auto box = std::make_unique<QMessageBox>(toQt(icon), caption, Breakable(text), buttons, parent);
    box->setTextFormat(Qt::PlainText);
    return box;
}

QString Breakable(const QString &text)
{
    // For a run of 35 letters with no separator, a break follows the 30th letter and the last 5
    // letters come after it.
    constexpr qsizetype kLongRun = 30;
    const QChar breakHere(0x200B); // zero-width space
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype runStart = 0;
    // The loop goes one past the end so that the last run, which no blank closes, is still
    // flushed.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace())
            continue;
        const QStringView run = QStringView(text).mid(runStart, i - runStart);
        if (run.size() <= kLongRun) {
            out += run;
        } else {
            // Counted within the run only and reset at each separator, so up to 30 characters can
            // follow the last separator before the next forced break.
            qsizetype sinceBreak = 0;
            for (const QChar c : run) {
                out += c;
                ++sinceBreak;
                if (c == u'/' || c == u'\\' || sinceBreak >= kLongRun) {
                    out += breakHere;
                    sinceBreak = 0;
                }
            }
        }
        // The blank that ended the run is copied as it was.
        if (i < text.size())
            out += text[i];
        runStart = i + 1;
    }
    return out;
}

void Warn(QWidget *parent, const QString &caption, const QString &text)
{
    MessageBox(parent, caption, text, Icon::Exclamation, QMessageBox::Ok);
}

void Inform(QWidget *parent, const QString &text)
{
    MessageBox(parent, QStringLiteral("Information"), text, Icon::Information, QMessageBox::Ok);
}

bool Ask(QWidget *parent, const QString &caption, const QString &text)
{
    return MessageBox(parent, caption, text, Icon::Question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

QString OpenFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter,
                     const QStringList &hiddenNames)
{
    // Recorded before the test-mode check, so tests can read what a dialog asked for even though
    // none is shown.
    state().lastOpen = FileDialogRequest{folder, hiddenNames};
    if (state().testMode)
        return nextFileName();
    // With nothing to hide, the platform's own dialog is used.
    if (hiddenNames.isEmpty())
        return QFileDialog::getOpenFileName(parent, caption, folder, filter);
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Only Qt's own dialog lets a model leave files out.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog owns the filter, so the filter goes with the dialog.
    dialog.setProxyModel(new HiddenNamesFilter(hiddenNames, &dialog));
    // Cancel, or acceptance with no file, gives the empty string that callers treat as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString SaveFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    if (state().testMode)
        return nextFileName();
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

void SetTestMode(bool on)
{
    state().testMode = on;
}

bool TestMode()
{
    return state().testMode;
}

void QueueAnswer(QMessageBox::StandardButton button)
{
    state().answers.enqueue(button);
}

void SetUnansweredBoxHandler(std::function<void(const Shown &)> handler)
{
    state().unanswered = std::move(handler);
}

void QueueFileName(const QString &fileName)
{
    state().fileNames.enqueue(fileName);
}

FileDialogRequest LastOpenDialog()
{
    return state().lastOpen;
}

const QList<Shown> &ShownBoxes()
{
    return state().shown;
}

void ClearShown()
{
    State &s = state();
    s.shown.clear();
    s.answers.clear();
    s.fileNames.clear();
}

// Counts both queues together, so a test can check that every prepared answer and name was used.
int PendingAnswers()
{
    return static_cast<int>(state().answers.size() + state().fileNames.size());
}

} // namespace Dialogs
