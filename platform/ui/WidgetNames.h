#pragma once

#include <QPushButton>
#include <QString>

// Controls carry their names as object names, so tests and the other windows find them.
template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

inline QPushButton *namedButton(QWidget *parent, const char *name, const QString &caption)
{
    return named(new QPushButton(caption, parent), name);
}
