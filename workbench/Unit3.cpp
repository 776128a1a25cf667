/*
 * Builds the page-source viewer as its own top-level window, named Source.
 */
#include "workbench/Unit3.h"

TSource::TSource(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Source"));
    setWindowTitle(QStringLiteral("Source"));
}
