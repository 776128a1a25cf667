// Batch submission: the session posted to every batch site before the engines.
#include "workbench/ui/MainWindow.h"

#include "platform/Exception.h"
#include "platform/HttpCli.h"
#include "platform/IniFile.h"
#include "workbench/BatchSites.h"
#include "workbench/EngineRequest.h"
#include "workbench/ReportWriter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

#include <exception>

namespace {

// Result text given to a batch that sent no header or whose status was judged a failure;
// CountBatchPages then counts its pages as failed.
const QString kCantFindHost = QStringLiteral("Cant Find Host... Check your internet Connection");

// Counters never wrap, whatever the page lists claim.
int saturatingAdd(int a, int b)
{
    // Both ints are summed as qint64, so the sum cannot overflow before it is capped. For example,
    // 999,999,990 + 20 gives 1,000,000,000. Negative sums pass through unchanged.
    constexpr int kLimit = 1000000000;
    return static_cast<int>(qMin<qint64>(qint64(a) + b, kLimit));
}

} // namespace

void TTallix::SubmitBatches()
{
    // A second call made while the batches run, for instance from events pumped during a post,
    // returns at once and posts nothing.
    if (m_batchRunning)
        return;
    m_batchRunning = true;
    StartReady = true;
    SubPause->setEnabled(false);
    SubStop->setEnabled(false);
    // Whatever a batch does, the run gets Pause and Stop back and starts its engines clean.
    const auto done = qScopeGuard([this] {
        SubPause->setEnabled(true);
        SubStop->setEnabled(true);
        LastStatus = 0;
        ResultText.clear();
        m_batchRunning = false;
    });

    Log(QStringLiteral("Getting batch info."));
    ReportLine(QStringLiteral("<b><font color=\"#0000FF\">Starting Batch Submission</font></b>"));
    const IniFile batchList(DataPath(QStringLiteral("\\data\\batch.vqr")));
    const QStringList sections = BatchSites::Sections(batchList);
    // The total is reset once per call. BatchPageCount is reset for each section, so the "this
    // batch" line counts only the current section.
    BatchPageTotal = 0;
    for (const QString &section : sections) {
        // Once the window is closed nothing more goes out.
        if (m_closed)
            break;
        BatchPageCount = 0;
        submitBatch(batchList, section);
    }

    Log(QStringLiteral(" "));
    Log(QStringLiteral("Finished batch submissions"));
    ReportLine(QStringLiteral("<br><b><center>Finished batch submissions</b></center>"));
    const QString total = QString::number(BatchPageTotal);
    Log(QStringLiteral("There are currently ") + total +
        QStringLiteral(" sites submitted to in all batches"));
    ReportLine(QStringLiteral("<br>There are currently ") + total +
               QStringLiteral(" sites submitted to in all batches"));
    Log(QStringLiteral(" "));
    Log(QStringLiteral("Starting database submissions"));
    ReportLine(QStringLiteral(
        "<hr><br><b><center><font color=\"#0000FF\"> Starting database submissions</font></center></b>"));
}

void TTallix::submitBatch(const IniFile &batchList, const QString &section)
{
    // A batch that cannot be posted counts as failed; the next batch still goes.
    QString host = section;
    bool answered = false;
    try {
        const BatchSites::Site site = BatchSites::ReadSite(batchList, section);
        host = BatchSites::Host(site);
        // The body buffer lives on this stack frame and HTTP2 only holds a pointer to it.
        QBuffer body;
        body.setData(BatchSites::Body(site, SessionValues, CategoryTable.get()));
        body.open(QIODevice::ReadOnly);
        HTTP2->SetRequestBody(&body);
        HTTP2->SetURL(site.cgiur);
        HTTP2->SetReference(QString());
        HTTP2->SetBlockingTimeoutMs(BatchTimeoutMs);
        HTTP2->SetConnectTimeoutMs(BatchTimeoutMs);
        // Declared after body, so it runs before body is destroyed. HTTP2 never keeps a pointer to
        // a dead buffer, even when a later line throws.
        const auto release = qScopeGuard([this] { HTTP2->SetRequestBody(nullptr); });

        Log(QStringLiteral("Contacting: ") + host);
        ReportLine(QStringLiteral("<hr><font color=\"#008000\"><b> Contacting </b></font>") +
                   ReportWriter::Escape(host) + QStringLiteral("<br>"));
        // Cleared before each post so that a header from the previous batch is not taken as this
        // batch's answer; HTTP2HeaderEnd sets it.
        m_batchHeaderSeen = false;
        try {
            HTTP2->PostBlocking();
        } catch (const EHttpException &) {
            // The judgement cancels the transfer once the header is in, so an error is the rule.
        }
        answered = m_batchHeaderSeen;
    } catch (const Exception &e) {
        Log(QStringLiteral("Batch %1: %2").arg(section, e.Message()));
        answered = false;
    } catch (const std::exception &e) {
        Log(QStringLiteral("Batch %1: %2").arg(section, QString::fromUtf8(e.what())));
        answered = false;
    }
    // No header (no connection, no answer in time) or a status the run counts as failed.
    if (!answered || !EngineRequest::Judge(LastStatus, ResultText).ok) {
        Log(QStringLiteral(" Cant Find Host"));
        LastStatus = 404;
        ResultText = kCantFindHost;
    }

    Log(QStringLiteral(" "));
    Log(QStringLiteral("Getting current batch information from : ") + host);
    Log(QStringLiteral(" "));
    const QString hostHtml = ReportWriter::Escape(host);
    ReportLine(
        QStringLiteral("<center><b>Getting current batch information from : </b><font color=\"#0000FF\">") +
        hostHtml + QStringLiteral("</font></center><br>"));
    CountBatchPages(section);
    // Any status of 404 or over is reported as a failure of every page, matching the test in
    // CountBatchPages.
    if (LastStatus >= 404) {
        Log(QStringLiteral("Submission to all ") + host + QStringLiteral(" pages failed."));
        Log(host + QStringLiteral(" Server may be busy or down for maintenance."));
        ReportLine(QStringLiteral("<br><br>Submission to all ") + hostHtml +
                   QStringLiteral(" pages <font color=\"#FF0000\"> failed.</font>"));
        ReportLine(QStringLiteral("<br><font color=\"#0000FF\">") + hostHtml +
                   QStringLiteral("</font> Server may be busy or down for maintenance."));
    } else {
        Log(QStringLiteral("Submission to all ") + host + QStringLiteral(" pages succeeded."));
        ReportLine(QStringLiteral("<br><br>Submission to all <font color=\"#0000FF\">") + hostHtml +
                   QStringLiteral("</font> pages <font color=\"#0000FF\">succeeded.</font>"));
    }
    ReportLine(QStringLiteral("<br>Time of submission was: ") + ReportWriter::Escape(Report->Now()));
    const QString pages = QString::number(BatchPageCount);
    Log(QStringLiteral("There are currently ") + pages + QStringLiteral(" sites submitted in this batch"));
    ReportLine(QStringLiteral("<br>There are currently ") + pages +
               QStringLiteral(" sites submitted in this batch"));
}

// Runs when the response header of a batch post is complete. Only status and reason are judged,
// and the body is never read.
void TTallix::HTTP2HeaderEnd()
{
    m_batchHeaderSeen = true;
    const EngineRequest::Judgement judgement =
        EngineRequest::Judge(HTTP2->ResponseStatus(), HTTP2->ResponseReason());
    LastStatus = judgement.status;
    ResultText = judgement.result;
    // The cancel ends PostBlocking in submitBatch, which catches the resulting EHttpException.
    HTTP2->CancelRequest();
}

void TTallix::CountBatchPages(const QString &section)
{
    // A problem with the page count is only logged; whatever pages were still counted are added.
    const BatchSites::PageCount count = BatchSites::CountPages(DataPath(QStringLiteral("\\data")), section);
    if (!count.problem.isEmpty())
        Log(QStringLiteral("Batch %1: %2").arg(section, count.problem));
    const int n = count.pages;
    // Zero or negative counts leave every counter and bar as it was.
    if (n <= 0)
        return;
    // All pages of a batch share one judgement, so they are counted in one step.
    BatchPageTotal = saturatingAdd(BatchPageTotal, n);
    BatchPageCount = saturatingAdd(BatchPageCount, n);
    Submitted->setText(QString::number(BatchPageTotal));
    // Counter labels are read back with toInt, so a label that does not hold a number counts from
    // 0.
    Posting_to->setText(QString::number(saturatingAdd(Posting_to->text().toInt(), n)));
    if (LastStatus >= 404) {
        Failed->setText(QString::number(saturatingAdd(Failed->text().toInt(), n)));
        // Bar4 gets the new failed count plus one. For example, with Failed at 3 and n = 5, Failed
        // shows 8 and Bar4 is set to 9, clamped by setBar.
        setBar(Bar4, saturatingAdd(Failed->text().toInt(), 1));
    } else {
        Successfull->setText(QString::number(saturatingAdd(Successfull->text().toInt(), n)));
        setBar(Bar3, saturatingAdd(Successfull->text().toInt(), 1));
    }
    // Lets pending events run, among them the repaint of the labels just set, while the batch loop
    // holds control between blocking posts.
    QCoreApplication::processEvents();
    // Bar1 and Bar2 both follow the running total of all batches, not the count of this batch.
    setBar(Bar1, BatchPageTotal);
    setBar(Bar2, BatchPageTotal);
}

void TTallix::setBar(QProgressBar *bar, int value)
{
    // Clamps into the bar's own range. For a bar of 0..100, a value of 130 sets 100 and −5 sets 0.
    bar->setValue(qBound(bar->minimum(), value, bar->maximum()));
}
