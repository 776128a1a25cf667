/*
 * Creates the profile window as its own titled top-level window.
 */
#include "ffacrawler/Unit6.h"

TCustomQ::TCustomQ(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("CustomQ"));
    setWindowTitle(QStringLiteral("Customize Search Engine Queries"));
}
