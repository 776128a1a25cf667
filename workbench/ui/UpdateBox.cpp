/*
 * Builds the small status window shown during the database update: an elided status label beside a
 * Cancel button, with a progress bar that stays hidden until extraction starts. The main window
 * writes the label and the bar. Cancel only asks the main window's HttpCli2 to cancel its request,
 * so it has an effect only during the download.
 */
#include "workbench/ui/UpdateBox.h"

#include "platform/ui/ElidedLabel.h"
#include "platform/ui/FailureGuard.h"
#include "platform/HttpCli.h"
#include "workbench/ui/MainWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TUpdateBox::TUpdateBox(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("UpdateBox"));
    setWindowTitle(QStringLiteral("UpdateBox"));
    resize(440, 70);

    // Room for the status row and the progress bar within the box's 70 pixels; a long status is
    // elided rather than widening the box.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    auto *row = new QHBoxLayout;
    InfoLabel = new ElidedLabel(QStringLiteral("Status:"), Qt::ElideRight, this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    UpdateAbort = new QPushButton(QStringLiteral("Cancel"), this);
    UpdateAbort->setObjectName(QStringLiteral("UpdateAbort"));
    row->addWidget(InfoLabel, 1);
    row->addWidget(UpdateAbort);
    layout->addLayout(row);
    UpdateBar1 = new QProgressBar(this);
    UpdateBar1->setObjectName(QStringLiteral("UpdateBar1"));
    // Each extracted file resets the range to run from 0 up to that file's unpacked size.
    UpdateBar1->setRange(0, 100);
    UpdateBar1->hide();
    layout->addWidget(UpdateBar1);

    connect(UpdateAbort, &QPushButton::clicked, this, Guarded(this, &TUpdateBox::UpdateAbortClick));
}

void TUpdateBox::FormCreate(TTallix *main)
{
    m_main = main;
    if (main)
        setWindowIcon(main->windowIcon());
}

void TUpdateBox::UpdateAbortClick()
{
    // Does nothing until FormCreate has supplied a main window, or while that window has no
    // client.
    if (m_main && m_main->HttpCli2)
        m_main->HttpCli2->CancelRequest();
}
