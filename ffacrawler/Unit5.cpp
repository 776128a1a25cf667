/*
 * Builds the crawler as a top-level window with a hidden line edit for the program folder.
 */
#include "ffacrawler/Unit5.h"

#include <QLineEdit>

TFFA_Crawler::TFFA_Crawler(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FFA_Crawler"));
    setWindowTitle(QStringLiteral("FFA Crawler"));
    Pathtxt = new QLineEdit(this);
    Pathtxt->setObjectName(QStringLiteral("Pathtxt"));
    Pathtxt->hide();
}
