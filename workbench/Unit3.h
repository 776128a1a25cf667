#pragma once

#include <QWidget>

// The page-source viewer.
class TSource : public QWidget
{
    Q_OBJECT
public:
    explicit TSource(QWidget *parent = nullptr);
};
