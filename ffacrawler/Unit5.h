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

    // -- window, crawl control, search queries and custom databases --
    // -- end window, crawl control, search queries and custom databases --

    // -- page crawl, link and form harvesting --
    // -- end page crawl, link and form harvesting --
};
