/*
 * Checks the control adapters that RDBAdapters::RegisterStandardControls puts into a
 * TRegisteredControlList: which registration and type code each widget kind gets, which bytes its
 * Save handler writes, and how its Load and Clear handlers treat full, short and damaged fields.
 * The fixture fills its own list in its constructor. Each helper looks the widget up in that list
 * and calls the registration's handler, so the tests run the registered handlers rather than
 * widget methods. Table-driven tests build every widget fresh from a factory lambda and name the
 * row with SCOPED_TRACE, so a failure points at its row.
 */
#include "recordfile/ui/RDBAdapters.h"

#include "recordfile/ui/RDBControls.h"
#include "recordfile/RDBItem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A descendant without its own meta-object: it takes its base class's registration.
class PlainLineEdit : public QLineEdit
{
};

class AdaptersTest : public ::testing::Test
{
protected:
    // Each test gets a fresh list with only the standard registrations, so a registration that one
    // test adds cannot reach another test.
    AdaptersTest() { RDBAdapters::RegisterStandardControls(m_list); }

    // Records a test failure when the control has no registration, but still returns found as it
    // was default-constructed, so the caller goes on to use it.
    TControlRegistration registration(QWidget &control)
    {
        TControlRegistration found;
        EXPECT_TRUE(m_list.Lookup(&control, found));
        return found;
    }
    QByteArray save(QWidget &control)
    {
        QByteArray field;
        registration(control).Save(&control, field);
        return field;
    }
    void load(QWidget &control, const QByteArray &field) { registration(control).Load(&control, field); }
    void clear(QWidget &control) { registration(control).Clear(&control); }

    // Rows 0 to 4 carry texts equal to their own indices, so a stored row number and the item text
    // agree.
    static std::unique_ptr<QListWidget> fiveItems(QAbstractItemView::SelectionMode mode)
    {
        auto list = std::make_unique<QListWidget>();
        list->addItems({"0", "1", "2", "3", "4"});
        list->setSelectionMode(mode);
        return list;
    }
    // Asks each item rather than the selection model, so the rows come back in ascending order,
    // the order the expectations are written in.
    static QList<int> selectedRows(const QListWidget &list)
    {
        QList<int> rows;
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i)->isSelected())
                rows.append(i);
        return rows;
    }

    TRegisteredControlList m_list;
};

TEST_F(AdaptersTest, EachControlKindFindsItsRegistrationAndTypeCode)
{
    // Edit, memo and combo box all expect type code 6, so ControlClassName is checked as well to
    // tell them apart.
    const struct
    {
        const char *name;
        std::function<QWidget *()> make;
        int code; // -1: not bound
        const char *className;
    } rows[] = {
        {"edit", [] { return new QLineEdit; }, 6, "TEdit"},
        {"edit descendant", [] { return new PlainLineEdit; }, 6, "TEdit"},
        {"memo", [] { return new QPlainTextEdit; }, 6, "TMemo"},
        {"rich edit", [] { return new QTextEdit; }, 8, "TRichEdit"},
        {"radio group", [] { return new TRadioGroup; }, 1, "TRadioGroup"},
        {"check box", [] { return new QCheckBox; }, 1, "TCheckBox"},
        {"combo box", [] { return new QComboBox; }, 6, "TComboBox"},
        {"list box", [] { return new QListWidget; }, 2, "TListBox"},
        {"image", [] { return new TImage; }, 9, "TImage"},
        {"label", [] { return new QLabel; }, -1, ""},
        {"button", [] { return new QPushButton; }, -1, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QWidget> control(row.make());
        TControlRegistration found;
        // Lookup must succeed exactly when the row expects a binding; the label and button rows
        // stop after this check.
        EXPECT_EQ(m_list.Lookup(control.get(), found), row.code >= 0);
        if (row.code < 0)
            continue;
        EXPECT_EQ(found.TypeCode, row.code);
        EXPECT_EQ(RDBAdapters::ControlClassName(control.get()), QLatin1String(row.className));
    }
}

TEST_F(AdaptersTest, ALaterRegistrationWinsForItsClassAndDescendants)
{
    // Adds type code 42 with no-op handlers for QLineEdit after the standard registrations.
    // PlainLineEdit shares QLineEdit's meta-object and must get 42. QPlainTextEdit is not a
    // QLineEdit descendant in Qt and keeps its standard code 6.
    m_list.Add({&QLineEdit::staticMetaObject, 42, [](QWidget *) {}, [](QWidget *, const QByteArray &) {},
                [](QWidget *, QByteArray &) {}});
    PlainLineEdit derived;
    QPlainTextEdit memo;
    EXPECT_EQ(registration(derived).TypeCode, 42);
    EXPECT_EQ(registration(memo).TypeCode, 6);
}

TEST_F(AdaptersTest, ControlsStoreTheirDocumentedBytes)
{
    // Text controls end their bytes with one zero byte. The two-line memo stores each line break
    // as a CR LF pair. The rows with non-ASCII characters store one byte for each character. An
    // empty image stores nothing, and a metafile stores its three-letter tag followed by its own
    // bytes.
    const struct
    {
        const char *name;
        std::function<QWidget *()> make;
        QByteArray stored;
    } rows[] = {
        {"edit", [] { return new QLineEdit(QStringLiteral("abc")); }, QByteArray::fromHex("61626300")},
        {"empty edit", [] { return new QLineEdit; }, QByteArray::fromHex("00")},
        {"edit with an 8-bit character", [] { return new QLineEdit(QStringLiteral("\u00e9\u20ac")); },
         QByteArray::fromHex("e98000")},
        {"memo of two lines", [] { return new QPlainTextEdit(QStringLiteral("one\ntwo")); },
         QByteArray("one\r\ntwo", 8) + QByteArray(1, '\0')},
        {"memo with a no-break space", [] { return new QPlainTextEdit(QStringLiteral("a\u00a0b")); },
         QByteArray::fromHex("61a06200")},
        {"check box greyed",
         [] {
             auto *box = new QCheckBox;
             box->setCheckState(Qt::PartiallyChecked);
             return box;
         },
         QByteArray::fromHex("02000000")},
        {"check box checked",
         [] {
             auto *box = new QCheckBox;
             box->setChecked(true);
             return box;
         },
         QByteArray::fromHex("01000000")},
        {"radio group without buttons", [] { return new TRadioGroup; }, QByteArray::fromHex("ffffffff")},
        {"radio group with the second button",
         [] {
             auto *group = new TRadioGroup;
             group->SetItems({"a", "b"});
             group->SetItemIndex(1);
             return group;
         },
         QByteArray::fromHex("01000000")},
        {"editable combo",
         [] {
             auto *combo = new QComboBox;
             combo->setEditable(true);
             combo->setEditText(QStringLiteral("x"));
             return combo;
         },
         QByteArray::fromHex("7800")},
        {"list box with items 1 and 3 selected",
         [] {
             auto *list = new QListWidget;
             list->addItems({"0", "1", "2", "3", "4"});
             list->setSelectionMode(QAbstractItemView::MultiSelection);
             list->item(1)->setSelected(true);
             list->item(3)->setSelected(true);
             return list;
         },
         QByteArray::fromHex("0100000003000000ffffffff")},
        {"empty image", [] { return new TImage; }, QByteArray()},
        {"metafile image",
         [] {
             auto *image = new TImage;
             image->SetGraphic(TMetafile("META"));
             return image;
         },
         QByteArray("emfMETA")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QWidget> control(row.make());
        // Comparing the hex forms makes a failing row print both byte sequences as readable
        // digits.
        EXPECT_EQ(save(*control).toHex(), row.stored.toHex());
    }
}

TEST_F(AdaptersTest, EditsLoadUpToTheFirstZeroByte)
{
    // A field with no zero byte is taken whole, bytes after the first zero are dropped, and an
    // empty field empties the edit.
    const struct
    {
        const char *name;
        QByteArray field;
        QString text;
    } rows[] = {
        {"text and zero", QByteArray::fromHex("61626300"), "abc"},
        {"zero alone", QByteArray::fromHex("00"), ""},
        {"no zero", "xyz", "xyz"},
        {"bytes after the zero", QByteArray("ab\0cd", 5), "ab"},
        {"empty field clears", QByteArray(), ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Every edit starts with the text "old", so the empty-field row shows that a load replaces
        // the text and does not keep it.
        QLineEdit edit(QStringLiteral("old"));
        load(edit, row.field);
        EXPECT_EQ(edit.text(), row.text);
    }
}

TEST_F(AdaptersTest, AMemoComesBackLineForLine)
{
    QPlainTextEdit memo(QStringLiteral("first\nsecond"));
    const QByteArray field = save(memo);
    memo.clear();
    load(memo, field);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("first\nsecond"));
    // Two blocks show that the stored CR LF pair came back as one line break, not as two.
    EXPECT_EQ(memo.document()->blockCount(), 2);
}

TEST_F(AdaptersTest, ARichEditComesBackWithItsFormatting)
{
    QTextEdit rich;
    rich.setHtml(QStringLiteral("<p><b>bold</b> plain</p>"));
    const QByteArray field = save(rich);
    rich.clear();
    load(rich, field);
    EXPECT_EQ(rich.toPlainText(), QStringLiteral("bold plain"));
    // QTextCursor::charFormat reports the format of the character before the cursor, so position 1
    // reads the first letter of "bold".
    QTextCursor cursor(rich.document());
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(AdaptersTest, CheckBoxesLoadTheirStateOrClearOnABadField)
{
    const struct
    {
        const char *name;
        QByteArray field;
        Qt::CheckState state;
    } rows[] = {
        {"greyed", QByteArray::fromHex("02000000"), Qt::PartiallyChecked},
        {"checked", QByteArray::fromHex("01000000"), Qt::Checked},
        {"unchecked", QByteArray::fromHex("00000000"), Qt::Unchecked},
        {"too short", QByteArray::fromHex("0100"), Qt::Unchecked},
        {"no such state", QByteArray::fromHex("07000000"), Qt::Unchecked},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QCheckBox box;
        box.setChecked(true);
        load(box, row.field);
        EXPECT_EQ(box.checkState(), row.state);
    }
}

TEST_F(AdaptersTest, RadioGroupsLoadTheirIndexWithinTheirButtons)
{
    // With three buttons, an index past the last one is held to the last button (9 gives 2). A
    // field too short to read gives -1. Each group starts at index 0, so -1 shows that the load
    // changed it.
    const struct
    {
        const char *name;
        QByteArray field;
        int index;
    } rows[] = {
        {"second", QByteArray::fromHex("01000000"), 1},
        {"none", QByteArray::fromHex("ffffffff"), -1},
        {"beyond the last", QByteArray::fromHex("09000000"), 2},
        {"too short", QByteArray::fromHex("01"), -1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TRadioGroup group;
        group.SetItems({"a", "b", "c"});
        group.SetItemIndex(0);
        load(group, row.field);
        EXPECT_EQ(group.ItemIndex(), row.index);
    }
}

TEST_F(AdaptersTest, CombosFindTheirTextAmongTheItemsUnlessEditable)
{
    // A non-editable combo selects the item whose text matches the stored text, or no item (-1)
    // when none matches. An editable combo takes the text as it is, and Clear empties it.
    QComboBox fixed;
    fixed.addItems({"a", "b"});
    load(fixed, QByteArray("b\0", 2));
    EXPECT_EQ(fixed.currentIndex(), 1);
    load(fixed, QByteArray("zz\0", 3));
    EXPECT_EQ(fixed.currentIndex(), -1);

    QComboBox editable;
    editable.setEditable(true);
    load(editable, QByteArray("typed\0", 6));
    EXPECT_EQ(editable.currentText(), QStringLiteral("typed"));
    clear(editable);
    EXPECT_TRUE(editable.currentText().isEmpty());
}

TEST_F(AdaptersTest, ListBoxesSelectTheStoredRows)
{
    using Mode = QAbstractItemView::SelectionMode;
    // The row names show the field as a list of row numbers ended by -1. Loading two rows into a
    // single-selection list switches it to ExtendedSelection, while one row leaves the mode alone.
    // Reading stops at a row past the end of the list, so the later row 3 is ignored. Without the
    // closing -1, nothing is selected.
    const struct
    {
        const char *name;
        QByteArray field;
        QList<int> selected;
        Mode mode; // after loading into a single-selection list
    } rows[] = {
        {"two rows: multiple selection stays on",
         QByteArray::fromHex("0100000003000000ffffffff"),
         {1, 3},
         QAbstractItemView::ExtendedSelection},
        {"one row: the mode comes back",
         QByteArray::fromHex("01000000ffffffff"),
         {1},
         QAbstractItemView::SingleSelection},
        {"a row beyond the list ends the loop",
         QByteArray::fromHex("010000000500000003000000ffffffff"),
         {1},
         QAbstractItemView::SingleSelection},
        {"no final -1: nothing selected",
         QByteArray::fromHex("0100000003000000"),
         {},
         QAbstractItemView::SingleSelection},
        {"empty field", QByteArray(), {}, QAbstractItemView::SingleSelection},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto list = fiveItems(QAbstractItemView::SingleSelection);
        // Row 4 is selected beforehand, so every row also shows that a load drops the earlier
        // selection, including loads that select nothing.
        list->item(4)->setSelected(true);
        load(*list, row.field);
        EXPECT_EQ(selectedRows(*list), row.selected);
        EXPECT_EQ(list->selectionMode(), row.mode);
    }
}

TEST_F(AdaptersTest, ClearingAListBoxKeepsItsMode)
{
    // Clear takes away both the selection and the current row, but keeps the selection mode the
    // list had.
    auto list = fiveItems(QAbstractItemView::MultiSelection);
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    clear(*list);
    EXPECT_TRUE(selectedRows(*list).isEmpty());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::MultiSelection);
    EXPECT_EQ(list->currentRow(), -1);
}

TEST_F(AdaptersTest, ImagesComeBackAsTheirGraphicClass)
{
    // Each graphic is saved, its three-letter tag is checked, the picture is cleared and the field
    // is loaded back. A raster graphic is compared by its size and first pixel. Any other graphic
    // must hold exactly the field's bytes after the tag.
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const struct
    {
        const char *name;
        std::function<std::unique_ptr<TGraphic>()> make;
        const char *tag;
    } rows[] = {
        {"bitmap", [&] { return std::make_unique<TBitmap>(picture); }, "bmp"},
        {"icon", [&] { return std::make_unique<TIcon>(picture.convertToFormat(QImage::Format_ARGB32)); },
         "ico"},
        {"metafile", [] { return std::make_unique<TMetafile>(QByteArray("\x01\x00\x00\x00 EMF", 8)); },
         "emf"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<TGraphic> graphic = row.make();
        TImage image;
        image.SetGraphic(*graphic);
        const QByteArray field = save(image);
        EXPECT_EQ(field.left(3), QByteArray(row.tag));
        image.ClearPicture();
        load(image, field);
        ASSERT_NE(image.Graphic(), nullptr);
        EXPECT_EQ(image.Graphic()->ClassName(), graphic->ClassName());
        if (const auto *raster = dynamic_cast<const TBitmap *>(image.Graphic())) {
            EXPECT_EQ(raster->Image().size(), picture.size());
            EXPECT_EQ(raster->Image().pixelColor(0, 0), QColor(Qt::red));
        } else {
            EXPECT_EQ(static_cast<const TMetafile *>(image.Graphic())->Bytes(), field.mid(3));
        }
    }
    TImage image;
    // A "wmf" tag also loads as a TMetafile, although no row above saves one.
    load(image, QByteArray("wmf") + "bytes");
    ASSERT_NE(image.Graphic(), nullptr);
    EXPECT_EQ(image.Graphic()->ClassName(), QStringLiteral("TMetafile"));
}

TEST_F(AdaptersTest, ImageFieldsThatCannotBeReadLeaveOrEmptyThePicture)
{
    // The tag must match in lower case: an upper-case or unknown tag leaves the old picture in
    // place. A known tag followed by unreadable bytes, a field shorter than a tag, or an empty
    // field leaves no picture at all.
    const struct
    {
        const char *name;
        QByteArray field;
        bool keepsPicture;
    } rows[] = {
        {"upper-case tag", QByteArray("BMP") + "whatever", true},
        {"unknown tag", QByteArray("png") + "whatever", true},
        {"not a bitmap", QByteArray("bmp") + "garbage", false},
        {"shorter than a tag", "bm", false},
        {"empty field", QByteArray(), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TImage image;
        image.SetGraphic(TMetafile("old"));
        load(image, row.field);
        EXPECT_EQ(image.Graphic() != nullptr, row.keepsPicture);
    }
}

TEST_F(AdaptersTest, AGraphicOfAnUnknownClassCannotBeSaved)
{
    // Vector is a TMetafile that reports a different class name. Save rejects it with an Exception
    // and leaves the field empty, so the graphic class is chosen by name rather than by C++ type.
    class Vector : public TMetafile
    {
    public:
        QString ClassName() const override { return QStringLiteral("TVector"); }
        std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<Vector>(*this); }
    };
    TImage image;
    image.SetGraphic(Vector());
    QByteArray field;
    try {
        registration(image).Save(&image, field);
        // Reached only if Save returns normally.
        FAIL() << "saved";
    } catch (const Exception &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("unknown graphic class"));
    }
    EXPECT_TRUE(field.isEmpty());
}

TEST_F(AdaptersTest, ClearingEmptiesEveryKindOfControl)
{
    QLineEdit edit(QStringLiteral("x"));
    QPlainTextEdit memo(QStringLiteral("x"));
    QTextEdit rich(QStringLiteral("x"));
    QCheckBox box;
    box.setChecked(true);
    TImage image;
    image.SetGraphic(TMetafile("x"));
    // Every control starts with content, so each expectation below shows that Clear removed
    // something.
    for (QWidget *control : std::initializer_list<QWidget *>{&edit, &memo, &rich, &box, &image})
        clear(*control);
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_TRUE(memo.toPlainText().isEmpty());
    EXPECT_TRUE(rich.toPlainText().isEmpty());
    EXPECT_EQ(box.checkState(), Qt::Unchecked);
    EXPECT_EQ(image.Graphic(), nullptr);
}

TEST_F(AdaptersTest, NoCutOfAStoredFieldMakesALoadFail)
{
    // Every shorter prefix of a control's own saved field must load without throwing. Then the
    // whole field is loaded last and must save to identical bytes, which shows the partial loads
    // left nothing behind. The loop stops before the full length, so the whole field is loaded
    // only once, at the end.
    auto list = fiveItems(QAbstractItemView::SingleSelection);
    list->item(1)->setSelected(true);
    QCheckBox box;
    box.setChecked(true);
    TRadioGroup group;
    group.SetItems({"a", "b"});
    group.SetItemIndex(1);
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    TImage image;
    image.SetGraphic(TBitmap(picture));
    QLineEdit edit(QStringLiteral("text"));
    QTextEdit rich(QStringLiteral("rich"));
    for (QWidget *control :
         std::initializer_list<QWidget *>{list.get(), &box, &group, &image, &edit, &rich}) {
        // The meta-object class name tells which of the six controls failed.
        SCOPED_TRACE(control->metaObject()->className());
        const QByteArray whole = save(*control);
        for (qsizetype length = 0; length < whole.size(); ++length)
            EXPECT_NO_THROW(load(*control, whole.left(length)));
        load(*control, whole);
        EXPECT_EQ(save(*control), whole);
    }
}

TEST_F(AdaptersTest, TagsAreReadFromTheTagProperty)
{
    QLineEdit edit;
    // A control with no tag set reads as 0, and a negative tag comes back unchanged.
    EXPECT_EQ(RDBAdapters::ControlTag(&edit), 0);
    RDBAdapters::SetControlTag(&edit, -999);
    EXPECT_EQ(RDBAdapters::ControlTag(&edit), -999);
}

} // namespace
