#pragma once

#include <QStringList>
#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The search-profile window and editor.
class TCustomQ : public QWidget
{
    Q_OBJECT
public:
    explicit TCustomQ(QWidget *parent = nullptr);

    // -- profile window --
    // The window holds the values in force for the crawler, which reads its controls directly.

    // The entries of the four term lists, Terms1 (varied slowest) to Bonus2 (fastest).
    std::array<QStringList, 4> TermLists() const;
    // The product of the four entry counts.
    qint64 StringCount() const;
    // Writes the string count into Label5.
    void UpdateStringCount();
    // The profile fields of Panel2 in their order: Ckb, Csec, Memo3, Memo1, Cstring, Bonus2,
    // Bonus1, Terms2, Terms1.
    QList<QWidget *> ProfileControls() const;

public Q_SLOTS:
    // Copies the main window's icon.
    void FormCreate();
    void Terms1Change();
    void Terms2Change();
    void Bonus1Change();
    void Bonus2Change();
    // Shows settings.htm in the main window's help page (folder from the crawler's Pathtxt).
    void Button4Click();

public:
    QWidget *Panel1 = nullptr;
    QComboBox *CkeyList = nullptr;
    QPushButton *Button1 = nullptr; // "New"
    QPushButton *Button3 = nullptr; // "Edit"
    QPushButton *Button2 = nullptr; // "Save"
    QPushButton *Button6 = nullptr; // "Cancel"
    QPushButton *Button5 = nullptr; // "Delete"
    QPushButton *Button4 = nullptr; // "Help"
    QWidget *Panel2 = nullptr;
    QLineEdit *Ckb = nullptr;
    QLineEdit *Csec = nullptr;
    QPlainTextEdit *Memo3 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLineEdit *Cstring = nullptr;
    QLabel *Label5 = nullptr;
    QPlainTextEdit *Bonus2 = nullptr;
    QPlainTextEdit *Bonus1 = nullptr;
    QPlainTextEdit *Terms2 = nullptr;
    QPlainTextEdit *Terms1 = nullptr;
    // -- end profile window --

    // -- profile store --
    // Named search profiles live in a record-file container bound to Panel2 through CRDB1; only
    // "Save" makes a change durable.
public:
    // Binds CRDB1 to the container (created empty when missing), shows the profile "default" when it
    // exists and lists every profile name in CkeyList with the current one selected.
    void BindProfileStore(const QString &fileName);
    // Answers CRDB1's request for the key to store under: the CkeyList text.
    void CRDB1Key(class TRDB &Sender, QByteArray &Key);
    // Asked before CRDB1 writes over a file that another program changed: the user chooses to
    // replace it (OK) or to keep it, the profiles then going to the file named in the question.
    void CRDB1BeforeOverWrite(class TRDB &Sender, bool &OK);
    // Writes the profiles back (which may ask about the file) while the window is whole.
    ~TCustomQ() override;

    class TRDBView *CRDB1 = nullptr;

public Q_SLOTS:
    void CkeyListClick();
    void Button1Click(); // "New"
    void Button3Click(); // "Edit"
    void Button2Click(); // "Save"
    void Button6Click(); // "Cancel"
    void Button5Click(); // "Delete"

private:
    void connectProfileStore();
    void listProfiles();
    // Asks before a save under a name the store takes for "default"; true to go on.
    bool confirmDefaultOverwrite(const QString &name);
    // Where the last close wrote the profiles when the user kept another program's file.
    QString m_profilesKeptAs;
    // -- end profile store --
};
