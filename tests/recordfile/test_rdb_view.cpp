/*
 * Drives TRDBView against real Qt panels and a container file. ProfilePanel builds a fixed layout
 * of edits and memos. makeView binds a panel and answers every key request with nextKey, and
 * store() posts the controls as a profile, saves the index and reopens the file. The tests cover
 * which widgets become fields and in what order, the layout records kept under "RF." keys, and
 * when a container of another layout is accepted. They also cover how editing, posting, cancelling
 * and deleting move values between controls and items.
 */
#include "recordfile/ui/RDBView.h"

#include "recordfile/ui/RDBControls.h"
#include "tests/recordfile/test_rdb_helpers.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <memory>
#include <vector>

using namespace rdbtest;

namespace {

// The inactive colour a new view starts with, and the base colour that controls take outside edit
// mode.
const QColor kSilver(0xC0, 0xC0, 0xC0);

// The search-profile panel: two edits, two memos, an edit, four memos, each inside its own group box,
// with captions that are not bound.
struct ProfilePanel
{
    // Without Memo3 the panel has eight fields instead of nine, a layout that differs from the
    // full one from its third field on.
    explicit ProfilePanel(bool withMemo3 = true)
    {
        // Each group box also gets a label, which the view does not bind as a field.
        const auto group = [this](const char *caption) {
            auto *box = new QGroupBox(QLatin1String(caption), &panel);
            new QLabel(QStringLiteral("caption"), box);
            return box;
        };
        QGroupBox *timeouts = group("Time Out Options");
        Ckb = new QLineEdit(QStringLiteral("200"), timeouts);
        Ckb->setObjectName(QStringLiteral("Ckb"));
        Csec = new QLineEdit(QStringLiteral("30"), timeouts);
        Csec->setObjectName(QStringLiteral("Csec"));
        const auto memo = [&](const char *name) {
            auto *m = new QPlainTextEdit(group(name));
            m->setObjectName(QLatin1String(name));
            return m;
        };
        // Fields follow creation order, so Memo3, made before Memo1, becomes the third field and
        // the RF.0002 record.
        if (withMemo3)
            Memo3 = memo("Memo3");
        Memo1 = memo("Memo1");
        Cstring = new QLineEdit(QStringLiteral("1"), group("Starting Points"));
        Cstring->setObjectName(QStringLiteral("Cstring"));
        Bonus2 = memo("Bonus2");
        Bonus1 = memo("Bonus1");
        Terms2 = memo("Terms2");
        Terms1 = memo("Terms1");
    }
    QFrame panel;
    QLineEdit *Ckb, *Csec, *Cstring;
    QPlainTextEdit *Memo3 = nullptr, *Memo1, *Bonus2, *Bonus1, *Terms2, *Terms1;
};

class ViewTest : public RDBTest
{
protected:
    QString file() const { return path(QStringLiteral("setting.set")); }
    // A view on the panel whose key is nextKey.
    std::unique_ptr<TRDBView> makeView(QWidget &panel)
    {
        auto view = std::make_unique<TRDBView>();
        // Save-on-close is off, so each test chooses when the container is written.
        view->SetSaveOnClose(false);
        view->SetPanel(&panel);
        // Every key the view asks for, as when posting, is whatever nextKey holds at that moment.
        view->OnKey = [this](TRDB &, TKey &key) { key = nextKey; };
        return view;
    }
    // Saves the panel's values as a profile and writes the container.
    void store(TRDBView &view, const QByteArray &key)
    {
        // PostChanges asks OnKey for the key, so nextKey has to be set before it.
        nextKey = key;
        view.PostChanges();
        view.SaveIndex();
        // Clearing the name and setting it again closes and reopens the container, so later checks
        // see what reached the file.
        const QString name = view.FileName();
        view.SetFileName(QString());
        view.SetFileName(name);
    }
    static QStringList fieldNames(const TRDBView &view)
    {
        QStringList names;
        for (qint32 i = 0; i < view.FieldCount(); ++i)
            names.append(view.FieldName(i));
        return names;
    }

    TKey nextKey;
};

TEST_F(ViewTest, ANewViewHasItsDefaults)
{
    TRDBView view;
    EXPECT_EQ(view.ExcludeTag(), -999);
    EXPECT_EQ(view.InactiveColor(), kSilver);
    EXPECT_TRUE(view.ActiveColor().isValid());
    EXPECT_EQ(view.Panel(), nullptr);
    EXPECT_FALSE(view.EditMode());
}

TEST_F(ViewTest, ThePanelIsWalkedInPlacementAndPageOrder)
{
    QFrame panel;
    const auto edit = [](const char *name, QWidget *parent) {
        auto *e = new QLineEdit(parent);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    edit("First", &panel);
    auto *group = new QGroupBox(&panel);
    edit("InGroup1", group);
    edit("InGroup2", group);
    new QLabel(QStringLiteral("label"), &panel);
    new QPushButton(QStringLiteral("button"), &panel);
    // A control tagged with the exclude value is skipped, and so is every control inside a group
    // box that carries the tag.
    RDBAdapters::SetControlTag(edit("Excluded", &panel), -999);
    auto *excludedBox = new QGroupBox(&panel);
    RDBAdapters::SetControlTag(excludedBox, -999);
    edit("InsideExcluded", excludedBox);
    auto *pages = new QTabWidget(&panel);
    auto *later = new QWidget;
    edit("OnPage1", later);
    auto *earlier = new QWidget;
    edit("OnPage0", earlier);
    // The insert moves the page added first to index 1, so OnPage0 comes before OnPage1 even
    // though it was created later.
    pages->addTab(later, QStringLiteral("1"));
    pages->insertTab(0, earlier, QStringLiteral("0"));
    // A radio group given items is not among the fields, while one without items is, at index 5.
    auto *withButtons = new TRadioGroup(&panel);
    withButtons->setObjectName(QStringLiteral("WithButtons"));
    withButtons->SetItems({"a", "b"});
    auto *buttonless = new TRadioGroup(&panel);
    buttonless->setObjectName(QStringLiteral("Buttonless"));
    edit("Last", &panel);

    TRDBView view;
    view.SetPanel(&panel);
    EXPECT_EQ(fieldNames(view),
              QStringList({"First", "InGroup1", "InGroup2", "OnPage0", "OnPage1", "Buttonless", "Last"}));
    EXPECT_EQ(view.BoundControl(5), buttonless);
}

TEST_F(ViewTest, AMissingFileIsCreatedWithThePanelsLayoutRecords)
{
    ProfilePanel profile;
    auto view = makeView(profile.panel);
    view->SetFileName(file());
    ASSERT_TRUE(view->FileAssigned());
    // Each layout record holds the field's type code as one byte, a dot, the control's name, a dot
    // and a class name: TEdit for line edits, TMemo for plain-text edits.
    const char *rows[][2] = {
        {"RF.0000", "Ckb.TEdit"},    {"RF.0001", "Csec.TEdit"},    {"RF.0002", "Memo3.TMemo"},
        {"RF.0003", "Memo1.TMemo"},  {"RF.0004", "Cstring.TEdit"}, {"RF.0005", "Bonus2.TMemo"},
        {"RF.0006", "Bonus1.TMemo"}, {"RF.0007", "Terms2.TMemo"},  {"RF.0008", "Terms1.TMemo"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(view->ReadAdminString(row[0]), QStringLiteral("\x06.") + QLatin1String(row[1]));
    }
    QList<TKey> keys;
    // Nine records under the "RF." prefix, one for each field.
    EXPECT_EQ(view->ListAdminKeys(keys, "RF."), 9);
    ASSERT_TRUE(view->FindAdminItem("RF.0000"));
    // The raw record is the 11 bytes of text followed by a terminating NUL.
    EXPECT_EQ(view->ReadAdminData(), QByteArray("\x06.Ckb.TEdit", 11) + QByteArray(1, '\0'));

    // Once the index is saved the container is accepted again.
    view->SaveIndex();
    view->SetFileName(QString());
    view->SetFileName(file());
    EXPECT_TRUE(view->FileAssigned());
}

TEST_F(ViewTest, AStoredProfileComesBackIntoTheControls)
{
    ProfilePanel profile;
    {
        auto view = makeView(profile.panel);
        view->SetFileName(file());
        view->BeginInsert();
        profile.Ckb->setText(QStringLiteral("500"));
        profile.Terms1->setPlainText(QStringLiteral("alpha\nbeta"));
        store(*view, "mine");
        ASSERT_TRUE(view->FindKey("mine"));
        QByteArray item;
        view->GetItem(item);
        // Ckb is the first field, so the item opens with its value in the same length-prefixed
        // form as the last field below.
        EXPECT_TRUE(item.startsWith(QByteArray::fromHex("0400000035303000")));
        // Terms1 is the last field: "alpha\r\nbeta" is 11 bytes and the NUL makes 12, a count
        // stored first as four little-endian bytes; the memo's line break is stored as CR LF.
        EXPECT_TRUE(item.endsWith(QByteArray::fromHex("0c000000") + "alpha\r\nbeta" + QByteArray(1, '\0')));
    }
    // The controls are changed before reopening, so matching values below can only come from the
    // stored profile.
    profile.Ckb->setText(QStringLiteral("?"));
    profile.Terms1->clear();
    auto view = makeView(profile.panel);
    view->SetFileName(file());
    EXPECT_EQ(profile.Ckb->text(), QStringLiteral("500"));
    EXPECT_EQ(profile.Terms1->toPlainText(), QStringLiteral("alpha\nbeta"));
    EXPECT_TRUE(profile.Memo3->toPlainText().isEmpty());
}

TEST_F(ViewTest, AContainerOfAnotherLayoutIsRefusedWhenItHoldsItems)
{
    {
        ProfilePanel full;
        auto view = makeView(full.panel);
        view->SetFileName(file());
        view->BeginInsert();
        store(*view, "default");
        view->SetFileName(QString());
    }
    // The file's bytes are kept to show that refusing the panel writes nothing.
    const QByteArray before = readAll(file());
    ProfilePanel lacking(false);
    lacking.Ckb->setText(QStringLiteral("untouched"));
    auto view = makeView(lacking.panel);
    try {
        view->SetFileName(file());
        FAIL() << "accepted";
    } catch (const ERDBViewError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("File doesn't match panel"));
    }
    EXPECT_FALSE(view->FileAssigned());
    EXPECT_TRUE(view->FileName().isEmpty());
    EXPECT_EQ(lacking.Ckb->text(), QStringLiteral("untouched"));
    EXPECT_EQ(readAll(file()), before);
}

TEST_F(ViewTest, AContainerOfAnotherLayoutWithoutItemsGetsThePanelsRecords)
{
    {
        ProfilePanel full;
        auto view = makeView(full.panel);
        view->SetFileName(file());
        // The container gets the full panel's layout records but no item.
        view->SaveIndex();
        view->SetFileName(QString());
    }
    ProfilePanel lacking(false);
    auto view = makeView(lacking.panel);
    view->SetFileName(file());
    ASSERT_TRUE(view->FileAssigned());
    QList<TKey> keys;
    // The eight-field panel's records replace the nine, so RF.0002 now names Memo1, which moved up
    // when Memo3 was left out.
    EXPECT_EQ(view->ListAdminKeys(keys, "RF."), 8);
    EXPECT_EQ(view->ReadAdminString("RF.0002"), QStringLiteral("\x06.Memo1.TMemo"));
}

TEST_F(ViewTest, RecordsBeyondThePanelsFieldsDoNotMatter)
{
    {
        ProfilePanel full;
        auto view = makeView(full.panel);
        view->SetFileName(file());
        view->BeginInsert();
        full.Ckb->setText(QStringLiteral("7"));
        store(*view, "k");
        view->SetFileName(QString());
    }
    // A panel with only Ckb matches the container's first record; the eight records past it are
    // not compared, and the stored item still fills Ckb.
    QFrame panel;
    auto *ckb = new QLineEdit(&panel);
    ckb->setObjectName(QStringLiteral("Ckb"));
    auto view = makeView(panel);
    view->SetFileName(file());
    EXPECT_TRUE(view->FileAssigned());
    EXPECT_EQ(ckb->text(), QStringLiteral("7"));
}

TEST_F(ViewTest, APanelOfAnotherLayoutIsRefusedAndForgotten)
{
    ProfilePanel full;
    auto view = makeView(full.panel);
    view->SetFileName(file());
    view->BeginInsert();
    store(*view, "k");
    ProfilePanel lacking(false);
    // Changing the panel while a container with items is open is refused the same way; the view
    // then has no panel and no fields but keeps its file.
    EXPECT_THROW(view->SetPanel(&lacking.panel), ERDBViewError);
    EXPECT_EQ(view->Panel(), nullptr);
    EXPECT_EQ(view->FieldCount(), 0);
    EXPECT_TRUE(view->FileAssigned());
}

TEST_F(ViewTest, AShortFirstItemFailsToLoadAndTheFileStaysOpen)
{
    ProfilePanel profile;
    {
        auto view = makeView(profile.panel);
        view->SetFileName(file());
        // The item holds a single length-prefixed value, far fewer than the panel's nine fields.
        view->AddItem(QByteArray::fromHex("0100000041"), "short");
        view->SaveIndex();
        view->SetFileName(QString());
    }
    auto view = makeView(profile.panel);
    // Opening loads the first item into the controls; its shortness raises EReadError, yet the
    // container stays assigned.
    EXPECT_THROW(view->SetFileName(file()), EReadError);
    EXPECT_TRUE(view->FileAssigned());
}

TEST_F(ViewTest, EditModeMakesTheControlsWritableInTheActiveColour)
{
    ProfilePanel profile;
    auto view = makeView(profile.panel);
    view->SetFileName(file());
    // Outside edit mode every checked control is read-only and memos take the inactive colour; in
    // edit mode they are writable on the active colour.
    const auto state = [&](const char *name) {
        SCOPED_TRACE(name);
        for (QPlainTextEdit *memo : {profile.Memo3, profile.Terms1}) {
            EXPECT_EQ(memo->isReadOnly(), !view->EditMode());
            EXPECT_EQ(memo->palette().color(QPalette::Base),
                      view->EditMode() ? view->ActiveColor() : kSilver);
        }
        EXPECT_EQ(profile.Ckb->isReadOnly(), !view->EditMode());
    };
    state("browsing");
    EXPECT_FALSE(view->EditMode());
    view->BeginInsert();
    EXPECT_TRUE(view->EditMode());
    state("inserting");
    view->CancelChanges();
    EXPECT_FALSE(view->EditMode());
    state("cancelled");
    view->SetInactiveColor(Qt::yellow);
    EXPECT_EQ(profile.Ckb->palette().color(QPalette::Base), QColor(Qt::yellow));
}

TEST_F(ViewTest, EditingSteps)
{
    ProfilePanel profile;
    auto view = makeView(profile.panel);
    view->SetFileName(file());

    // Inserting on an empty container and cancelling leaves the controls empty and read-only.
    view->BeginInsert();
    EXPECT_TRUE(profile.Ckb->text().isEmpty());
    view->CancelChanges();
    EXPECT_TRUE(profile.Ckb->text().isEmpty());
    EXPECT_TRUE(profile.Ckb->isReadOnly());

    // Two profiles, a then b, are stored, and FindKey then makes b the current item.
    view->BeginInsert();
    profile.Ckb->setText(QStringLiteral("a"));
    store(*view, "a");
    view->BeginInsert();
    profile.Ckb->setText(QStringLiteral("b"));
    store(*view, "b");
    ASSERT_TRUE(view->FindKey("b"));

    // Cancelling outside edit mode reloads the current item.
    profile.Ckb->setText(QStringLiteral("changed"));
    view->CancelChanges();
    EXPECT_EQ(profile.Ckb->text(), QStringLiteral("b"));

    // Editing reloads the item first.
    profile.Ckb->setText(QStringLiteral("changed"));
    view->BeginEdit();
    EXPECT_EQ(profile.Ckb->text(), QStringLiteral("b"));

    // Posting outside edit mode stores nothing and leaves the state flags alone.
    view->SetEditMode(false);
    profile.Ckb->setText(QStringLiteral("lost"));
    nextKey = "b";
    view->PostChanges();
    EXPECT_TRUE(view->Editing());
    view->Refresh();
    EXPECT_EQ(profile.Ckb->text(), QStringLiteral("b"));

    // Deleting shows the item before; the last one gone, the controls are cleared.
    view->DeleteCurrent();
    EXPECT_EQ(profile.Ckb->text(), QStringLiteral("a"));
    view->DeleteCurrent();
    EXPECT_EQ(view->ItemCount(), 0);
    EXPECT_TRUE(profile.Ckb->text().isEmpty());
}

TEST_F(ViewTest, ARenameThatCannotBeStoredKeepsTheEditedProfile)
{
    // Each row makes the rename fail in its own way: a key that holds a NUL, or a file size limit
    // that leaves room for too few bytes.
    const struct
    {
        const char *name;
        QByteArray key;
        bool fullDisk;
    } rows[] = {
        {"the new name holds a NUL", QByteArray("b\0c", 3), false},
        {"the new item cannot be written", "b", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(file());
        ProfilePanel profile;
        auto view = makeView(profile.panel);
        view->SetFileName(file());
        view->BeginInsert();
        profile.Ckb->setText(QStringLiteral("first"));
        store(*view, "a");
        view->BeginInsert();
        profile.Ckb->setText(QStringLiteral("keep me"));
        store(*view, "m");

        ASSERT_TRUE(view->FindKey("m"));
        view->BeginEdit();
        profile.Ckb->setText(QStringLiteral("renamed"));
        // A 200-character memo makes the edited item larger than the 10 spare bytes the limit
        // allows past the current data size.
        profile.Terms1->setPlainText(QString(200, QLatin1Char('t')));
        nextKey = row.key;
        {
            // The limit lives only in this block, so it does not hold back the later store of z.
            std::unique_ptr<FileSizeLimit> full;
            if (row.fullDisk)
                full = std::make_unique<FileSizeLimit>(rlim_t(view->DataSize() + 10));
            EXPECT_THROW(view->PostChanges(), ERDBError);
        }
        EXPECT_EQ(view->ItemCount(), 2);
        EXPECT_FALSE(view->FindKey("b"));

        // The next save of any profile writes the container: the edited one is still in it.
        view->CancelChanges();
        view->BeginInsert();
        profile.Ckb->setText(QStringLiteral("other"));
        profile.Terms1->clear();
        store(*view, "z");
        view->SetFileName(QString());
        view->SetFileName(file());
        QStringList keys;
        view->ListKeys(keys);
        // m is still stored and, once reloaded, shows its value from before the failed edit.
        EXPECT_EQ(keys, QStringList({"a", "m", "z"}));
        EXPECT_TRUE(view->FindKey("m"));
        view->Refresh();
        EXPECT_EQ(profile.Ckb->text(), QStringLiteral("keep me"));
    }
}

TEST_F(ViewTest, AutoEditKeepsEditModeAfterPosting)
{
    ProfilePanel profile;
    auto view = makeView(profile.panel);
    view->SetAutoEdit(true);
    view->SetFileName(file());
    view->BeginInsert();
    nextKey = "k";
    view->PostChanges();
    // With AutoEdit on, posting returns straight to edit mode, so the controls stay writable for
    // the next change.
    EXPECT_TRUE(view->EditMode());
    EXPECT_FALSE(profile.Ckb->isReadOnly());
}

TEST_F(ViewTest, InsertingFocusesThePanelsFirstTabStop)
{
    ProfilePanel profile;
    profile.panel.show();
    auto view = makeView(profile.panel);
    view->SetFileName(file());
    profile.Terms1->setFocus();
    view->BeginInsert();
    // Ckb is the first tab stop, so focus leaves Terms1 for it.
    EXPECT_EQ(profile.panel.focusWidget(), profile.Ckb);
}

TEST_F(ViewTest, AControlDestroyedWhileBoundIsSkipped)
{
    ProfilePanel profile;
    auto view = makeView(profile.panel);
    view->SetFileName(file());
    view->BeginInsert();
    profile.Ckb->setText(QStringLiteral("kept"));
    // Csec is destroyed after binding; posting and refreshing then skip field 1 and still work for
    // the other fields.
    delete profile.Csec;
    nextKey = "k";
    view->PostChanges();
    EXPECT_EQ(view->BoundControl(1), nullptr);
    view->Refresh();
    EXPECT_EQ(profile.Ckb->text(), QStringLiteral("kept"));
}

TEST_F(ViewTest, WithoutAFileTheStepsDoNothing)
{
    ProfilePanel profile;
    auto view = makeView(profile.panel);
    profile.Ckb->setText(QStringLiteral("form default"));
    // With no file assigned, none of these calls changes the controls' text or their read-only
    // state.
    view->BeginInsert();
    view->BeginEdit();
    view->PostChanges();
    view->CancelChanges();
    view->DeleteCurrent();
    view->Refresh();
    EXPECT_EQ(profile.Ckb->text(), QStringLiteral("form default"));
    EXPECT_FALSE(view->EditMode());
    EXPECT_TRUE(profile.Ckb->isReadOnly());
}

TEST_F(ViewTest, RegisteringAClassBindsItsControls)
{
    QFrame panel;
    auto *button = new QPushButton(&panel);
    button->setObjectName(QStringLiteral("Toggle"));
    button->setCheckable(true);
    TRDBView view;
    // The class gets type code 3 and three callbacks: one clears a checkable button, one sets it
    // from stored bytes, and one stores "1" or "0" from its state.
    view.RegisterControlClass(
        &QPushButton::staticMetaObject, 3,
        [](QWidget *w) { static_cast<QPushButton *>(w)->setChecked(false); },
        [](QWidget *w, const QByteArray &f) { static_cast<QPushButton *>(w)->setChecked(f == "1"); },
        [](QWidget *w, QByteArray &f) { f = static_cast<QPushButton *>(w)->isChecked() ? "1" : "0"; });
    view.SetPanel(&panel);
    ASSERT_EQ(view.FieldCount(), 1);
    EXPECT_EQ(view.Field(0).TypeCode, 3);
    view.SetFileName(file());
    // The layout record names the class as QPushButton rather than in the TEdit or TMemo form used
    // for the built-in controls.
    EXPECT_EQ(view.ReadAdminString("RF.0000"), QStringLiteral("\x03.Toggle.QPushButton"));
}

} // namespace
