#pragma once

#include "metatags/TagSetFile.h"

#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QFile;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class HtmlView;
class TColorMemo;
class THttpCli;

// The META tag creator: keeps named tag sets (files under the program folder's "data/meta", listed
// in "data/meta/meta.vqr"), fills one from a saved session, builds a block of head lines from it and
// puts that block in place of the head of an HTML document loaded from a file or from the web.
// Lives for the whole program run, hidden until the main window's "MetaTags" opens it; the opener
// fills SesList, Help1 and Path2 first.
//
// One download at a time: it goes to the file "temp.txt" in the current directory, which is read
// into SourceBox and removed when the request is done (whatever its outcome), and the block is then
// injected. Building again while a download runs fails with the file error and leaves it running.
class TMeta_Creator : public QWidget
{
    Q_OBJECT
public:
    explicit TMeta_Creator(QWidget *parent = nullptr);
    ~TMeta_Creator() override;

    // The fields as a tag set, and the reverse (a key absent from the set empties its field).
    TagSet Fields() const;
    void SetFields(const TagSet &set);

    static inline const QString kDownloadFile = QStringLiteral("temp.txt");

public Q_SLOTS:
    // Once, right after creation: the main window's proxy values when its proxy option is on.
    void FormCreate(const QWidget *mainWindow);

    void SiteAddClick();
    void SesListClick();
    void MetaClearClick();
    void SiteDelClick();
    void SiteOpenClick();

    void SelectDocClick();
    void OnlineDocClick();
    void LoadDocClick();
    void FileDocClick();
    void Button1Click();
    void AbortClick();
    void FileSaveClick();
    void HttpgetHeaderBegin();
    void HttpgetDocData();
    void HttpgetRequestDone();

public:
    // Starts the download of urllist's address (FetchDocument).
    void FetchDocument();
    // Puts Memo2's block in place of SourceBox's head (InjectTags).
    void InjectTags();

    QTabWidget *TabbedNotebook1 = nullptr;

    // "Meta tag creation".
    QListWidget *SesList = nullptr;
    QWidget *Panel2 = nullptr;
    QPushButton *SiteAdd = nullptr;
    QPushButton *MetaClear = nullptr;
    QPushButton *SiteDel = nullptr;
    QPushButton *SiteOpen = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    QWidget *TabSheet6 = nullptr;
    // The program folder, given by the main window (hidden).
    QLineEdit *Path2 = nullptr;

    // Step1 Common Tags.
    QLineEdit *Session_Name = nullptr;
    QLineEdit *title = nullptr;
    QLineEdit *Description = nullptr;
    QLineEdit *Key1 = nullptr;
    QPlainTextEdit *Comment = nullptr;
    QLabel *InfoLabel = nullptr;

    // Step2 Advanced Tags.
    QLineEdit *Author = nullptr;
    QLineEdit *Copyright = nullptr;
    QLineEdit *Creator = nullptr;
    QLineEdit *Publisher = nullptr;
    QLineEdit *Ownere = nullptr;
    QComboBox *Distribution = nullptr;
    QComboBox *Rating = nullptr;
    QComboBox *Revisit = nullptr;
    QComboBox *EDay = nullptr;
    QComboBox *EDate = nullptr;
    QComboBox *EMonth = nullptr;
    QComboBox *EYear = nullptr;
    QComboBox *Charset = nullptr;
    QComboBox *Language = nullptr;
    QComboBox *Robots = nullptr;

    // Step3 Meta Tag Creation.
    QCheckBox *SelectDoc = nullptr;
    QRadioButton *OnlineDoc = nullptr;
    QLineEdit *urllist = nullptr;
    QRadioButton *LoadDoc = nullptr;
    QPushButton *FileDoc = nullptr;
    QCheckBox *DescriptionCk = nullptr;
    QCheckBox *KeywordsCk = nullptr;
    QCheckBox *AuthorCk = nullptr;
    QCheckBox *CreatorCk = nullptr;
    QCheckBox *RobotsCk = nullptr;
    QCheckBox *CopyrightCk = nullptr;
    QCheckBox *PublisherCk = nullptr;
    QCheckBox *DistributionCk = nullptr;
    QCheckBox *RatingCk = nullptr;
    QCheckBox *CharsetCk = nullptr;
    QCheckBox *OwnerCk = nullptr;
    QCheckBox *LanguageCk = nullptr;
    QCheckBox *ExpiresCk = nullptr;
    QCheckBox *RevisitCk = nullptr;
    QPushButton *Button1 = nullptr;

    // "Meta tag Viewer".
    TColorMemo *Memo2 = nullptr;
    TColorMemo *SourceBox = nullptr;
    QPushButton *FileSave = nullptr;
    QPushButton *Abort = nullptr;
    QLabel *Label11 = nullptr;

    // "Help".
    HtmlView *Help1 = nullptr;

    THttpCli *Httpget = nullptr;

private:
    QWidget *buildCreationPage();
    QWidget *buildCommonTagsSheet();
    QWidget *buildAdvancedTagsSheet();
    QWidget *buildCreationSheet();
    QWidget *buildViewerPage();
    void connectHandlers();

    // Path2 + a path relative to the program folder ("/data/meta"), native separators.
    QString programPath(const QString &relative) const;
    // The tag set's file, or empty text when the name cannot form one.
    QString tagSetFile(const QString &name) const;
    QString nameListFile() const;
    // The control of a tag-set field key.
    QWidget *fieldControl(const QString &key) const;
    void writeNameList(const QStringList &names) const;
    // Closes the download file; removes it too when remove is set.
    void releaseDownload(bool remove);
    // A download that got no answer: the reason in the status labels, the buttons idle.
    void downloadFailed(const QString &reason);

    std::unique_ptr<QFile> m_download;
};
