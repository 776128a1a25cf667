// Views that follow a long piece of work at a human pace: a progress bar that does not paint for
// every item, and a list that measures each of its lines once.
#include "platform/ui/PacedProgress.h"
#include "platform/ui/TextSizeCache.h"

#include "tests/support/ManualClock.h"
#include "tests/support/WidgetCounters.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct Step
{
    bool maximum; // SetMaximum, else SetValue
    int number;
};

TEST(PacedProgressTest, TheBarEndsAsABarSetDirectly)
{
    struct Row
    {
        const char *name;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"values within the range", {{false, 10}, {false, 500}, {false, 1000}}},
        {"values outside the range are ignored", {{false, 1001}, {false, -1}, {false, 7}, {false, 2000}}},
        {"a maximum below the value empties the bar", {{false, 900}, {true, 300}, {false, 301}}},
        {"values again after the bar emptied", {{false, 900}, {true, 300}, {false, 0}, {false, 300}}},
        // Each form of a page: its length as the maximum, then 0, then a value on the way.
        {"the forms of a page", {{true, 80}, {false, 0}, {false, 80}, {true, 60}, {false, 60}, {true, 90}}},
        {"a negative maximum", {{false, 5}, {true, -3}, {false, -3}, {true, 10}, {false, 4}}},
        {"the same maximum again", {{true, 1000}, {false, 5}, {true, 1000}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QProgressBar direct;
        QProgressBar paced;
        for (QProgressBar *bar : {&direct, &paced}) {
            bar->setRange(0, 1000);
            bar->setValue(0);
        }
        PacedProgress pace(&paced);
        for (const Step &step : row.steps) {
            if (step.maximum) {
                direct.setMaximum(step.number);
                pace.SetMaximum(step.number);
            } else {
                direct.setValue(step.number);
                pace.SetValue(step.number);
            }
            ASSERT_EQ(pace.Value(), direct.value());
            ASSERT_EQ(pace.Maximum(), direct.maximum());
        }
        pace.Show();
        EXPECT_EQ(paced.minimum(), direct.minimum());
        EXPECT_EQ(paced.maximum(), direct.maximum());
        EXPECT_EQ(paced.value(), direct.value());
    }
}

TEST(PacedProgressTest, ABarSetForEveryItemPaintsAFewTimesAndShowsTheLastValueSoon)
{
    QProgressBar bar;
    bar.setRange(0, 1000);
    bar.setValue(0);
    bar.resize(400, 20);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QCoreApplication::processEvents();
    PaintCounter counter(&bar);
    PacedProgress pace(&bar);
    {
        // Far more values than the bar has pixels, each of which would repaint a bar set directly, all
        // within one interval of the pace clock, however long the machine takes over them.
        ManualClock clock;
        for (int item = 1; item <= 1000; ++item)
            pace.SetValue(item);
        EXPECT_LE(counter.paints, 2);
    }
    // Nothing else sets it: its timer shows the last value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.value() == 1000; }, 30000));
    EXPECT_LE(counter.paints, 3);
}

TEST(TextSizeCacheTest, EachLineIsMeasuredOnceAndLaidOutAsByTheStandardDelegate)
{
    MeasureCounter style; // outlives the views
    QListWidget cached;
    QListWidget standard;
    cached.setStyle(&style);
    new TextSizeCache(&cached);
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("http://site%1.example/%2/links.htm").arg(i).arg(QString(i % 17, u'w'));
    lines << QStringLiteral("ends in blanks  ") << QStringLiteral("  begins with them") << QString();
    for (QListWidget *list : {&cached, &standard}) {
        list->resize(200, 150);
        list->show();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cached));
    // One line at a time: the view lays out all its lines again after each, as with links queued
    // one by one.
    for (const QString &line : lines) {
        for (QListWidget *list : {&cached, &standard}) {
            list->addItem(line);
            list->setCurrentRow(list->count() - 1);
        }
    }
    EXPECT_LE(style.measured, lines.size());
    const auto sameLayout = [&] {
        for (int row = 0; row < lines.size(); ++row)
            if (cached.visualItemRect(cached.item(row)) != standard.visualItemRect(standard.item(row)))
                return false;
        return cached.horizontalScrollBar()->maximum() == standard.horizontalScrollBar()->maximum();
    };
    EXPECT_TRUE(sameLayout());

    // A larger font: every line is measured again.
    QFont font = cached.font();
    font.setPointSize(font.pointSize() * 2);
    const QRect before = standard.visualItemRect(standard.item(0));
    for (QListWidget *list : {&cached, &standard})
        list->setFont(font);
    QCoreApplication::processEvents();
    EXPECT_NE(standard.visualItemRect(standard.item(0)), before);
    EXPECT_TRUE(sameLayout());

    // Lines taken off the list leave the cache; a line added again is measured again, as it was.
    for (QListWidget *list : {&cached, &standard})
        delete list->takeItem(0);
    const int measured = style.measured;
    for (QListWidget *list : {&cached, &standard})
        list->addItem(lines[0]);
    EXPECT_TRUE(sameLayout());
    EXPECT_EQ(style.measured, measured + 1);
}

TEST(TextSizeCacheTest, TheViewKeepsItsKeysAndFocus)
{
    QWidget window;
    auto *list = new QListWidget(&window);
    auto *next = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    layout->addWidget(next);
    new TextSizeCache(list);
    list->addItems({QStringLiteral("one"), QStringLiteral("two")});
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list->setFocus();
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    // Tab leaves the list as it leaves any list; an editor's delegate would keep it.
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
}

} // namespace
