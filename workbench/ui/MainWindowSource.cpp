// The Engine Database page's "Source" button: the page-source viewer for the engine in the editor.
#include "workbench/ui/MainWindow.h"

#include "colormemo/ui/ColorMemo.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureGuard.h"
#include "platform/HttpCli.h"
#include "workbench/EngineRecord.h"
#include "workbench/ui/SourceViewer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

void TTallix::connectSourceHandlers()
{
    connect(VSource, &QPushButton::clicked, this, Guarded(this, &TTallix::VSourceClick));
}

void TTallix::VSourceClick()
{
    TSource *viewer = m_source;
    if (!viewer)
        return;
    // A fetch in progress keeps its window, its stream and the text it will show.
    viewer->CheckIdle();
    const QString url = FieldEdit(EngineRecord::Site_Url)->text().trimmed();
    if (url.isEmpty()) {
        Dialogs::Warn(this, QStringLiteral("Source"), QStringLiteral("The engine has no site URL to fetch."));
        return;
    }

    viewer->show();
    viewer->raise();
    viewer->SourceBox->Clear();
    viewer->Label2->setText(Site_Name->text());
    viewer->HttpGet->SetURL(url);
    viewer->SetStatus(QStringLiteral("Contacting.. ") + Site_Name->text());

    const QPointer<TSource> alive(viewer);
    try {
        viewer->GetSource();
    } catch (const HttpErrorBase &) {
        // The program is ending: nobody is left to read about the fetch it cut off.
        if (m_closed || !alive)
            return;
        throw;
    }
}
