// The Engine Database page's "DB Update": download, test and install of the shipped databases.
#include "workbench/ui/MainWindow.h"

#include "platform/ui/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ui/FailureGuard.h"
#include "platform/HttpCli.h"
#include "platform/IniFile.h"
#include "platform/TextLines.h"
#include "workbench/ui/UpdateBox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>

namespace {

const QString kDefaultUpdateHost = QStringLiteral("update.brevane.invalid");
// A database download over a slow line takes minutes; Cancel ends it sooner.
constexpr int kDownloadTimeoutMs = 10 * 60 * 1000;

int barValue(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

// Moves every file below from into the same place below to, replacing what is there; folders are
// made as needed.
void moveFilesInto(const QString &from, const QString &to)
{
    const QDir source(from);
    const QDir target(to);
    QDirIterator folders(from, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                         QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        const QString folder = target.filePath(source.relativeFilePath(folders.next()));
        if (!target.mkpath(folder))
            throw EFileError(QStringLiteral("Cannot create file %1").arg(QDir::toNativeSeparators(folder)));
    }
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = source.relativeFilePath(file);
        const QString destination = target.filePath(relative);
        std::error_code error;
        if (target.mkpath(QFileInfo(relative).path()))
            std::filesystem::rename(QFile::encodeName(file).toStdString(),
                                    QFile::encodeName(destination).toStdString(), error);
        else
            error = std::make_error_code(std::errc::io_error);
        if (error)
            throw EFileError(
                QStringLiteral("Cannot create file %1").arg(QDir::toNativeSeparators(destination)));
    }
}

bool meansNoUpdate(HttpErrorCode error, int status)
{
    // The server answered that it has no archive, or the user cancelled: nothing new, nothing broken.
    // Any other end (no answer, a broken transfer, a refusal or fault of the server or the proxy)
    // is a failure and must not read as "nothing new".
    if (error == HttpErrorCode::Aborted)
        return true;
    return error == HttpErrorCode::None && (status == 404 || status == 410);
}

} // namespace

void TTallix::connectUpdateHandlers()
{
    HttpCli2 = new THttpCli(this);
    HttpCli2->setObjectName(QStringLiteral("HttpCli2"));
    HttpCli2->SetBlockingTimeoutMs(kDownloadTimeoutMs);
    connect(HttpCli2, &THttpCli::OnDocData, this, Guarded(this, &TTallix::HttpCli2DocData));

    RAR1 = new TRAR(this);
    RAR1->setObjectName(QStringLiteral("RAR1"));
    RAR1->OnExtracting = [this](TRAR *, const RARHeaderData &eFile) { RAR1Extracting(eFile); };
    RAR1->OnProcessData = [this](TRAR *, const char *addr, int blockSize, qint64 position) {
        return RAR1ProcessData(addr, blockSize, position);
    };

    connect(UpdateButton, &QPushButton::clicked, this, Guarded(this, &TTallix::UpdateButtonClick));
}

QString TTallix::UpdateUrl() const
{
    const IniFile ini(DataPath(QStringLiteral("\\kvn.ini")));
    QString host =
        ini.ReadString(QStringLiteral("Update"), QStringLiteral("Host"), kDefaultUpdateHost).trimmed();
    if (host.isEmpty())
        host = kDefaultUpdateHost;
    return QStringLiteral("http://") + host + QStringLiteral("/brevane/en-tallix.vqc");
}

void TTallix::UpdateButtonClick()
{
    TUpdateBox *box = m_updateBox;
    if (!box)
        return;
    box->show();
    box->raise();

    const QString archive = DataPath(QStringLiteral("\\data\\tallix.vqc"));
    // The archive appears under its name only once it arrived whole with status 200.
    QSaveFile received(archive);
    if (!received.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file %1").arg(archive));
    HttpCli2->SetURL(UpdateUrl());
    HttpCli2->SetResponseSink(&received);
    UpdateButton->setEnabled(false);
    box->UpdateAbort->setEnabled(true);
    box->InfoLabel->setText(QStringLiteral("Status: Loading"));

    bool fetched = false;
    // Set when the download failed rather than found no update: why, for the user.
    QString downloadFailure;
    std::exception_ptr failure;
    try {
        HttpCli2->FetchBlocking();
        fetched = true;
        box->InfoLabel->setText(QStringLiteral("Status: Received %1 bytes").arg(received.size()));
    } catch (const EHttpException &e) {
        // A transfer broken off after a good header keeps its status; its reason is the failure.
        const int status = HttpCli2->ResponseStatus();
        const QString reason = status > 0 && status < 400 ? e.Message() : HttpCli2->ResponseReason();
        box->InfoLabel->setText(QStringLiteral("Status: Failed : %1 %2").arg(status).arg(reason));
        if (!meansNoUpdate(e.Code(), status))
            downloadFailure = HttpCli2->FailureText();
    } catch (...) {
        failure = std::current_exception();
    }

    UpdateButton->setEnabled(true);
    box->UpdateAbort->setEnabled(false);
    HttpCli2->SetResponseSink(nullptr);
    // The program is ending: the unfinished archive goes with the save file.
    if (m_closed)
        return;

    bool haveArchive = false;
    if (fetched && HttpCli2->ResponseStatus() == 200) {
        haveArchive = received.commit();
        if (!haveArchive && !failure)
            failure =
                std::make_exception_ptr(EFileError(QStringLiteral("Cannot create file %1").arg(archive)));
    } else {
        received.cancelWriting();
    }

    if (haveArchive) {
        box->InfoLabel->setText(QStringLiteral("Status: Extracting"));
        box->UpdateBar1->show();
        const auto hideBar = qScopeGuard([box] { box->UpdateBar1->hide(); });
        if (installUpdate(archive) &&
            Dialogs::Ask(this, QStringLiteral("Update Complete"),
                         QStringLiteral("Update Complete.\n Do you wish to Load the updated database  ?"))) {
            if (RadioButton1->isChecked())
                RadioButton1Click();
            else
                RadioButton1->setChecked(true);
        }
    } else if (!downloadFailure.isEmpty()) {
        Dialogs::Warn(
            this, QStringLiteral("Update Failed"),
            QStringLiteral("The update could not be downloaded from %1: %2\nPlease try again later.")
                .arg(HttpCli2->URL(), downloadFailure));
    } else if (!failure) {
        Dialogs::Warn(this, QStringLiteral("No Update"),
                      QStringLiteral("No Update Available at this time... Please try again later."));
    }

    QFile::remove(archive);
    box->close();
    if (failure)
        std::rethrow_exception(failure);
}

bool TTallix::installUpdate(const QString &archive)
{
    int lastError = 0;
    RAR1->OnError = [&lastError](TRAR *, int code) { lastError = code; };
    const auto forget = qScopeGuard([this] { RAR1->OnError = nullptr; });

    RAR1->SetArchiveName(archive);
    if (!RAR1->TestArchive()) {
        const QStringList refused = RAR1->RefusedNames();
        if (refused.isEmpty())
            Dialogs::Inform(this, QStringLiteral("Archive is corrupted"));
        else
            Dialogs::Warn(this, QStringLiteral("Unsafe Update"),
                          QStringLiteral("The update holds files that may not be written into the data "
                                         "folder: %1\nNothing was installed.")
                              .arg(refused.join(QStringLiteral(", "))));
        return false;
    }

    // Everything is unpacked and scrambled beside the databases and moved in only when complete, so
    // a failure on the way leaves the installed databases as they were.
    const QString dataFolder = DataPath(QStringLiteral("\\data"));
    QTemporaryDir staging(QDir(dataFolder).filePath(QStringLiteral("update-XXXXXX")));
    if (!staging.isValid())
        throw EFileError(QStringLiteral("Cannot create file %1").arg(staging.path()));
    RAR1->SetTargetDir(staging.path());
    if (!RAR1->ExtractArchive())
        throw Exception(
            QStringLiteral("The update could not be installed: %1. The databases were left as they were.")
                .arg(TRAR::ErrorText(lastError)));

    const QDir staged(staging.path());
    const QString listFile = staged.filePath(QStringLiteral("un.pac"));
    if (!QFileInfo(listFile).isFile())
        throw EFileError(
            QStringLiteral("Cannot open file %1").arg(DataPath(QStringLiteral("\\data\\un.pac"))));
    QStringList done;
    for (const QString &line : TextLines::LoadLines(listFile)) {
        // A name that leads out of the data folder names no file of the update; a name listed
        // twice must not be scrambled twice.
        const QString name = TRAR::SafeRelativeName(line);
        if (name.isEmpty() || done.contains(name))
            continue;
        const QString file = staged.filePath(name);
        if (!QFileInfo(file).isFile())
            throw EFileError(
                QStringLiteral("Cannot open file %1").arg(DataPath(QStringLiteral("\\data\\") + line)));
        ScrambleFileInPlace(file, file);
        done.append(name);
    }
    QFile::remove(listFile);
    moveFilesInto(staging.path(), dataFolder);
    QFile::remove(DataPath(QStringLiteral("\\data\\un.pac")));
    return true;
}

void TTallix::HttpCli2DocData()
{
    if (m_updateBox)
        m_updateBox->InfoLabel->setText(QStringLiteral("Status: %1").arg(HttpCli2->ReceivedBytes()));
}

void TTallix::RAR1Extracting(const RARHeaderData &eFile)
{
    if (!m_updateBox)
        return;
    m_updateBox->UpdateBar1->setMinimum(0);
    m_updateBox->UpdateBar1->setValue(0);
    m_updateBox->UpdateBar1->setMaximum(barValue(eFile.UnpSize));
}

int TTallix::RAR1ProcessData(const char *, int, qint64 position)
{
    if (m_updateBox)
        m_updateBox->UpdateBar1->setValue(barValue(position));
    return 1;
}
