/*
 * Builds the database update progress box as its own top-level window.
 */
#include "workbench/Unit2.h"

TUpdateBox::TUpdateBox(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("UpdateBox"));
    setWindowTitle(QStringLiteral("Database Update"));
}
