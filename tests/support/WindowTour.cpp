/*
 * Shows each window of a running Program, steps through every combination of tab pages in its
 * notebooks, and passes each resulting view to a visitor. Each view is named from the window's
 * object name and the tab captions. Run opens the secondary windows the way the main window's
 * buttons do before touring them, then hides them. CheckFit inspects one shown window's visible
 * controls: whether each label, button, group box title and tab caption fits its room, whether
 * each control lies inside its parent, and whether any two unrelated controls overlap. It returns
 * one Offence per finding.
 */
#include "tests/support/WindowTour.h"

#include "ffacrawler/ui/CrawlerWindow.h"
#include "ffacrawler/ui/ProfileWindow.h"
#include "metatags/ui/MetaCreatorWindow.h"
#include "platform/ui/ElidedLabel.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ui/Program.h"
#include "workbench/ui/UpdateBox.h"
#include "workbench/ui/SourceViewer.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>

namespace WindowTour {

namespace {

// Several rounds of flushing layout requests and processing events, so nested layouts that post
// further requests after a show or a tab switch have settled before anything is measured.
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

// The outermost shown notebook not walked yet.
QTabWidget *nextNotebook(QWidget *window, const QSet<QTabWidget *> &done)
{
    // A notebook counts as outermost when every notebook above it, up to the window, has already
    // been walked. Hidden notebooks, such as those on pages not shown, are passed over.
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        if (done.contains(tabs) || !tabs->isVisible())
            continue;
        bool outermost = true;
        for (QWidget *p = tabs->parentWidget(); p && p != window; p = p->parentWidget())
            if (auto *outer = qobject_cast<QTabWidget *>(p); outer && !done.contains(outer))
                outermost = false;
        if (outermost)
            return tabs;
    }
    return nullptr;
}

// Picks the next outermost unwalked notebook, shows each of its pages in turn and recurses; the
// window is visited only when no unwalked notebook is shown. done is taken by value, so each
// branch marks notebooks as walked only for its own pages. E.g. a two-page notebook whose second
// page holds a three-page notebook gives four visits: one for page one and three for page two.
void walk(QWidget *window, const QString &name, QSet<QTabWidget *> done, const Visitor &visit)
{
    QTabWidget *tabs = nextNotebook(window, done);
    if (!tabs) {
        visit(window, name);
        return;
    }
    done.insert(tabs);
    const int before = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        settle();
        walk(window, name + u'-' + SafeName(tabs->tabText(i)), done, visit);
    }
    // Restores the page that was current before the walk.
    tabs->setCurrentIndex(before);
    settle();
}

void tourWindow(QWidget *window, const Visitor &visit)
{
    // A null window is skipped, and a window hidden before the tour is hidden again afterwards.
    if (!window)
        return;
    const bool wasVisible = window->isVisible();
    window->show();
    settle();
    walk(window, window->objectName(), {}, visit);

    // The proxy panel stands in for the session pages until it is closed.
    if (auto *tallix = qobject_cast<TTallix *>(window)) {
        // Opens the proxy panel on page 1 with ProxySet and visits it under its own name. It then
        // closes the panel with the push button named Button2 and returns to the page that was
        // current.
        const int page = tallix->TabbedNotebook1->currentIndex();
        tallix->TabbedNotebook1->setCurrentIndex(1);
        tallix->ProxySet->click();
        settle();
        visit(window, window->objectName() + u'-' + SafeName(tallix->TabbedNotebook1->tabText(1)) +
                          QStringLiteral("-Proxy_Setup"));
        if (auto *close = tallix->findChild<QPushButton *>(QStringLiteral("Button2")))
            close->click();
        tallix->TabbedNotebook1->setCurrentIndex(page);
        settle();
    }
    if (!wasVisible)
        window->hide();
}

// The object name when set, otherwise the class name and caption, e.g. QPushButton "OK".
QString describe(const QWidget *w, const QString &caption)
{
    if (!w->objectName().isEmpty())
        return w->objectName();
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), caption);
}

QString shownText(QString text)
{
    // A single "&" marks the shortcut letter and takes no room; "&&" shows one "&".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    // Pairs were parked as \x01 first, so removing the single marks leaves them intact. E.g. "Save
    // && &Exit" becomes "Save & Exit".
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// Parts of composite widgets (a combo box's edit, a list's scroll bars, a notebook's scroll
// buttons) belong to their owner and are not controls of their own.
bool insideComposite(const QWidget *w, const QWidget *window)
{
    // The walk stops at the window, so the window itself never counts as an owner.
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea *>(p) || qobject_cast<const QComboBox *>(p) ||
            qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QTabBar *>(p) ||
            qobject_cast<const QLineEdit *>(p))
            return true;
    return false;
}

// The kinds of widget that are measured and compared for overlap; containers such as plain frames
// are left out.
bool isControl(const QWidget *w)
{
    return qobject_cast<const QLabel *>(w) || qobject_cast<const QAbstractButton *>(w) ||
           qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QProgressBar *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QGroupBox *>(w);
}

// Skips empty labels and ElidedLabel. It compares the room inside the contents rectangle, less the
// margin on every side, with the size the text needs.
void checkLabel(QLabel *label, QList<Offence> &out)
{
    if (label->text().isEmpty() || qobject_cast<ElidedLabel *>(label))
        return;
    const QRect area =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const QFontMetrics fm(label->font());
    QSize need;
    // AutoText counts as rich when Qt::mightBeRichText guesses that it is.
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(label->text());
        // Without word wrap the document keeps its natural width, and idealWidth gives the widest
        // line.
        if (label->wordWrap())
            doc.setTextWidth(area.width());
        need = QSize(qCeil(doc.idealWidth()), qCeil(doc.size().height()));
    } else if (label->wordWrap()) {
        // The very tall rectangle leaves the height free, so the result is the wrapped height at
        // the label's width.
        need = fm.boundingRect(QRect(0, 0, area.width(), 100000), Qt::TextWordWrap, label->text()).size();
    } else {
        // Plain unwrapped text needs its widest line, and one font height per line.
        const QStringList lines = label->text().split(u'\n');
        int width = 0;
        for (const QString &line : lines)
            width = std::max(width, fm.horizontalAdvance(line));
        need = QSize(width, fm.height() * static_cast<int>(lines.size()));
    }
    // Flagged when either dimension overflows.
    if (need.width() > area.width() || need.height() > area.height())
        out.append({describe(label, label->text()), QStringLiteral("caption \"%1\" needs %2x%3, has %4x%5")
                                                        .arg(label->text())
                                                        .arg(need.width())
                                                        .arg(need.height())
                                                        .arg(area.width())
                                                        .arg(area.height())});
}

// Compares the shown caption's size with the room the style leaves for contents. That room is the
// contents rectangle for check boxes and radio buttons, and the button width less a text-only
// frame for tool buttons. For other buttons it is the push-button contents rectangle less the
// button margin.
void checkButton(QAbstractButton *button, QList<Offence> &out)
{
    const QString text = shownText(button->text());
    if (text.isEmpty())
        return;
    const QFontMetrics fm(button->font());
    const QSize textSize = fm.size(Qt::TextShowMnemonic, text);
    QStyle *style = button->style();
    int room = 0;
    if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        const bool radio = qobject_cast<QRadioButton *>(button);
        room = style
                   ->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                                    &opt, button)
                   .width();
    } else if (auto *tool = qobject_cast<QToolButton *>(button)) {
        QStyleOptionToolButton opt;
        opt.initFrom(tool);
        opt.text = tool->text();
        opt.toolButtonStyle = Qt::ToolButtonTextOnly;
        // Sizing an empty text-only tool button gives the frame width the style adds around any
        // caption.
        const int frame = style->sizeFromContents(QStyle::CT_ToolButton, &opt, QSize(0, 0), tool).width();
        room = tool->width() - frame;
    } else {
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        room = style->subElementRect(QStyle::SE_PushButtonContents, &opt, button).width() -
               2 * style->pixelMetric(QStyle::PM_ButtonMargin, &opt, button) / 2;
    }
    // The height is checked against the whole button rather than the contents room.
    if (textSize.width() > room || textSize.height() > button->height())
        out.append(
            {describe(button, text),
             QStringLiteral("caption \"%1\" needs %2 px, has %3").arg(text).arg(textSize.width()).arg(room)});
}

// Only the title's width is checked, against the box's contents width.
void checkGroupBox(QGroupBox *box, QList<Offence> &out)
{
    const QString title = shownText(box->title());
    if (title.isEmpty())
        return;
    const int need = QFontMetrics(box->font()).horizontalAdvance(title);
    const int room = box->contentsRect().width();
    if (need > room)
        out.append({describe(box, title),
                    QStringLiteral("title \"%1\" needs %2 px, has %3").arg(title).arg(need).arg(room)});
}

// For each tab the caption needs its width plus half the style's horizontal tab padding. A tab
// narrower than that, or not wholly inside the bar, is flagged. An unnamed bar is reported under
// its parent's name.
void checkTabs(QTabBar *bar, QList<Offence> &out)
{
    const QFontMetrics fm(bar->font());
    const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    for (int i = 0; i < bar->count(); ++i) {
        const QString text = shownText(bar->tabText(i));
        const QRect tab = bar->tabRect(i);
        const int need = fm.horizontalAdvance(text) + space / 2;
        QString name = bar->objectName();
        if (name.isEmpty() && bar->parentWidget())
            name = bar->parentWidget()->objectName();
        if (need > tab.width() || !bar->rect().contains(tab))
            out.append(
                {name + QStringLiteral(" tab \"%1\"").arg(text),
                 QStringLiteral("needs %1 px, has %2%3")
                     .arg(need)
                     .arg(tab.width())
                     .arg(bar->rect().contains(tab) ? QString() : QStringLiteral(", outside the bar"))});
    }
}

} // namespace

// Turns each run of characters other than ASCII letters and digits into one underscore and trims
// underscores from both ends. E.g. "Proxy Setup..." gives "Proxy_Setup", and a caption with no
// letters or digits gives an empty name.
QString SafeName(const QString &caption)
{
    QString name = caption;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    while (name.startsWith(u'_'))
        name.remove(0, 1);
    while (name.endsWith(u'_'))
        name.chop(1);
    return name;
}

void Run(Program &program, const Visitor &visit)
{
    // The main, update and source windows are toured first. The other windows are opened through
    // the main window's buttons before their own tours, each click only when both windows exist.
    tourWindow(program.Tallix.get(), visit);
    tourWindow(program.UpdateBox.get(), visit);
    tourWindow(program.Source.get(), visit);
    // The META creator as a user meets it: opened by the main window's "MetaTags" button, which fills
    // its list of tag sets and loads its help page.
    if (program.Tallix && program.Meta_Creator)
        program.Tallix->Meta->click();
    tourWindow(program.Meta_Creator.get(), visit);
    // The crawler and its profiles as a user meets them: opened from the main window, which binds the
    // stored profiles, and the profiles through the crawler's button.
    if (program.Tallix && program.FFA_Crawler)
        program.Tallix->BitBtn2Click();
    tourWindow(program.FFA_Crawler.get(), visit);
    if (program.FFA_Crawler && program.CustomQ)
        program.FFA_Crawler->CustomizeClick();
    tourWindow(program.CustomQ.get(), visit);
    // Hides the three windows that the clicks may have shown, whether or not they were shown
    // before.
    for (QWidget *window : {static_cast<QWidget *>(program.Meta_Creator.get()),
                            static_cast<QWidget *>(program.FFA_Crawler.get()),
                            static_cast<QWidget *>(program.CustomQ.get())})
        if (window)
            window->hide();
}

QList<Offence> CheckFit(QWidget *window)
{
    QList<Offence> out;
    QList<QWidget *> controls;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Visible parts of composite widgets are skipped. Tab bars get their caption check here
        // even though they are not controls and so take no part in the later edge and overlap
        // checks.
        if (!w->isVisible() || insideComposite(w, window))
            continue;
        if (auto *bar = qobject_cast<QTabBar *>(w))
            checkTabs(bar, out);
        if (!isControl(w))
            continue;
        controls.append(w);
        // Each control gets at most one caption check, by its first matching kind. Line edits,
        // combo boxes, scroll areas, progress bars and spin boxes take part only in the edge and
        // overlap checks.
        if (auto *label = qobject_cast<QLabel *>(w))
            checkLabel(label, out);
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            checkButton(button, out);
        else if (auto *box = qobject_cast<QGroupBox *>(w))
            checkGroupBox(box, out);
    }

    // Rectangles in window coordinates, so that controls with different parents can be compared.
    const auto windowRect = [window](const QWidget *w) {
        return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    };
    for (QWidget *w : controls) {
        const QRect rect = windowRect(w);
        const QWidget *holder = w->parentWidget();
        // A control must lie wholly inside its direct parent's rectangle.
        if (holder && !windowRect(holder).contains(rect))
            out.append({describe(w, QString()),
                        QStringLiteral("cut by the edge of %1").arg(describe(holder, QString()))});
    }
    // Compares every pair once and lets a control overlap its own ancestor or descendant.
    // Rectangles that only touch have an empty intersection and are not flagged.
    for (qsizetype i = 0; i < controls.size(); ++i)
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            QWidget *a = controls[i];
            QWidget *b = controls[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect both = windowRect(a).intersected(windowRect(b));
            if (both.width() > 0 && both.height() > 0)
                out.append({describe(a, QString()) + QStringLiteral(" / ") + describe(b, QString()),
                            QStringLiteral("overlap")});
        }
    return out;
}

} // namespace WindowTour
