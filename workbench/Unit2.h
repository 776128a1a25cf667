#pragma once

#include <QWidget>

// The database update's progress box (opened by "DB Update").
class TUpdateBox : public QWidget
{
    Q_OBJECT
public:
    explicit TUpdateBox(QWidget *parent = nullptr);
};
