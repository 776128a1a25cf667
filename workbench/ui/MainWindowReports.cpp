// Page "Submit Results": the report list and the report view; the report points of the run.
#include "workbench/ui/MainWindow.h"

#include "platform/ui/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ui/FailureGuard.h"
#include "platform/ui/FileListBox.h"
#include "platform/ui/HtmlView.h"
#include "platform/HttpCli.h"
#include "workbench/ReportWriter.h"
#include "workbench/SessionFiles.h"
#include "platform/ui/WidgetNames.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Reports are shown as text: their images are never loaded.
class ReportView : public HtmlView
{
public:
    using HtmlView::HtmlView;
    // Image resources come back as an empty QVariant, so the document draws no image. Every other
    // resource type is still loaded by HtmlView.
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type == QTextDocument::ImageResource)
            return QVariant();
        return HtmlView::loadResource(type, name);
    }
};

} // namespace

// buildReportControls must run before the bottom row is laid out. It styles Lite1, which has to
// exist by then, and it creates BackButton, FarwardButton, Label20 and PrintR, which the loop and
// the PrintR line add. The report list takes one part of the width and the view with its controls
// takes three.
void TTallix::buildResultsPage()
{
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral("Finished Submissions Generated Reports"), page);
    auto *groupLayout = new QVBoxLayout(group);
    reports = named(new FileListBox(group), "reports");
    groupLayout->addWidget(reports);
    layout->addWidget(group, 1);
    auto *right = new QVBoxLayout;
    Lite1 = named(new ReportView(page), "Lite1");
    right->addWidget(Lite1, 1);
    buildReportControls(page);
    auto *bottom = new QHBoxLayout;
    // These three pointers are set only by the buildReportControls call above; before that call
    // they would be null here.
    for (QWidget *w : std::initializer_list<QWidget *>{BackButton, FarwardButton, Label20})
        bottom->addWidget(w);
    bottom->addStretch();
    ResHelp = namedButton(page, "ResHelp", QStringLiteral("Help"));
    bottom->addWidget(PrintR);
    bottom->addWidget(ResHelp);
    right->addLayout(bottom);
    layout->addLayout(right, 3);
    TabbedNotebook1->addTab(page, QStringLiteral("Submit Results"));
}

// Every control is parented to the given page. The default style sheet makes preformatted and
// code-like tags use Courier New, while the rest of a report keeps Times New Roman on a white
// base.
void TTallix::buildReportControls(QWidget *page)
{
    QPalette palette = Lite1->palette();
    palette.setColor(QPalette::Base, Qt::white);
    Lite1->setPalette(palette);
    Lite1->setFont(QFont(QStringLiteral("Times New Roman")));
    Lite1->document()->setDefaultStyleSheet(
        QStringLiteral("pre, tt, code, kbd, samp { font-family: \"Courier New\"; }"));

    BackButton = named(new QPushButton(page), "BackButton");
    BackButton->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    BackButton->setToolTip(QStringLiteral("Back"));
    FarwardButton = named(new QPushButton(page), "FarwardButton");
    FarwardButton->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    FarwardButton->setToolTip(QStringLiteral("Next Report"));
    Label20 = named(new QLabel(page), "Label20");
    PrintR = namedButton(page, "PrintR", QStringLiteral("Print"));
    PrintBox = named(new QTextEdit(page), "PrintBox");
    // PrintBox is never shown: PrintRClick fills it with the report's plain text and prints it.
    PrintBox->hide();

    // The writer gets the window title as it stands when the page is built.
    Report = std::make_shared<ReportWriter>(windowTitle());
    HTTP2 = named(new THttpCli(this), "HTTP2");
}

// Every pointer used here comes from buildReportControls, so that must have run first. The button
// clicks go through Guarded; HTTP2's OnHeaderEnd is connected directly.
void TTallix::connectReportHandlers()
{
    connect(BackButton, &QPushButton::clicked, this, Guarded(this, &TTallix::BackButtonClick));
    connect(FarwardButton, &QPushButton::clicked, this, Guarded(this, &TTallix::FarwardButtonClick));
    connect(PrintR, &QPushButton::clicked, this, Guarded(this, &TTallix::PrintRClick));
    connect(HTTP2, &HttpClientBase::OnHeaderEnd, this, &TTallix::HTTP2HeaderEnd);
}

// ---- Report points ----

void TTallix::ReportBegin()
{
    // One decision for the whole run: a report is either kept whole or not at all.
    m_reportOn = GenReport->isChecked();
    // m_reportActive gates every other report point. ReportRelease clears it, so report calls
    // between runs do nothing until the next ReportBegin.
    m_reportActive = true;
    // Cleared so that a run which saves no report cannot show the previous run's report in
    // ReportRelease.
    m_savedReport.clear();
    Report->Clear();
    if (m_reportOn)
        Report->Head();
}

// A session without a "url" value gets an empty string here, the QHash default.
void TTallix::ReportSessionHead()
{
    if (m_reportOn && m_reportActive)
        Report->SessionHead(SessionName, SessionValues.value(QStringLiteral("url")));
}

void TTallix::ReportLine(const QString &html)
{
    if (m_reportOn && m_reportActive)
        Report->Add(html);
}

void TTallix::ReportEngineLine(const QString &engineName, const QString &result)
{
    if (m_reportOn && m_reportActive)
        Report->EngineLine(engineName, result);
}

// The path is the session name with ".htm" in the reports folder. m_savedReport is cleared before
// the save, so after a failed save it names no file. For example, if session A saves and session B
// fails, the run ends with nothing to show.
void TTallix::ReportSessionEnd()
{
    if (!m_reportOn || !m_reportActive)
        return;
    Report->Footer();
    m_savedReport.clear();
    const QString fileName =
        SessionFiles::PathIn(DataPath(QStringLiteral("\\reports")), SessionName, QStringLiteral(".htm"));
    // A report that cannot be written is logged; the session still ends and the run goes on.
    if (fileName.isEmpty()) {
        Log(QStringLiteral("Report not saved: \"%1\" cannot be a file name.").arg(SessionName));
    } else {
        try {
            // The folder may have been removed while the program runs.
            QDir().mkpath(QFileInfo(fileName).absolutePath());
            Report->Save(fileName);
            m_savedReport = fileName;
        } catch (const Exception &e) {
            Log(QStringLiteral("Report not saved: ") + e.Message());
        }
    }
    // The writer starts over with its head so the next session's lines begin a fresh report;
    // ReportSessionHead then adds that session's part.
    Report->Clear();
    Report->Head();
}

// Called when the run goes idle. The writer is emptied and the list refreshed in every case. The
// last saved report is shown only at the end of a run with reports on. A failure to load it is
// logged instead of raised.
void TTallix::ReportRelease(bool endOfRun)
{
    m_reportActive = false;
    Report->Clear();
    // The reports of this run can be browsed at once.
    reports->Update();
    if (!endOfRun || !m_reportOn || m_savedReport.isEmpty())
        return;
    try {
        Lite1->LoadFromFile(m_savedReport);
        // Only the file name is shown, as stepReport shows a list line's text.
        Label20->setText(QFileInfo(m_savedReport).fileName());
    } catch (const Exception &e) {
        Log(e.Message());
    }
}

// ---- Page handlers ----

void TTallix::BackButtonClick() { stepReport(false); }

void TTallix::FarwardButtonClick() { stepReport(true); }

// The starting row is the current one only if it is selected, otherwise row 0. The row then moves
// one step and stops at either end. With 3 reports and nothing selected, Next goes from row 0 to
// row 1. With row 2 selected, Next stays on row 2 and reloads it.
void TTallix::stepReport(bool forward)
{
    if (reports->count() == 0) {
        Dialogs::Warn(this, QStringLiteral("No Reports"), QStringLiteral("There ar no Reports to open"));
        return;
    }
    int row = reports->currentRow();
    if (row < 0 || !reports->item(row)->isSelected())
        row = 0;
    if (forward && row < reports->count() - 1)
        ++row;
    else if (!forward && row > 0)
        --row;
    reports->setCurrentRow(row);
    const QString name = reports->item(row)->text();
    Label20->setText(name);
    // The reports folder is the current directory.
    Lite1->LoadFromFile(name);
}

// The whole view is selected only to copy its text into PrintBox, then deselected, so what prints
// is plain text without the report's formatting. A set PrintToFile writes a PDF to that file;
// otherwise the default printer is used, and with no printer nothing is printed.
void TTallix::PrintRClick()
{
    PrintBox->clear();
    Lite1->SelectAll();
    PrintBox->setPlainText(Lite1->SelText());
    Lite1->ClearSelection();

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Submission Report"));
    if (!PrintToFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(PrintToFile);
    } else {
        const QPrinterInfo target = QPrinterInfo::defaultPrinter();
        if (target.isNull()) {
            Dialogs::Warn(this, QStringLiteral("No Printer"),
                          QStringLiteral("There is no printer to print the report on."));
            return;
        }
        printer.setPrinterName(target.printerName());
    }
    PrintBox->print(&printer);
}
