/*
 * Builds a plain META tag creator window: the session list beside an HTML help view that gets
 * twice its stretch, plus a line edit for the program folder that stays hidden and outside the
 * layout.
 */
#include "metatags/Unit4.h"

#include "platform/HtmlView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>

TMeta_Creator::TMeta_Creator(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Meta_Creator"));
    setWindowTitle(QStringLiteral("Meta Tag Creator"));
    auto *layout = new QHBoxLayout(this);
    SesList = new QListWidget(this);
    SesList->setObjectName(QStringLiteral("SesList"));
    Help1 = new HtmlView(this);
    Help1->setObjectName(QStringLiteral("Help1"));
    Path2 = new QLineEdit(this);
    Path2->setObjectName(QStringLiteral("Path2"));
    Path2->hide();
    layout->addWidget(SesList, 1);
    layout->addWidget(Help1, 2);
}
