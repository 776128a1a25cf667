/*
 * Checks the program's windows for layout and look faults by measuring their sizes, pixels and
 * text. Each test starts a fresh program in SetUp, drives widgets directly, and calls settle()
 * before it measures anything. WindowTour::Run walks the views and passes each window and view
 * name to a callback, which the tests use to collect names and fit offences. Tests read
 * Dialogs::ShownBoxes to see which message boxes appeared, and SetUp clears that list before the
 * program starts.
 */
#include "ffacrawler/ui/CrawlerWindow.h"
#include "ffacrawler/ui/ProfileWindow.h"
#include "metatags/ui/MetaCreatorWindow.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ElidedLabel.h"
#include "platform/ui/HtmlView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/WindowTour.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ui/Program.h"
#include "workbench/ui/UpdateBox.h"
#include "workbench/ui/SourceViewer.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Handling one round of layout requests can post more of them for parent or child layouts, so four
// rounds of posting and processing let sizes settle before a test measures them.
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

// Share of the widget's pixels that are pure black.
double blackShare(QWidget *w)
{
    // grab() renders the widget as it is now drawn, so the share depends on its current enabled
    // state and palette.
    const QImage image = w->grab().toImage();
    // Only the RGB part of each pixel is compared with zero, so the alpha value does not matter.
    qint64 black = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == 0)
                ++black;
    // An empty widget gives 0.0 instead of dividing by zero.
    return image.width() * image.height() == 0
               ? 0.0
               : static_cast<double>(black) / (image.width() * image.height());
}

class WindowLookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list is cleared before the program starts, so boxes raised during start-up stay in
        // it and count against tests that expect no boxes.
        Dialogs::ClearShown();
        program = StartTestProgram();
    }
    // The program is released here, while the folder copy it works on still exists.
    void TearDown() override { program.reset(); }

    TTallix &win() { return *program->Tallix; }
    // A missing child fails the test through EXPECT_NE but still returns nullptr, so the caller
    // gets null.
    template <typename T> T *child(QWidget *window, const char *name)
    {
        auto *found = window->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Declared before program, so it is destroyed after it; tests write and remove files here and
    // expect the program to act on them.
    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;
};

} // namespace

// Collects every fit offence from every toured view and reports them all together rather than
// stopping at the first.
TEST_F(WindowLookTest, EveryCaptionFitsAndNoTwoControlsOverlapInAnyView)
{
    QStringList views;
    QStringList offenders;
    WindowTour::Run(*program, [&](QWidget *window, const QString &view) {
        views.append(view);
        for (const WindowTour::Offence &offence : WindowTour::CheckFit(window))
            offenders.append(view + QStringLiteral(": ") + offence.objectName + QStringLiteral(": ") +
                             offence.what);
    });
    // Each listed view must have been visited, so a tour that skips a view cannot pass just
    // because that view was never checked.
    for (const char *view :
         {"Tallix-About", "Tallix-Step1_Site_Info-Step1_1_Contact_Info",
          "Tallix-Step1_Site_Info-Option_Deep_Promote_Spider", "Tallix-Step1_Site_Info-Proxy_Setup",
          "Tallix-Step2_Session-Search_Engine_Selection", "Tallix-Step3_Submit", "Tallix-Submit_Results",
          "Tallix-Engine_Database-Auto_Extractor", "Tallix-Help", "UpdateBox", "Source",
          "Meta_Creator-Meta_tag_creation-Step2_Advanced_Tags", "Meta_Creator-Meta_tag_Viewer", "FFA_Crawler",
          "CustomQ"})
        EXPECT_TRUE(views.contains(QString::fromLatin1(view)))
            << view << " not in " << views.join(u' ').toStdString();
    // The message gives the count first, then one offence per line as view, object name and fault.
    EXPECT_TRUE(offenders.isEmpty()) << offenders.size() << " offenders:\n"
                                     << offenders.join(u'\n').toStdString();
}

// Only Help1 views that are visible when the tour reaches a window count, and each of them must
// show text other than blanks.
TEST_F(WindowLookTest, EveryHelpViewOfTheTourShowsItsPage)
{
    QStringList helpViews;
    WindowTour::Run(*program, [&](QWidget *window, const QString &view) {
        for (HtmlView *help : window->findChildren<HtmlView *>(QStringLiteral("Help1"))) {
            if (!help->isVisible())
                continue;
            helpViews.append(view);
            EXPECT_FALSE(help->toPlainText().trimmed().isEmpty()) << view.toStdString() << " shows an empty page";
        }
    });
    // The comparison is exact and ordered: exactly these two help views, in tour order.
    EXPECT_EQ(helpViews, QStringList({"Tallix-Help", "Meta_Creator-Help"}));
    // The Meta_Creator help must have loaded the meta page, not just any page.
    EXPECT_TRUE(program->Meta_Creator->Help1->CurrentFile().endsWith(QStringLiteral("help/meta.htm")));
    EXPECT_FALSE(program->Meta_Creator->isVisible()) << "the tour leaves only the main window shown";
}

// Each window must open at exactly its given size, and its minimumSizeHint must fit inside that
// size, so the layout cannot force the window to grow. For example, UpdateBox is 440x70.
TEST_F(WindowLookTest, WindowsOpenNoLargerThanTheirGivenSizes)
{
    struct Row
    {
        QWidget *window;
        QSize size;
    };
    const Row rows[] = {
        {program->Tallix.get(), {800, 600}},      {program->UpdateBox.get(), {440, 70}},
        {program->Source.get(), {640, 480}},      {program->Meta_Creator.get(), {760, 560}},
        {program->FFA_Crawler.get(), {600, 414}}, {program->CustomQ.get(), {486, 426}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.window->objectName().toStdString());
        row.window->show();
        settle();
        EXPECT_EQ(row.window->size(), row.size);
        EXPECT_LE(row.window->minimumSizeHint().width(), row.size.width());
        EXPECT_LE(row.window->minimumSizeHint().height(), row.size.height());
    }
}

// Status texts of about 250 characters must leave the window size unchanged. The first QLabel in
// each status bar, its caption, must still be wide enough for its own text.
TEST_F(WindowLookTest, CrawlerStatusCaptionsKeepTheirWidthWhateverTheStatusText)
{
    TFFA_Crawler &crawler = *program->FFA_Crawler;
    crawler.show();
    settle();
    const QSize before = crawler.size();
    crawler.SetStatus1(QStringLiteral("Contacting: http://www.a-very-long-host-name.example/links/ffa/") +
                       QString(200, u'x') + QStringLiteral(".htm"));
    crawler.SetStatus2(QStringLiteral("Contacting: http://search.example.invalid/search?q=FFA+") +
                       QString(200, u'q'));
    settle();
    EXPECT_EQ(crawler.size(), before) << "a long status never widens the window";
    // The caption is taken as the first QLabel child, so this depends on the bar creating its
    // caption label before its other labels.
    for (QStatusBar *bar : {crawler.StatusBar1, crawler.StatusBar2}) {
        const QList<QLabel *> panels = bar->findChildren<QLabel *>();
        ASSERT_FALSE(panels.isEmpty());
        QLabel *caption = panels.first();
        EXPECT_GE(caption->contentsRect().width(), caption->fontMetrics().horizontalAdvance(caption->text()))
            << caption->text().toStdString();
    }
}

TEST_F(WindowLookTest, EngineListsShowUsualNamesGrowWithTheWindowAndThePathIsElidedWithATooltip)
{
    // Page 5 of the notebook holds KeyList, Cat_List and the Loaded label.
    win().TabbedNotebook1->setCurrentIndex(5);
    settle();
    const QFontMetrics fm(win().KeyList->font());
    const int before = win().KeyList->viewport()->width();
    // The sample names are ones the lists must show without clipping.
    EXPECT_GE(before, fm.horizontalAdvance(QStringLiteral("Classified_Corner_Ads")));
    EXPECT_GE(win().Cat_List->viewport()->width(),
              fm.horizontalAdvance(QStringLiteral("Business Opportunities")));

    // Adding 300 pixels of width must add more than 50 to KeyList, so the lists take part of the
    // extra width.
    win().resize(win().width() + 300, win().height());
    settle();
    EXPECT_GT(win().KeyList->viewport()->width(), before + 50)
        << "the lists share the width the window gains";

    const QString path = QStringLiteral("/home/someone/BrevaneTallix/data/custom/") + QString(120, u'p') +
                         QStringLiteral("/custom.vqr");
    win().Loaded->setText(path);
    settle();
    // text() keeps the full path, while ShownText() is the elided form that is actually drawn.
    EXPECT_EQ(win().Loaded->text(), path) << "the label keeps the whole path for the crawler's comparison";
    auto *elided = qobject_cast<ElidedLabel *>(win().Loaded);
    ASSERT_NE(elided, nullptr);
    // The expected height is one font line plus the top and bottom margins, so a wrapped label
    // fails.
    EXPECT_EQ(elided->height(), elided->fontMetrics().height() + elided->contentsMargins().top() +
                                    elided->contentsMargins().bottom())
        << "one line, never wrapped";
    // The start and the end of the path both stay visible, so any elision falls in the middle, and
    // the shown text is shorter than the full path.
    EXPECT_TRUE(elided->ShownText().startsWith(QStringLiteral("/home/")));
    EXPECT_TRUE(elided->ShownText().endsWith(QStringLiteral("custom.vqr")));
    EXPECT_LT(elided->ShownText().size(), path.size());
    // A ToolTip event is sent straight to the label at (2,2), and afterwards its toolTip must hold
    // the whole path.
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), elided->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(elided, &tip);
    EXPECT_EQ(elided->toolTip(), path);
}

TEST_F(WindowLookTest, TheProfileListIsWideEnoughForAProfileName)
{
    TCustomQ &profiles = *program->CustomQ;
    profiles.show();
    settle();
    // The list must be at least 40 pixels wider than the sample profile name.
    EXPECT_GE(profiles.CkeyList->width(),
              profiles.CkeyList->fontMetrics().horizontalAdvance(QStringLiteral("free links weekly")) + 40);
}

// Button5 stays off while no profile store is bound and after binding to a file that was just
// removed.
TEST_F(WindowLookTest, AProfileStoreWithNothingStoredOffersNoDelete)
{
    TCustomQ &profiles = *program->CustomQ;
    EXPECT_FALSE(profiles.Button5->isEnabled()) << "nothing bound yet";
    folder.Remove(QStringLiteral("setting.set"));
    profiles.BindProfileStore(folder.File(QStringLiteral("setting.set")));
    EXPECT_FALSE(profiles.Button5->isEnabled());

    // After Button1, the filled fields and Button2, Button5 must turn on; clicking it must turn it
    // off again without raising any box.
    profiles.Button1->click();
    profiles.CkeyList->setEditText(QStringLiteral("weekly"));
    profiles.Ckb->setText(QStringLiteral("200"));
    profiles.Csec->setText(QStringLiteral("30"));
    profiles.Cstring->setText(QStringLiteral("1"));
    profiles.Button2->click();
    EXPECT_TRUE(profiles.Button5->isEnabled());
    profiles.Button5->click();
    EXPECT_FALSE(profiles.Button5->isEnabled());
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty()) << Dialogs::ShownBoxes().first().text.toStdString();
}

// Finds lime-on-black fields by measuring them while enabled, then checks that disabling them
// leaves under 10% of their pixels black.
TEST_F(WindowLookTest, DisabledLimeOnBlackFieldsLookDisabled)
{
    int fields = 0;
    for (QWidget *window :
         {static_cast<QWidget *>(&win()), static_cast<QWidget *>(program->Meta_Creator.get()),
          static_cast<QWidget *>(program->FFA_Crawler.get())}) {
        window->show();
        settle();
        for (QWidget *w : window->findChildren<QWidget *>()) {
            const bool field = qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) ||
                               qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QListWidget *>(w) ||
                               qobject_cast<QTreeWidget *>(w);
            // Fields that are hidden or narrower than 20 pixels are skipped. So is the editor
            // inside a combo box, so each combo is counted once.
            if (!field || !w->isVisible() || w->width() < 20 || qobject_cast<QComboBox *>(w->parentWidget()))
                continue;
            const bool wasEnabled = w->isEnabled();
            // The field is enabled for the first measurement, so a field that starts disabled is
            // also found; its earlier state is restored on every path.
            w->setEnabled(true);
            // Fields with less than half black pixels are not dark fields and are left out of the
            // count.
            if (blackShare(w) < 0.5) {
                w->setEnabled(wasEnabled);
                continue;
            }
            ++fields;
            w->setEnabled(false);
            EXPECT_LT(blackShare(w), 0.1) << window->objectName().toStdString() << " "
                                          << w->objectName().toStdString() << " still looks editable";
            w->setEnabled(wasEnabled);
        }
    }
    // At least five dark fields must have been found across the three windows, so the check cannot
    // pass by finding none.
    EXPECT_GE(fields, 5);

    TMeta_Creator &meta = *program->Meta_Creator;
    auto *url = child<QLineEdit>(&meta, "urllist");
    // urllist starts disabled, so it must already look disabled without being toggled.
    ASSERT_FALSE(url->isEnabled()) << "the address field is off until an online document is chosen";
    EXPECT_LT(blackShare(url), 0.1);
}

TEST_F(WindowLookTest, TheSpiderNoteHasNoRunOfBlanks)
{
    auto *note = child<QLabel>(&win(), "SpiderNote");
    // Two blanks in a row anywhere in the note fail the test.
    EXPECT_FALSE(note->text().contains(QStringLiteral("  "))) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QStringLiteral("have selected a default category")));
}

TEST_F(WindowLookTest, TheProxyButtonsAreOneSizeAndThePortTakesOnlyAPortNumber)
{
    auto *apply = child<QPushButton>(&win(), "Button1");
    auto *close = child<QPushButton>(&win(), "Button2");
    // Page 1 with ProxySet clicked is where the proxy buttons are laid out together.
    win().TabbedNotebook1->setCurrentIndex(1);
    win().ProxySet->click();
    settle();
    EXPECT_EQ(apply->size(), close->size());

    struct Row
    {
        const char *name;
        bool proxyOn;
        const char *port;
        bool accepted;
    };
    // A port is accepted only if it is a number from 1 to 65535, or if it is empty while
    // RadioButton3 is checked instead of RadioButton2. Letters are refused in both modes.
    const Row rows[] = {
        {"a name", true, "Smith", false},
        {"zero", true, "0", false},
        {"too high", true, "65536", false},
        {"lowest", true, "1", true},
        {"highest", true, "65535", true},
        {"usual", true, "8080", true},
        {"empty with a proxy", true, "", false},
        {"empty without one", false, "", true},
        {"a name without a proxy", false, "Smith", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Dialogs::ClearShown();
        // kvn.ini is removed before each row, so its existence afterwards shows whether that row's
        // apply wrote the settings.
        folder.Remove(QStringLiteral("kvn.ini"));
        (row.proxyOn ? win().RadioButton2 : win().RadioButton3)->setChecked(true);
        win().HttpPort->setText(QString::fromLatin1(row.port));
        apply->click();
        EXPECT_EQ(QFile::exists(folder.File(QStringLiteral("kvn.ini"))), row.accepted);
        if (row.accepted) {
            EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
        } else {
            // A refused port must raise exactly one box, with the caption Invalid Port and text
            // that gives the range.
            ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
            EXPECT_EQ(Dialogs::ShownBoxes().first().caption, QStringLiteral("Invalid Port"));
            EXPECT_TRUE(Dialogs::ShownBoxes().first().text.contains(QStringLiteral("1 to 65535")));
        }
    }
    // Typing is held to digits within the range.
    win().HttpPort->clear();
    win().HttpPort->setFocus();
    // insert() goes through the field's input checking, unlike setText above, so rejected letters
    // leave the field empty.
    win().HttpPort->insert(QStringLiteral("Smith"));
    EXPECT_EQ(win().HttpPort->text(), QString());
}

TEST_F(WindowLookTest, ImportSessionListsOnlySessionFiles)
{
    TMeta_Creator &meta = *program->Meta_Creator;
    // Path2 is set to the program folder copy, where the session files are written.
    meta.Path2->setText(folder.Path());
    folder.Write(QStringLiteral("data/session/shop.vqr"), "[shop]\r\ntitle=Shop\r\n");
    Dialogs::QueueFileName(folder.File(QStringLiteral("data/session/shop.vqr")));
    meta.SiteOpen->click();
    // The open dialog must hide session.vqr, whatever its case, from the files it offers.
    EXPECT_TRUE(
        Dialogs::LastOpenDialog().hiddenNames.contains(QStringLiteral("session.vqr"), Qt::CaseInsensitive));
    EXPECT_EQ(meta.Session_Name->text(), QStringLiteral("shop"));

    // Typed by hand, the name list is still refused.
    Dialogs::ClearShown();
    // Queuing the name list's own path imitates typing it by hand, which gets past the hidden-file
    // filter.
    Dialogs::QueueFileName(folder.File(QStringLiteral("data/session/session.vqr")));
    meta.SiteOpen->click();
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(Dialogs::ShownBoxes().first().caption, QStringLiteral("Not a Session"));
    // A refused file must not change Session_Name, which still holds the value loaded before.
    EXPECT_EQ(meta.Session_Name->text(), QStringLiteral("shop")) << "the fields are left as they were";
}

TEST_F(WindowLookTest, TheCrawlerOpensWithTheShippedDefaultProfile)
{
    // The BitBtn2 click must open the crawler with the shipped default profile and raise no box.
    // Since SetUp cleared the list before start-up, start-up boxes also fail this check.
    win().BitBtn2->click();
    TCustomQ &profiles = *program->CustomQ;
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    EXPECT_EQ(profiles.CkeyList->currentText(), QStringLiteral("default"));
    EXPECT_TRUE(profiles.Button5->isEnabled());
    EXPECT_EQ(profiles.Ckb->text(), QStringLiteral("200"));
    EXPECT_EQ(profiles.Csec->text(), QStringLiteral("30"));
    EXPECT_EQ(profiles.Cstring->text(), QStringLiteral("1"));
    // Memo3 and Memo1 are checked only for telltale parts, links.htm and mailto:, not for their
    // full text.
    EXPECT_TRUE(profiles.Memo3->toPlainText().contains(QStringLiteral("links.htm")));
    EXPECT_TRUE(profiles.Memo1->toPlainText().contains(QStringLiteral("mailto:")));
    EXPECT_GT(profiles.StringCount(), 0) << "the profile has search terms";
}

TEST_F(WindowLookTest, TheUpdateBoxKeepsItsSizeWithItsBarAndALongStatus)
{
    TUpdateBox &box = *program->UpdateBox;
    box.show();
    settle();
    // The progress bar is shown and a status of more than 300 characters is set, and the box must
    // still be 440x70, with a minimum height of 70 or less.
    box.UpdateBar1->show();
    box.InfoLabel->setText(QStringLiteral("Status: Failed : 503 ") + QString(300, u'r'));
    settle();
    EXPECT_EQ(box.size(), QSize(440, 70));
    EXPECT_LE(box.minimumSizeHint().height(), 70);
}
