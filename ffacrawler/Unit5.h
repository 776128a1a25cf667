#pragma once

#include <QWidget>

class QLineEdit;

// The FFA crawler window.
class TFFA_Crawler : public QWidget
{
    Q_OBJECT
public:
    explicit TFFA_Crawler(QWidget *parent = nullptr);

    // The program folder, given by the main window (hidden).
    QLineEdit *Pathtxt = nullptr;
};
