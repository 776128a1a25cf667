#pragma once

#include "workbench/SubmissionRun.h"

#include <QHash>
#include <QObject>

#include <functional>

class IniFile;
class TSTHttpCli;

// Proxy values a request is sent through; off means no proxy.
struct RequestProxy
{
    bool on = false;
    QString host;
    QString port;
    QString userName;
    QString password;
};

// Sends the run's requests over HTTP: one TSTHttpCli per request, owned by this object, built from
// the engine's record and the session's values, with the engine's Site_Url as referrer; GET carries
// the query in the address, POST as the body. The header is passed to the run for judgement and the
// run cancels the transfer; the client is deleted (later) once the run has handled its completion.
class EngineRequestSender : public QObject, public SubmissionTransport
{
    Q_OBJECT

public:
    // categoryTable may be null (the category pair is then left out); it must outlive the sender.
    explicit EngineRequestSender(const IniFile *categoryTable, QObject *parent = nullptr);
    ~EngineRequestSender() override;

    void SetCategoryTable(const IniFile *table) { m_categoryTable = table; }
    // Asked at the start of every request.
    void SetProxySource(std::function<RequestProxy()> source) { m_proxySource = std::move(source); }

    void Start(SubmissionRun &run, const RunRequest &request,
               const EngineRequest::SessionValues &values) override;
    void Cancel(int requestId) override;
    void Release(int requestId) override;
    void AbortAll() override;

    int ClientCount() const { return static_cast<int>(m_clients.size()); }

private:
    const IniFile *m_categoryTable;
    std::function<RequestProxy()> m_proxySource;
    QHash<int, TSTHttpCli *> m_clients;
};
