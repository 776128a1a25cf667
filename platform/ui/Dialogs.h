#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

// Every message box and file dialog of the program goes through here, so a test can answer the
// next ones in advance and read back what was shown. In test mode nothing is ever shown on screen:
// a box without a queued answer takes its first-listed button (OK, or No for a question), a file
// dialog without a queued name is cancelled.
namespace Dialogs {

enum class Icon { Information, Exclamation, Error, Question };

struct Shown {
    QString caption;
    QString text;
    Icon icon = Icon::Information;
};

// The box: caption, text, icon and buttons; returns the button pressed.
QMessageBox::StandardButton MessageBox(QWidget *parent, const QString &caption, const QString &text, Icon icon,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok);
// The box MessageBox shows, not yet shown; its text may break inside long paths and addresses.
std::unique_ptr<QMessageBox> BuildBox(QWidget *parent, const QString &caption, const QString &text, Icon icon,
                                      QMessageBox::StandardButtons buttons);
// The text with an invisible break opportunity after each path separator, and at least every
// 30 characters, of every run longer than that without a blank, so a box wraps a long path instead
// of growing wider than the screen.
QString Breakable(const QString &text);
// A problem the user can fix: exclamation icon, OK.
void Warn(QWidget *parent, const QString &caption, const QString &text);
// "Information" notice with an OK button.
void Inform(QWidget *parent, const QString &text);
// Yes/No question; true for Yes.
bool Ask(QWidget *parent, const QString &caption, const QString &text);

// Returns an empty string when cancelled. Files named in hiddenNames (any case) are not listed.
QString OpenFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter,
                     const QStringList &hiddenNames = {});
QString SaveFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter);

// Test seams.
void SetTestMode(bool on);
bool TestMode();
void QueueAnswer(QMessageBox::StandardButton button);
// In test mode, a box that finds no queued answer is handed to this (when set) before it takes its
// first-listed button, so that a test can fail on a box it did not expect instead of having it
// answered quietly. An empty function removes it.
void SetUnansweredBoxHandler(std::function<void(const Shown &)> handler);
void QueueFileName(const QString &fileName);
const QList<Shown> &ShownBoxes();
// The last open dialog asked for: its folder and the names it hides.
struct FileDialogRequest {
    QString folder;
    QStringList hiddenNames;
};
FileDialogRequest LastOpenDialog();
void ClearShown();
// Number of queued answers and file names not yet used.
int PendingAnswers();

} // namespace Dialogs
