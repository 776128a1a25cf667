/*
 * Builds the page-source window and runs its fetch. The constructor lays out the coloured memo,
 * the Abort/Close panel and a two-panel status bar, and sets up the HttpGet client whose signals
 * drive the status text. GetSource points the client at a local buffer and blocks until the fetch
 * ends. It then loads whatever the buffer holds into the memo, on success and on failure alike.
 * Abort cancels the running request, and HttpGetRequestDone reports either success or the failure
 * text.
 */
#include "workbench/ui/SourceViewer.h"

#include "colormemo/ui/ColorMemo.h"
#include "colormemo/ui/MemoPresets.h"
#include "platform/ui/FailureGuard.h"
#include "platform/HttpCli.h"
#include "platform/ui/WidgetNames.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ProxySettings.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

TSource::TSource(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Source"));
    setWindowTitle(QStringLiteral("Source"));
    resize(640, 480);

    auto *layout = new QVBoxLayout(this);
    SourceBox = new TColorMemo(this);
    SetupSourceViewerMemo(*SourceBox);
    layout->addWidget(SourceBox, 1);

    Panel1 = named(new QWidget(this), "Panel1");
    auto *panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    Label2 = named(new QLabel(Panel1), "Label2");
    panel->addWidget(Label2, 1);
    Abort = namedButton(Panel1, "Abort", QStringLiteral("Abort"));
    // Abort is enabled only while GetSource waits on a fetch.
    Abort->setEnabled(false);
    panel->addWidget(Abort);
    Button1 = namedButton(Panel1, "Button1", QStringLiteral("Close"));
    panel->addWidget(Button1);
    layout->addWidget(Panel1);

    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    // Panel 0 is a fixed label; SetStatus writes only panel 1.
    StatusPanels[0] = new QLabel(QStringLiteral("Status:"), StatusBar1);
    StatusPanels[0]->setFixedWidth(50);
    StatusPanels[1] = new QLabel(StatusBar1);
    StatusBar1->addWidget(StatusPanels[0]);
    StatusBar1->addWidget(StatusPanels[1], 1);
    layout->addWidget(StatusBar1);

    HttpGet = named(new THttpCli(this), "HttpGet");
    HttpGet->SetAgent(QStringLiteral("Mozilla/3.0 (compatible)"));
    HttpGet->SetAccept(QStringLiteral("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"));
    HttpGet->SetNoCache(false);

    connect(Abort, &QPushButton::clicked, this, Guarded(this, &TSource::AbortClick));
    connect(Button1, &QPushButton::clicked, this, Guarded(this, &TSource::Button1Click));
    connect(HttpGet, &THttpCli::OnCommand, this, Guarded(this, &TSource::HttpGetCommand));
    connect(HttpGet, &THttpCli::OnDocData, this, Guarded(this, &TSource::HttpGetDocData));
    connect(HttpGet, &THttpCli::OnRequestDone, this, Guarded(this, &TSource::HttpGetRequestDone));
}

TSource::~TSource() = default;

void TSource::SetStatus(const QString &text) { StatusPanels[1]->setText(text); }

void TSource::CheckIdle() const
{
    // The error carries the client's current response status and HttpErrorCode::None.
    if (HttpGet->Busy())
        throw EHttpException(QStringLiteral("HTTP component is busy"), HttpGet->ResponseStatus(),
                             HttpErrorCode::None);
}

void TSource::FormCreate(TTallix *main)
{
    setWindowIcon(main->windowIcon());
    // Proxy values are applied only when the main window's proxy option yields settings; otherwise
    // HttpGet keeps its defaults.
    if (const auto proxy = ProxySettings::OnPanel(main))
        proxy->ApplyTo(*HttpGet);
}

void TSource::GetSource()
{
    // Checked before the sink is replaced: a running fetch keeps its stream.
    CheckIdle();
    Abort->setEnabled(true);
    // The buffer lives in this stack frame, so the sink must be cleared before GetSource returns;
    // showArrived does that on both the normal and the throwing path.
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    HttpGet->SetResponseSink(&stream);
    // The window may go away while the fetch waits (the program ends); then nothing is shown.
    const QPointer<TSource> self(this);
    const auto showArrived = [&] {
        if (!self)
            return;
        HttpGet->SetResponseSink(nullptr);
        SourceBox->LoadLinesFromBytes(stream.data());
        Abort->setEnabled(false);
    };
    try {
        HttpGet->FetchBlocking();
    } catch (...) {
        showArrived();
        // The partial page is shown first, then the original exception goes on to the caller
        // unchanged.
        throw;
    }
    showArrived();
}

void TSource::AbortClick() { HttpGet->CancelRequest(); }

void TSource::Button1Click() { hide(); }

void TSource::HttpGetCommand() { SetStatus(QStringLiteral("Connected...")); }

void TSource::HttpGetDocData()
{
    SetStatus(QStringLiteral("Loading Source (") + QString::number(HttpGet->ReceivedBytes()) + u')');
}

void TSource::HttpGetRequestDone()
{
    // "Done.." reads as success: a fetch that brought no whole page says that it failed, and why.
    const QString failure = HttpGet->FailureText();
    // An empty FailureText means the fetch succeeded; the status then reads "Done.." followed by
    // the server's response reason.
    SetStatus(failure.isEmpty() ? QStringLiteral("Done..") + HttpGet->ResponseReason()
                                : QStringLiteral("Failed..") + failure);
}
