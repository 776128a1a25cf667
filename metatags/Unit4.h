#pragma once

#include <QWidget>

class QLineEdit;
class QListWidget;
class HtmlView;

// The META tag creator window.
class TMeta_Creator : public QWidget
{
    Q_OBJECT
public:
    explicit TMeta_Creator(QWidget *parent = nullptr);

    QListWidget *SesList = nullptr;
    HtmlView *Help1 = nullptr;
    // The program folder, given by the main window (hidden).
    QLineEdit *Path2 = nullptr;
};
