/*
 * Runs the widget window frmSwitch with the console logic and the lifecycle behind it, while their
 * neighbours stay doubles. In one direction the tests call the window as the engine does and read
 * the widgets back; in the other they click buttons and trigger menu entries, then look at the
 * window, the log and the doubles' list of calls. Widgets are found by object name, so those names
 * are part of what is tested. Tests of layout and painting use a window that is on the screen,
 * because sizes and paint events only settle there.
 */
#include "console/frmSwitch.h"
#include "engine/QueueViewRefresh.h"
#include "log/LogOutputs.h"
#include "platform/OleDate.h"
#include "platform/Twips.h"
#include "tests/console/ConsoleRig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace zax;

namespace {

// The engine's own queue view routines, as the program plugs them in.
struct EngineQueueView final : QueueViewRoutines {
    explicit EngineQueueView(EngineContext &engine) : engine(engine) {}
    // The zax:: is needed: inside the struct the plain name finds the member itself, which hides
    // the free function.
    void AddActivityEntry(int index) override { zax::AddActivityEntry(engine, index); }
    void FillActivityList() override { zax::FillActivityList(engine); }
    void RefreshQueueView() override { zax::RefreshQueueView(engine); }
    void LayoutQueueView() override { zax::LayoutQueueView(engine); }
    // A reference, so the engine has to outlive this object; WindowRig declares it first for that
    // reason.
    EngineContext &engine;
};

// Selects who answers the queue view calls: the double, which just records them, or the engine's
// routines, which write to the window.
enum class QueueViewOf { doubles, engineOnWindow };

// The main window over the console logic, the logic's neighbours doubles. With
// QueueViewOf::engineOnWindow an engine shows on the window and its own queue view
// routines run, so that the resize lays the "Queue" tab out as in the program.
struct WindowRig : ConsoleDoubles {
    // Declared ahead of the window, which takes it in its constructor, and so destroyed after it.
    OperatorLogList logList{f.clock};
    frmSwitch window{logList};
    // Both optionals must stand above parts. partsFor() fills them while parts is being
    // initialised, so further down they would be written to before they were constructed.
    std::optional<EngineContext> engine;
    std::optional<EngineQueueView> engineQueueView;
    ConsoleParts parts;
    SwitchConsole console{parts};
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    // Has a lock file of its own in the temporary folder, no database log, and drops what would go
    // to standard error.
    SwitchLifecycle life{
        parts, console, prompt, dir.filePath(QStringLiteral("zax.lock")), nullptr, [](const QString &) {}};

    explicit WindowRig(QueueViewOf queueView = QueueViewOf::doubles) : parts(partsFor(queueView))
    {
        // Makes the list an output of the system log, so that lines logged through the fixture
        // appear in the window after a flush.
        f.systemLog.addOutput(&logList);
        // Done last, since window and logic need each other: the logic is built on parts that name
        // the window, and only then can the window be told of the logic.
        window.attach(console, life, f.systemLog);
    }
    ConsoleParts partsFor(QueueViewOf queueView)
    {
        if (queueView == QueueViewOf::doubles)
            return partsOn(window);
        // A second engine, on the fixture's fakes but showing on the window; the fixture's own
        // engine does not show there. The f.hub given here is the fixture's hub, not the hub
        // double that goes into the parts below.
        engine.emplace(f.clock, RegionalFormats(), f.systemLog,
                       EngineGateways{f.db, f.db, f.db, f.routing, f.delivery, f.delivery}, f.hub, window, f.delivery);
        engineQueueView.emplace(*engine);
        return ConsoleParts{*engine, db, hub, services, receipts, *engineQueueView, windows, window};
    }
    // The window at its first size, on the screen.
    void show()
    {
        window.show();
        // Only warns, so the test goes on and its own checks decide.
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("the main window was not exposed");
    }
    template <typename T = QWidget> T *control(const QString &name)
    {
        // Searches the whole tree below the window. The result is also null when the name exists
        // on a widget of another class than T, so the warning can mean a wrong type as well as a
        // wrong name.
        T *c = window.findChild<T *>(name);
        if (!c)
            qWarning("no control %s", qPrintable(name));
        return c;
    }
};

// The window shown with the engine's queue view on it.
struct ShownWindowRig : WindowRig {
    // show() runs after the base is complete, so the window is already attached when its first
    // resize arrives and the engine can lay out the queue rows.
    ShownWindowRig() : WindowRig(QueueViewOf::engineOnWindow) { show(); }
};

// Counts the paint events of the widgets it watches.
struct PaintCounter final : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the watched widget still paints itself as usual.
        return false;
    }
};

} // namespace

// Each slot that tests something builds its own rig, so no state passes from one test to the next.
// A slot whose name ends in _data supplies rows for the slot of the same name, which then runs
// once for each row.
class TestFrmSwitch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("SSTab1") << "SSTab1"
                                << ""
                                << "";
        // Each row holds name, caption and tool tip, and the name also labels the row in the test
        // output. The caption is compared just for labels, buttons and group boxes; for other
        // widgets the empty text is a filler.
        const QList<QStringList> rows{
            {"frmeQue", "", ""},
            {"frmeQueStatus", "", ""},
            {"txbInQSize", "", "Current Queue size"},
            {"txbMaxInQ", "", "The greatest number in the Queue at any one time"},
            {"lbMaxInQ", "MaxQ", ""},
            {"txbDatabaseHits_0", "", "Total number of database hits"},
            {"txbDatabaseHits_1", "", "The number of hits on the database in the last 2 seconds"},
            {"txbOutgoingPkts", "", "Total outgoing TCP packets"},
            {"lbxSystemLog", "", "Switch Q Control Transaction Log"},
            {"frmeWatchdog", "Watchdog", ""},
            {"fgWatchdog", "", "Status of all clients"},
            {"frmeTCPInput", "TCP Messaging", ""},
            {"lstTCPLOG", "", "TCP input transaction log"},
            {"cbxErrorLogging", "Error Logging", "Click to enable logging into the SQL database"},
            {"lbClientStart", "", ""},
            {"cmdDatabaseRESET", "Reset", "Resets counters in this frame"},
            {"lbLastTimeResetDBH", "", ""},
            {"cmdReset", "RESET", ""},
            {"txbDataSource", "", "The SQL computer"},
            {"txbInitialCatalog", "", "The name of the Database"},
            {"cmdRefreshDatasource", "Refresh", ""},
            {"lbQueSize", "", ""},
            {"lbReallocateTime", "", ""},
            {"lbUpdateClient", "", ""},
            {"txbSocketBuffer", "", ""},
            {"cmdResetMessageCounts", "Reset", ""},
            {"chkEnableXmlLog", "Enable Log", ""},
            {"txbXMLAddress", "", ""},
            {"txbXMLPort", "", ""},
            {"txbAckArraySize", "", ""},
            {"lbMaxQue", "Max Que = 0", ""},
            {"txbStatus", "", ""},
            {"cmdSend", "Send Test", ""},
            {"lbComchannelState", "No message", "Incoming TCP packet type"},
            {"lbTCPProgress", "Not Connected", "Outgoing TCP type"},
        };
        for (const QStringList &row : rows)
            QTest::newRow(qPrintable(row[0])) << row[0] << row[1] << row[2];
        // The queue rows are numbered from 0 to 25 and have no tool tip.
        for (int k = 0; k < 26; ++k)
            QTest::newRow(qPrintable(QStringLiteral("txbQueue_%1").arg(k)))
                << QStringLiteral("txbQueue_%1").arg(k) << ""
                << "";
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, toolTip);
        // The window is not shown here: the controls and their texts have to be there once it is
        // constructed and attached.
        WindowRig r;
        QWidget *c = r.control(name);
        QVERIFY(c);
        QCOMPARE(c->toolTip(), toolTip);
        // QAbstractButton covers push buttons and check boxes alike. A widget of none of these
        // three kinds has passed once its tool tip matches.
        if (auto *label = qobject_cast<QLabel *>(c))
            QCOMPARE(label->text(), caption);
        else if (auto *button = qobject_cast<QAbstractButton *>(c))
            QCOMPARE(button->text(), caption);
        else if (auto *frame = qobject_cast<QGroupBox *>(c))
            QCOMPARE(frame->title(), caption);
    }

    void tabsMenusAndTimers()
    {
        WindowRig r;
        auto *tabs = r.control<QTabWidget>("SSTab1");
        // The count is checked ahead of the captions, and the order counts too, as other tests
        // select tabs by index.
        QCOMPARE(tabs->count(), 4);
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i)
            captions.append(tabs->tabText(i));
        QCOMPARE(captions, (QStringList{"Queue", "Watchdog", "Status/Setup", "SMTP ACK"}));

        const QList<QStringList> menus{{"mnuShowTCP", "Show TCP"},
                                       {"mnuRelayLog", "Queue Log"},
                                       {"mnuDisplay", "Display"},
                                       {"mnuTabControl", "Tab Control"},
                                       {"mnuVisible", "Visible"},
                                       {"mnuNotVisible", "NOT visible"},
                                       {"mnuEnabled", "Enabled"},
                                       {"mnuNotEnabled", "NOT Enabled"},
                                       {"mnuTabQueue", "Tab Queue"},
                                       {"munTabStatus", "Tab Status"},
                                       {"mnuZorder", "ZOrder"},
                                       {"mnuMoveSSTAB", "Move SSTAB"},
                                       {"mnuRestoreTab", "Restore Tab"},
                                       {"mnuForm", "Form"},
                                       {"mnuRefresh", "Refresh"},
                                       {"mnuminimise", "Minimise"},
                                       {"mnuExit", "Exit"}};
        // Looked up exactly as spelled, munTabStatus included, since the action's object name is
        // the key.
        for (const QStringList &m : menus) {
            auto *action = r.window.findChild<QAction *>(m[0]);
            QVERIFY2(action, qPrintable(m[0]));
            QCOMPARE(action->text(), m[1]);
        }

        // Name, interval in milliseconds and whether it runs. Before Form_Load only tmrSystem is
        // running; the other two wait until the logic enables them.
        const QList<std::tuple<QString, int, bool>> timers{
            {"tmrQUE", 1000, false}, {"tmrQueView", 2000, false}, {"tmrSystem", 3000, true}};
        for (const auto &[name, interval, active] : timers) {
            auto *t = r.window.findChild<QTimer *>(name);
            QVERIFY2(t, qPrintable(name));
            QCOMPARE(t->interval(), interval);
            QCOMPARE(t->isActive(), active);
        }
        // Enabling a running timer does not start its interval again.
        r.window.enableTimer(MainTimer::tmrQueView, true);
        auto *view = r.window.findChild<QTimer *>("tmrQueView");
        // Starting a QTimer that already runs stops it and registers it anew under another id. The
        // same id afterwards therefore shows that it was left alone. With restarts, a caller that
        // enables the timer more often than every 2000 ms would keep it from firing.
        const int id = view->timerId();
        r.window.enableTimer(MainTimer::tmrQueView, true);
        QCOMPARE(view->timerId(), id);
        r.window.enableTimer(MainTimer::tmrQueView, false);
        QVERIFY(!view->isActive());
    }

    void tabControlMenu()
    {
        WindowRig r;
        auto *tabs = r.control<QTabWidget>("SSTab1");
        // trigger() acts without an open menu, and the result is compared right after it, so the
        // handler has to finish within the call.
        r.window.findChild<QAction *>("mnuMoveSSTAB")->trigger();
        // At 15 twips to the pixel, 200 / 15 = 13.3 gives 13 and 2000 / 15 = 133.3 gives 133.
        QCOMPARE(tabs->geometry(), QRect(13, 13, 133, 13)); // 200, 200, 2000, 200 twips
        r.window.findChild<QAction *>("mnuRestoreTab")->trigger();
        QCOMPARE(tabs->geometry(), QRect(2, 24, 689, 505));
        r.window.findChild<QAction *>("munTabStatus")->trigger();
        // Index 2 is the third tab, "Status/Setup".
        QCOMPARE(tabs->currentIndex(), 2);
        r.window.findChild<QAction *>("mnuNotEnabled")->trigger();
        QVERIFY(!tabs->isEnabled());
        r.window.findChild<QAction *>("mnuShowTCP")->trigger();
        // The menu entry goes through the logic to the hub double, which records the call.
        QVERIFY(r.order.calls.contains("hub.show"));
    }

    // Below 6000 twips (400 pixels) the height is set back; the width is not limited.
    void resizeKeepsTheMinimumHeight()
    {
        WindowRig r;
        r.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r.window));
        // 250 pixels are 3750 twips, well below the limit.
        r.window.resize(600, 250);
        // Waited for, because the resize and the correction that follows it may need several
        // events to settle.
        QTRY_COMPARE(r.window.height(), 400);
        auto *tabs = r.control<QTabWidget>("SSTab1");
        // Whole-number division: 4700 / 15 = 313.3 gives 313 pixels. The width below is 8700 / 15
        // = 580, which follows the 600 pixels asked for.
        QCOMPARE(tabs->height(), (6000 - 1300) / 15);
        QCOMPARE(tabs->width(), (600 * 15 - 300) / 15);
        QCOMPARE(r.control("txbQueue_7")->height(), 290 / 15);
        // Each queue row is narrower than the tab: 8300 / 15 = 553.3 gives 553 pixels, against
        // 580.
        QCOMPARE(r.control("txbQueue_7")->width(), (600 * 15 - 300 - 300 - 100) / 15);
        // The rows are laid out by the queue view routines, so a resize has to reach them as well.
        // Here the double answers and only the call is seen.
        QVERIFY(r.order.calls.contains("LayoutQueueView"));
        r.window.resize(800, 700);
        QTRY_COMPARE(r.window.height(), 700);
        // Above the limit the height asked for is used: 9200 / 15 = 613.3 gives 613.
        QCOMPARE(tabs->height(), (700 * 15 - 1300) / 15);
    }

    void showsWhatItIsTold()
    {
        WindowRig r;
        r.window.showDataSource(QStringLiteral("dbhost"));
        r.window.showInitialCatalog(QStringLiteral("ZAXVELL"));
        r.window.showDatabaseHits(57);
        r.window.lbComchannelState(QStringLiteral("NEW MESSAGE 42"));
        // Read back below without running the event loop, so this text has to be in the widget
        // when the call returns, even if its painting is held back.
        r.window.txbInQSize(QStringLiteral("3"));
        r.window.UpdateTCPMain(QStringLiteral("PKT"));
        QCOMPARE(r.control<QLineEdit>("txbDataSource")->text(), QStringLiteral("dbhost"));
        QCOMPARE(r.control<QLineEdit>("txbInitialCatalog")->text(), QStringLiteral("ZAXVELL"));
        QCOMPARE(r.control<QLineEdit>("txbDatabaseHits_0")->text(), QStringLiteral("57"));
        QCOMPARE(r.control<QLabel>("lbComchannelState")->text(), QStringLiteral("NEW MESSAGE 42"));
        QCOMPARE(r.control<QLineEdit>("txbInQSize")->text(), QStringLiteral("3"));
        QCOMPARE(r.control<QLabel>("lbTCPProgress")->text(), QStringLiteral("PKT"));

        WatchdogGrid &grid = r.window.watchdogGrid();
        // Three rows, so row 2 used below is the last one.
        grid.setRowCount(3);
        grid.setText(2, WatchdogGrid::Device, QStringLiteral("s02"));
        grid.setBackColour(2, WatchdogGrid::Available, gridcolour::kRed);
        auto *table = r.control<QTableWidget>("fgWatchdog");
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(grid.text(2, WatchdogGrid::Device), QStringLiteral("s02"));
        // A table widget has no item in a cell until one is set, so colouring an empty cell has to
        // create the item first.
        QCOMPARE(table->item(2, WatchdogGrid::Available)->background().color(), QColor(255, 0, 0));

        // The switch log's list: newest first, the newest selected.
        for (int k = 1; k <= 3; ++k)
            r.f.systemLog.AddToSystemLog(-1, QString(), QStringLiteral("line %1").arg(k));
        // The list is read only after the flush, which hands the collected lines to the outputs.
        r.f.systemLog.FlushSystemLog();
        auto *list = r.control<QListView>("lbxSystemLog");
        QCOMPARE(list->model()->rowCount(), 3);
        // Only the end is compared, which leaves whatever the log puts in front of the text out of
        // the check.
        QVERIFY(list->model()->index(0, 0).data().toString().endsWith("line 3"));
        QCOMPARE(list->currentIndex().row(), 0);
    }

    // Every label shows its caption whole, MaxQ with the time the pass writes into it, and
    // none runs into a control beside it; the counters stay inside their frame.
    void labelsShowTheirCaptionsWhole()
    {
        ShownWindowRig r;
        // The caption with a date and time is much longer than the plain "MaxQ", so it is the one
        // the label has to have room for. The fixture's clock supplies the time.
        r.window.lbMaxInQ(QStringLiteral("MaxQ ") + oledate::generalDateText(r.f.clock.nowDays(), RegionalFormats()));
        const QList<QLabel *> labels = r.window.findChildren<QLabel *>();
        // Guards the loop: if the search found no labels, the checks inside it would pass without
        // having looked at anything.
        QVERIFY(labels.size() > 15);
        for (const QLabel *l : labels) {
            const QString what = l->objectName() + QLatin1Char(' ') + l->text();
            QVERIFY2(l->contentsRect().width() >= l->fontMetrics().horizontalAdvance(l->text()), qPrintable(what));
            // Only widgets with the same parent are compared, because geometry() is relative to
            // the parent and means nothing across two frames. Hidden ones take no visible room and
            // are skipped.
            for (const QObject *o : l->parentWidget()->children()) {
                const auto *sibling = qobject_cast<const QWidget *>(o);
                if (sibling && sibling != l && !sibling->isHidden())
                    QVERIFY2(!sibling->geometry().intersects(l->geometry()),
                             qPrintable(what + QStringLiteral(" runs into ") + sibling->objectName()));
            }
        }
        const auto *status = r.control("frmeQueStatus");
        // Direct children only, for the same reason: the geometry of a deeper widget is relative
        // to another parent than the frame whose rect() it would be held against.
        for (const QWidget *c : status->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(status->rect().contains(c->geometry()), qPrintable(c->objectName()));
    }

    // At the window's first size a queue row shows its fixed columns and a message of a
    // usual length whole.
    void queueRowsShowTheirMessage()
    {
        ShownWindowRig r;
        QEntryType e;
        e.QControl = QStringLiteral("UPDATE");
        e.PortClass = QStringLiteral("PAGING");
        e.QUe.destination = QStringLiteral("PAGENET");
        e.Port = QStringLiteral("p01");
        e.QUe.status = QStringLiteral("PETSTX");
        e.QUe.MessId = 1000002;
        e.QUe.Number = QStringLiteral("1234567");
        e.QUe.Message = QStringLiteral("Fire alarm level 2, north wing");
        // Built by the engine's own row function, so the test measures the same columns that the
        // program shows.
        const QString text = QueueViewRow(e);
        r.window.txbQueue(1, text);
        const auto *row = r.control<QLineEdit>("txbQueue_1");
        const int shown = row->width() - 8; // its frame and the text's margins
        // The message has 30 characters, so the first 120 of the row must fit: 90 for the columns
        // before it and the message itself. What follows may run out of sight.
        QVERIFY(row->fontMetrics().horizontalAdvance(text.left(90 + e.QUe.Message.size())) <= shown);
    }

    // The lines of one flush come in at once: one insert, the newest selected once. The rows
    // are as wide as the longest line, so the list scrolls to the end of each, and the list
    // lies inside its tab with its scroll bars.
    void switchLogListShowsAFlushAtOnce()
    {
        ShownWindowRig r;
        auto *list = r.control<QListView>("lbxSystemLog");
        // Both spies are set up before the first line is logged, so an insert made too early, line
        // by line, would be counted as well.
        QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy selected(list->selectionModel(), &QItemSelectionModel::currentChanged);
        // Repeated six times to make a line far longer than the others, so that the list has
        // something to scroll across to.
        const QString longText = QStringLiteral("CUNA: Identified PortClass PAGING for Network PAGENET ").repeated(6);
        r.f.systemLog.AddToSystemLog(-1, QString(), QStringLiteral("first"));
        r.f.systemLog.AddToSystemLog(-1, QStringLiteral("1000004"), longText);
        for (int k = 0; k < 9; ++k)
            r.f.systemLog.AddToSystemLog(-1, QString(), QStringLiteral("line %1").arg(k));
        r.f.systemLog.FlushSystemLog();
        // Eleven lines were logged, yet the model reports one insert. Inserting them singly would
        // move the selection and lay the list out again for each line.
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(list->currentIndex().row(), 0);
        QVERIFY(list->model()->index(0, 0).data().toString().endsWith(QStringLiteral("line 8")));

        const QString longLine = list->model()->index(9, 0).data().toString();
        QVERIFY(longLine.endsWith(longText));
        QScrollBar *across = list->horizontalScrollBar();
        // The furthest scroll position plus the visible width is the full width that can be
        // reached, which must cover the longest line. It is waited for because the view works out
        // its scroll range after the insert.
        QTRY_VERIFY(across->maximum() + list->viewport()->width() >= list->fontMetrics().horizontalAdvance(longLine));
        const QWidget *page = list->parentWidget();
        QVERIFY(page->rect().contains(list->geometry()));
    }

    // The Watchdog tab's two frames, and the TCP log inside the lower one, lie inside the
    // tab's page at the window's first size and after the operator makes it taller.
    void watchdogTabFramesStayInsideTheirPage_data()
    {
        QTest::addColumn<int>("heightTwips");
        // Zero means that the size is left alone.
        QTest::newRow("first size") << 0;
        // 12000 twips are 800 pixels.
        QTest::newRow("taller") << 12000;
    }
    void watchdogTabFramesStayInsideTheirPage()
    {
        QFETCH(int, heightTwips);
        ShownWindowRig r;
        if (heightTwips > 0)
            r.window.resize(r.window.width(), twips::toPixels(heightTwips));
        auto *tcpInput = r.control<QGroupBox>("frmeTCPInput");
        auto *log = r.control<QListWidget>("lstTCPLOG");
        const QWidget *page = tcpInput->parentWidget();
        r.control<QTabWidget>("SSTab1")->setCurrentWidget(const_cast<QWidget *>(page)); // laid out once shown
        // Lets the layout events that the tab change left pending run, so that the geometry read
        // below is the final one.
        QCoreApplication::processEvents();
        // Both rectangles are in the page's coordinates. The bottom of a QRect is its last row of
        // pixels, so in a page of height 500 a frame may reach bottom 499, which helps when
        // reading the message.
        QVERIFY2(
            page->rect().contains(tcpInput->geometry()),
            qPrintable(
                QStringLiteral("frame bottom %1, page %2").arg(tcpInput->geometry().bottom()).arg(page->height())));
        QVERIFY(page->rect().contains(r.control<QGroupBox>("frmeWatchdog")->geometry()));
        QVERIFY(tcpInput->rect().contains(log->geometry()));
    }

    // A row written again with its own text is left as it is: what the operator selected in
    // it stays selected. A changed row takes the last text written in the hold and shows it
    // from its first column.
    void unchangedQueueRowIsNotWritten()
    {
        WindowRig r;
        auto *row = r.control<QLineEdit>("txbQueue_3");
        const QString text = QStringLiteral("UPDATE    PAGING        PAGENET        p01   00:01   PETSTX    1000002");
        r.window.txbQueue(3, text);
        // Waited for, because a queue row may be written only when the repaint hold is over.
        QTRY_COMPARE(row->text(), text);
        // Selects the seven digits of the message number. Setting a line edit's text clears its
        // selection, so the selection serves as the sign of an unwanted write.
        row->setSelection(int(text.indexOf(QStringLiteral("1000002"))), 7);
        r.window.txbQueue(3, text);
        // Waits for two holds, so that a postponed write would have happened by now. Checked at
        // once, the selection would still be there either way.
        QTest::qWait(2 * frmSwitch::kRepaintHoldMs);
        QCOMPARE(row->selectedText(), QStringLiteral("1000002"));
        // Two different texts within one hold: the later one has to win, and the first may be
        // skipped.
        r.window.txbQueue(3, text + QStringLiteral(" first"));
        r.window.txbQueue(3, text + QStringLiteral(" last"));
        QTRY_COMPARE(row->text(), text + QStringLiteral(" last"));
        QVERIFY(!row->hasSelectedText());
        // A line edit puts its cursor at the end when its text is set and scrolls there. Position
        // 0 shows that the window moves it back, so a long row is seen from its start.
        QCOMPARE(row->cursorPosition(), 0);
    }

    // The pass writes rows and counters again and again, letting pending events run in
    // between: the window is repainted once per hold, not at each run, and what was last
    // written is painted at the hold's end.
    void writesInAPassRepaintOncePerHold()
    {
        ShownWindowRig r;
        PaintCounter counter;
        auto *row = r.control<QLineEdit>("txbQueue_1");
        auto *size = r.control<QLineEdit>("txbInQSize");
        // The filters go on the two widgets that the loop writes to, so paints elsewhere in the
        // window do not count.
        row->installEventFilter(&counter);
        size->installEventFilter(&counter);
        QTest::qWait(2 * frmSwitch::kRepaintHoldMs); // the first paint of the window is over
        counter.paints = 0;
        constexpr int kWrites = 30;
        QElapsedTimer elapsed;
        elapsed.start();
        for (int k = 1; k <= kWrites; ++k) {
            r.window.txbQueue(1, QStringLiteral("row %1").arg(k));
            r.window.txbInQSize(QString::number(k));
            // Gives any repaint that is due the chance to run in every round. Without the hold
            // this could come to 60 paints for the 30 rounds.
            QCoreApplication::processEvents();
        }
        // Allows for a slow machine: the limit grows with the time the loop took. If that was two
        // and a half holds, the division gives 2, so 3 holds are counted and the two widgets may
        // be painted 6 times in all.
        const int holds = 1 + int(elapsed.elapsed() / frmSwitch::kRepaintHoldMs);
        QVERIFY2(counter.paints <= 2 * holds, qPrintable(QStringLiteral("%1 paints").arg(counter.paints)));
        const int during = counter.paints;
        // The last writes fall inside a hold, so they must still be painted after the loop with no
        // further call from the test. Otherwise the operator would be left with an old row.
        QTRY_VERIFY(counter.paints >= during + 2); // both painted once the hold is over
        QCOMPARE(row->text(), QStringLiteral("row %1").arg(kWrites));
    }

    void buttonsReachTheLogic()
    {
        WindowRig r;
        // A count to be reset, put straight into the widget because the logic reads it from there.
        r.control<QLineEdit>("txbInQSize")->setText(QStringLiteral("5"));
        r.control<QPushButton>("cmdDatabaseRESET")->click();
        QCOMPARE(r.control<QLineEdit>("txbInQSize")->text(), QStringLiteral("0"));
        // The log line carries the old count, so the handler has to read the box before it sets it
        // to 0.
        QVERIFY(r.f.log().last().startsWith("STATS|  DR: Mess In Q: 5"));
        r.control<QPushButton>("cmdRefreshDatasource")->click();
        QVERIFY(r.order.calls.contains("db.OpenSystemDatabase"));
        r.receipts.statusLines = {QStringLiteral("status")};
        // Choosing the tab "SMTP ACK" is itself what fetches the status text from the receipts
        // double into txbStatus; no button is needed.
        r.control<QTabWidget>("SSTab1")->setCurrentIndex(3);
        QCOMPARE(r.window.text(MainText::txbStatus), QStringLiteral("status"));
    }

    // Closed while the link is up the window stays; once the link is down it goes.
    void closeWaitsForTheLink()
    {
        WindowRig r;
        // Form_Load starts the switch and also shows the window, so the rig's show() is not called
        // here.
        QVERIFY(r.life.Form_Load());
        QVERIFY(r.window.isVisible());
        QSignalSpy unloaded(&r.window, &frmSwitch::unloaded);
        r.hub.connected = true;
        // The close event asks the lifecycle, which finds the link up and cancels. The request is
        // not lost, though: it is carried out later, when the link is down.
        r.window.close();
        QVERIFY(r.window.isVisible());
        QCOMPARE(unloaded.count(), 0);
        r.hub.connected = false;
        // Called directly in place of waiting 3000 ms for the timer. This tick takes up the close
        // again and completes it.
        r.life.tmrSystem_Timer();
        QVERIFY(!r.window.isVisible());
        // Exactly one signal across both attempts, so whoever listens for unloaded is told once.
        QCOMPARE(unloaded.count(), 1);
        // The system timer has to stop with the window, or its ticks would go on into the logic
        // after the end.
        QVERIFY(!r.window.findChild<QTimer *>("tmrSystem")->isActive());
    }

    void exitWithNoLinkObjectForcesTheClose()
    {
        WindowRig r;
        QVERIFY(r.life.Form_Load());
        QSignalSpy unloaded(&r.window, &frmSwitch::unloaded);
        // From now on each question about the link throws. The exit must get past that error:
        // unlike a link that is up, a missing link object gives nothing to wait for, so the window
        // goes at once with no timer tick.
        r.hub.noLinkObject = true;
        r.window.findChild<QAction *>("mnuExit")->trigger();
        QVERIFY(!r.window.isVisible());
        QCOMPARE(unloaded.count(), 1);
    }
};

// Supplies main() with the application object that widgets need and runs the slots. The moc
// include after it is required because the Q_OBJECT class is declared in a source file; without it
// the class's meta-object code would not be compiled in.
QTEST_MAIN(TestFrmSwitch)
#include "tst_frmswitch.moc"
