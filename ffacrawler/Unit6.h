#pragma once

#include <QWidget>

// The search-profile window and editor.
class TCustomQ : public QWidget
{
    Q_OBJECT
public:
    explicit TCustomQ(QWidget *parent = nullptr);

    // -- profile window --
    // -- end profile window --

    // -- profile store --
    // -- end profile store --
};
