#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class TTallix;

// The database update's progress box, opened by the main window's "DB Update". It shows the
// status line and the extraction progress; its Cancel ends the download of the main window's
// update client. Lives for the whole program run, hidden until an update starts.
class TUpdateBox : public QWidget
{
    Q_OBJECT
public:
    explicit TUpdateBox(QWidget *parent = nullptr);

public Q_SLOTS:
    // Once, right after creation: takes the main window's icon and remembers the window.
    void FormCreate(TTallix *main);
    void UpdateAbortClick();

public:
    QLabel *InfoLabel = nullptr;
    QPushButton *UpdateAbort = nullptr;
    QProgressBar *UpdateBar1 = nullptr;

private:
    TTallix *m_main = nullptr;
};
