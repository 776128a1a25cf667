/*
 * Starts one HTTP client per submission request and keeps it in m_clients under the request id
 * until the run releases it. Start builds the query, sets the proxy and referrer, wires the
 * client's signals to the run, then starts a GET or a POST. Cancel, Release and AbortAll find the
 * client by that id.
 */
#include "workbench/EngineRequestSender.h"

#include "platform/StHttpCli.h"
#include "workbench/EngineRecord.h"

#include <QBuffer>
#include <QPointer>

EngineRequestSender::EngineRequestSender(const IniFile *categoryTable, QObject *parent)
    : QObject(parent), m_categoryTable(categoryTable)
{
}

EngineRequestSender::~EngineRequestSender() { AbortAll(); }

void EngineRequestSender::Start(SubmissionRun &run, const RunRequest &request,
                                const EngineRequest::SessionValues &values)
{
    // SplitRecord always gives 37 values, so the field indexes below stay within the list.
    const QStringList fields = EngineRecord::SplitRecord(request.record);
    const QString query = EngineRequest::BuildQuery(fields, values, m_categoryTable);

    auto *client = new TSTHttpCli(this);
    client->SetTag(request.engineIndex);
    client->SetRequestBody(new QBuffer(client));
    client->SetStream(query);
    if (m_proxySource) {
        const RequestProxy proxy = m_proxySource();
        if (proxy.on) {
            client->SetProxy(proxy.host);
            client->SetProxyPort(proxy.port);
            client->SetProxyUsername(proxy.userName);
            client->SetProxyPassword(proxy.password);
        }
    }
    client->SetReference(fields[EngineRecord::Site_Url]);

    const int id = request.id;
    // The run is the connections' context object and the QPointer is checked as well, so a
    // destroyed run receives no call.
    QPointer<SubmissionRun> target(&run);
    connect(client, &HttpClientBase::OnHeaderEnd, &run, [target, client, id] {
        if (target)
            target->HeaderArrived(id, client->ResponseStatus(), client->ResponseReason());
    });
    connect(client, &HttpClientBase::OnRequestDone, &run, [target, id](int error) {
        if (target)
            target->EngineRequestDone(id, error);
    });
    // Registered before the transfer starts, so the id already maps to the client when its first
    // signal arrives.
    m_clients.insert(id, client);
    try {
        if (EngineRecord::IsPost(fields[EngineRecord::Method])) {
            client->SetURL(fields[EngineRecord::cgi_url]);
            client->PostStreamAsync();
        } else {
            client->SetURL(EngineRequest::GetUrl(fields[EngineRecord::cgi_url], query));
            client->FetchAsync();
        }
    } catch (...) {
        m_clients.remove(id);
        client->disconnect();
        client->deleteLater();
        throw;
    }
}

void EngineRequestSender::Cancel(int requestId)
{
    if (TSTHttpCli *client = m_clients.value(requestId))
        client->CancelRequest();
}

void EngineRequestSender::Release(int requestId)
{
    // Released after its own completion event has returned.
    if (TSTHttpCli *client = m_clients.take(requestId))
        client->deleteLater();
}

void EngineRequestSender::AbortAll()
{
    // Copies the clients out and clears the map first. Each client is disconnected before
    // deletion, so the run gets no signal from it.
    const QList<TSTHttpCli *> clients = m_clients.values();
    m_clients.clear();
    for (TSTHttpCli *client : clients) {
        client->disconnect();
        delete client; // ends the transfer at once, with no further signal
    }
}
