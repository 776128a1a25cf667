#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QPushButton;
class QStatusBar;
class TColorMemo;
class THttpCli;
class TTallix;

// The page-source viewer: fetches one page with a blocking GET and shows its source, coloured.
// Lives for the whole program run, hidden until the main window's "Source" opens it. Only one
// fetch runs at a time; another request while one runs is refused with the client's busy error
// and leaves the running fetch alone.
class TSource : public QWidget
{
    Q_OBJECT
public:
    explicit TSource(QWidget *parent = nullptr);
    ~TSource() override;

    // Status panel 1.
    void SetStatus(const QString &text);
    // Raises the client's busy error while a fetch runs.
    void CheckIdle() const;

public Q_SLOTS:
    // Once, right after creation: the main window's icon, and its proxy values when the proxy
    // option is on (later changes take effect at the next start).
    void FormCreate(TTallix *main);
    // Fetches HttpGet's URL into SourceBox; what arrived is shown also when the fetch fails, and
    // the failure then goes on to the caller as the client's HTTP error.
    void GetSource();
    void AbortClick();
    void Button1Click();
    void HttpGetCommand();
    void HttpGetDocData();
    void HttpGetRequestDone();

public:
    TColorMemo *SourceBox = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Abort = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    std::array<QLabel *, 2> StatusPanels{}; // "Status:" and the fetch status
    THttpCli *HttpGet = nullptr;
};
