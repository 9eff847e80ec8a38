// The link window on screen (offscreen): its controls by name, the grid kept current by
// the link's setters, the client log, the minimum size and the Hide button.
#include "LinkDisplayFixture.h"

#include "hublink/windows/LinkWindow.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using namespace zax;
using namespace zax::test;

// Each test builds a BareLink first and a LinkWindow on it second, drives the link or the window,
// then reads the result from the widgets. Because of that order the window is normally destroyed
// before its link; linkDestroyedFirst() is the one test that turns this round.
class TestLinkWindow : public QObject {
    Q_OBJECT

    template <typename T> static T *control(QWidget &w, const char *name)
    {
        // Finds a child by its object name and type. A missing control ends the whole run through
        // qFatal, so callers can use the pointer without a null check.
        auto *c = w.findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }

private Q_SLOTS:
    void controlsAndGrid()
    {
        BareLink b;
        LinkWindow w(b.link);
        QCOMPARE(w.windowTitle(), QStringLiteral("ComClass - Version 4.00.00"));
        QVERIFY(!w.isVisible());
        auto *grid = control<QTableWidget>(w, "MSFlexGrid1");
        // Row 0 holds the two headings as ordinary cells, so the first property, Identifier, is in
        // row 1.
        QCOMPARE(grid->rowCount(), 31);
        QCOMPARE(grid->columnCount(), 2);
        // At 15 twips to the pixel, 1635 / 15 = 109.
        QCOMPARE(grid->columnWidth(0), 109); // 1635 twips
        QCOMPARE(grid->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(grid->font().pointSizeF(), 8.25);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("Property"));
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("Value"));
        QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("Identifier"));
        QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("NOTINIT"));
        QCOMPARE(control<QLabel>(w, "lblError")->geometry(), QRect(40, 8, 385, 17));
        QCOMPARE(control<QPushButton>(w, "cmdHide")->text(), QStringLiteral("Hide"));
    }

    // A setter rewrites its cell only when the text changes.
    void setterWritesTheCellOnce()
    {
        BareLink b;
        LinkWindow w(b.link);
        auto *grid = control<QTableWidget>(w, "MSFlexGrid1");
        // The spy is attached after the window has filled its grid, so those first writes are not
        // counted. It hears changes in any cell, so a count of 1 also shows that no other cell was
        // touched.
        QSignalSpy changed(grid, &QTableWidget::itemChanged);
        b.link.TSystemState(10);
        b.link.TSystemState(10);
        QCOMPARE(grid->item(27, 1)->text(), QStringLiteral("10"));
        QCOMPARE(changed.count(), 1);
        b.link.TSystemState(-1);
        QCOMPARE(grid->item(27, 1)->text(), QStringLiteral("-1"));
    }

    // The Mode cell's colour, with the operator's cell and selection left where they were.
    void modeColours()
    {
        BareLink b;
        LinkWindow w(b.link);
        w.show();
        auto *grid = control<QTableWidget>(w, "MSFlexGrid1");
        // setCurrentCell replaces the selection with its one cell, so the range has to be selected
        // after it.
        grid->setCurrentCell(5, 0);
        grid->setRangeSelected(QTableWidgetSelectionRange(5, 0, 7, 1), true);

        b.link.TMode(kModeCON);
        QCOMPARE(grid->item(2, 1)->background().color(), QColor(0, 255, 0));
        // CON alone is green, CON with WDG yellow, no mode white. The text has ten places in a
        // fixed order, and a mode that is off shows as [...].
        b.link.TMode(kModeCON | kModeWDG);
        QCOMPARE(grid->item(2, 1)->background().color(), QColor(255, 255, 0));
        QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("[...][...][CON][WDG][...][...][...][...][...][...]"));
        b.link.TMode(0);
        QCOMPARE(grid->item(2, 1)->background().color(), QColor(255, 255, 255));

        QCOMPARE(grid->currentRow(), 5);
        QCOMPARE(grid->currentColumn(), 0);
        QCOMPARE(grid->selectedRanges().size(), 1);
        QCOMPARE(grid->selectedRanges().first().bottomRow(), 7);
        QCOMPARE(grid->selectedRanges().first().rightColumn(), 1);
        // Painting must be on again once a setter has finished, or the grid would stop showing
        // changes.
        QVERIFY(grid->updatesEnabled());
    }

    void clientLogList()
    {
        BareLink b;
        LinkWindow w(b.link);
        auto *list = control<QListWidget>(w, "lstClientLog");
        for (int i = 1; i <= 200; ++i)
            b.link.InsertClientLog(QStringLiteral("line %1").arg(i));
        QCOMPARE(list->count(), 199);
        QCOMPARE(list->item(0)->text(), QStringLiteral("10:15:30  line 200"));
        QCOMPARE(list->item(198)->text(), QStringLiteral("10:15:30  line 2"));
        QCOMPARE(list->currentRow(), 0);
    }

    // Shown at 7545 by 2300 twips, the window grows to its minimum height; made smaller, it
    // goes back to 7545 by 6300 twips (503 by 420 pixels) outside.
    void resizeMinimum()
    {
        BareLink b;
        LinkWindow w(b.link);
        w.show();
        // The size settles through window events, hence the wait. 6300 twips / 15 = 420 pixels,
        // measured with the frame.
        QVERIFY(QTest::qWaitFor([&] { return w.frameGeometry().height() == 420; }));
        w.resize(333, 267);
        QVERIFY(QTest::qWaitFor([&] { return w.frameGeometry().size() == QSize(503, 420); }));
        auto *grid = control<QTableWidget>(w, "MSFlexGrid1");
        // QRect::bottom() is top + height - 1, so 1 is added to compare it with a height.
        QCOMPARE(grid->geometry().bottom() + 1, w.height());
        // The list starts at 33 and is 133 high, with a gap of 3 below it: the grid starts at 169.
        QCOMPARE(grid->geometry().top(), 33 + 133 + 3);
        auto *list = control<QListWidget>(w, "lstClientLog");
        QCOMPARE(list->geometry().topLeft(), QPoint(3, 33));
        QCOMPARE(list->height(), 133);
        QCOMPARE(list->width(), w.width() - 5);
    }

    void hideAndStatus()
    {
        BareLink b;
        LinkWindow w(b.link);
        // Without show() the last check would already hold before the click.
        w.show();
        b.link.KillConnection();
        b.link.tick(); // closes the port
        QCOMPARE(control<QLabel>(w, "lblError")->text(), QStringLiteral("Socket: Closed"));
        QTest::mouseClick(control<QPushButton>(w, "cmdHide"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }

    // The link may go first; the window lets go of it.
    void linkDestroyedFirst()
    {
        // The link is held by pointer so that it can be destroyed while the window is still alive.
        auto b = std::make_unique<BareLink>();
        LinkWindow w(b->link);
        b.reset();
        // There is no value to check: a window still using the link would touch freed memory here
        // or in its own destructor.
        w.resize(200, 200);
        QCoreApplication::processEvents();
    }
};

// Real widgets are built here, so the tests need a full QApplication.
QTEST_MAIN(TestLinkWindow)
#include "tst_linkwindow.moc"
