#include "engine/Dispatcher.h"
#include "engine/QueueViewRefresh.h"
#include "platform/OleDate.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/FakeDelivery.h"

#include <QTest>
#include <QTimer>

using namespace zax;

namespace {

// A live entry of the queue view's tests: id `messId`, state WAIT on p01 for NETA.
QEntryType &live(EngineFixture &f, int i, std::int32_t messId)
{
    return placeLiveEntry(f.engine, i, QStringLiteral("WAIT"), messId);
}

// The ids the activity list holds in slots 0 to 25, an empty text for a free slot.
QStringList slotIds(const EngineFixture &f)
{
    QStringList ids;
    for (const ActivityRec &r : f.engine.ActivityList.recs)
        ids.append(r.MessId);
    return ids;
}

QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

} // namespace

class TestQueueView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void header()
    {
        const QString h = QueueViewHeader();
        QCOMPARE(h, QStringLiteral("QControl  PortClass     Network        Port  TIQ     MStatus   MessID         "
                                   "Number      Message") +
                        blanks(90));
        QCOMPARE(h.size(), 90 + 97);
    }

    void row_data()
    {
        QTest::addColumn<QString>("qcontrol");
        QTest::addColumn<QString>("portClass");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("tiqSeconds");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("messId");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short values padded")
            << "WAIT"
            << "PAGERS"
            << "NETA" << 65 << "SENT" << 42 << "555"
            << "Call base"
            << "WAIT      PAGERS        NETA           p01   01:05   SENT      42             555         Call base" +
                   blanks(74);
        QTest::newRow("long values cut, hours not shown")
            << "WAITDELETE"
            << "PAGERSOFNORTH"
            << "ABCDEFGHIJKLMNOPQRST" << 3907 << "MODEMBADRESP" << 1234567890 << "0411111111222"
            << QString(300, QLatin1Char('x'))
            << "WAITDELE  PAGERSOFNORT  ABCDEFGHIJKLM  p01   05:07   MODEMBAD  1234567890     041111111122" +
                   QString(200, QLatin1Char('x'));
        QTest::newRow("message text cut with its blanks to 200")
            << "OUTQ"
            << "PAGERS"
            << "NETA" << 0 << "INPUTQ" << 7 << "555" << QString(150, QLatin1Char('m'))
            << "OUTQ      PAGERS        NETA           p01   00:00   INPUTQ    7              555         " +
                   QString(150, QLatin1Char('m')) + blanks(50);
        QTest::newRow("empty message")
            << "WAIT"
            << ""
            << "" << 59 << "" << 1 << ""
            << ""
            << "WAIT                                   p01   00:59             1              "
               "            " +
                   blanks(74);
    }
    void row()
    {
        QFETCH(QString, qcontrol);
        QFETCH(QString, portClass);
        QFETCH(QString, destination);
        QFETCH(int, tiqSeconds);
        QFETCH(QString, status);
        QFETCH(int, messId);
        QFETCH(QString, number);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        EngineFixture f;
        f.createQueue(3);
        QEntryType &e = live(f, 1, messId);
        e.QControl = qcontrol;
        e.PortClass = portClass;
        e.QUe.destination = destination;
        e.TIQ = tiqSeconds * oledate::kOneSecond;
        e.QUe.status = status;
        e.QUe.Number = number;
        e.QUe.Message = message;
        QCOMPARE(QueueViewRow(e), expected);
    }

    // The time in queue shows minutes and seconds of its time of day, rounded to the
    // millisecond as the date module reads a day count.
    void tiqColumn_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("just under a minute rounds up") << 59.9996 << "01:00";
        QTest::newRow("half a millisecond under the hour") << 3599.9995 << "00:00";
        QTest::newRow("a day and 65 seconds") << 86465.0 << "01:05";
        QTest::newRow("just under a day rounds to the next") << 86399.9999 << "00:00";
        QTest::newRow("a clock moved back") << -65.0 << "01:05";
    }
    void tiqColumn()
    {
        QFETCH(double, seconds);
        QFETCH(QString, shown);
        QEntryType e;
        e.TIQ = seconds * oledate::kOneSecond;
        QCOMPARE(QueueViewRow(e).mid(45, 8), shown + QStringLiteral("   "));
    }

    // A message the dispatcher takes is shown at the next refresh, not before.
    void newMessageShownAtFirstRefresh()
    {
        EngineFixture f;
        f.createQueue(3);
        MessageType m;
        m.MessId = 42;
        m.Created = f.engine.now();
        m.source = QStringLiteral("s02");
        m.Number = QStringLiteral("555");
        m.Message = QStringLiteral("Call base");
        m.ComChannel = QStringLiteral("NEWMESS");
        QVERIFY(AddInputQStatus(f.engine, f.text(m)));
        QCOMPARE(f.view.refreshes, 0);
        RefreshQueueView(f.engine);
        QCOMPARE(f.view.visibleRows(), QStringList{QueueViewRow(f.entry(1))});
        QVERIFY(f.view.queueRows[1].startsWith(QStringLiteral("GROUPCHE  INPUTQ        ")));
    }

    // A message that left the queue keeps its row until the refresh after; the rows below
    // move up at once.
    void goneMessageRowsMoveUp()
    {
        EngineFixture f;
        f.createQueue(5);
        for (int i = 0; i < 3; ++i) {
            live(f, i, 10 + i);
            AddActivityEntry(f.engine, i);
        }
        RefreshQueueView(f.engine);
        const QString r0 = QueueViewRow(f.entry(0));
        const QString r2 = QueueViewRow(f.entry(2));
        QCOMPARE(f.view.visibleRows().size(), 3);

        f.engine.InputQ.ClearQEntry(1);
        RefreshQueueView(f.engine);
        QCOMPARE(f.view.visibleRows(), (QStringList{r0, r2, r2})); // the old last row is still shown
        QCOMPARE(slotIds(f).mid(0, 3), (QStringList{"10", "", "12"}));

        RefreshQueueView(f.engine);
        QCOMPARE(f.view.visibleRows(), (QStringList{r0, r2}));
    }

    void addActivityEntry()
    {
        EngineFixture f;
        f.createQueue(40);
        live(f, 3, 77);
        AddActivityEntry(f.engine, 3);
        AddActivityEntry(f.engine, 3);
        live(f, 4, 0); // a message without an id is never listed
        AddActivityEntry(f.engine, 4);
        QCOMPARE(f.listedEntries(), QList<int>{3});

        // Slots 0 to 24 only: the 26th message waits for a free slot.
        for (int i = 5; i < 30; ++i) {
            live(f, i, 100 + i);
            AddActivityEntry(f.engine, i);
        }
        QCOMPARE(f.listedEntries().size(), 25);
        QVERIFY(f.engine.ActivityList.recs[25].MessId.isEmpty());
        QCOMPARE(f.engine.ActivityList.recs[24].MessId, QStringLiteral("128"));
        QCOMPARE(f.engine.ActivityList.recs[24].Row, std::int16_t(24));
    }

    // More live messages than rows: 25 are shown; a row that frees is taken by an unlisted
    // message when the list is filled (the view tick while the link is up), not by a refresh.
    void fillTakesUnlistedMessages()
    {
        EngineFixture f;
        f.createQueue(40);
        for (int i = 0; i < 30; ++i)
            live(f, i, 500 + i);
        FillActivityList(f.engine);
        QCOMPARE(f.view.visibleRows().size(), 25);
        QCOMPARE(f.view.queueRows[25], QueueViewRow(f.entry(24)));

        f.engine.InputQ.ClearQEntry(3);
        RefreshQueueView(f.engine);
        RefreshQueueView(f.engine);
        QCOMPARE(f.view.visibleRows().size(), 24);

        FillActivityList(f.engine);
        QCOMPARE(f.view.visibleRows().size(), 25);
        QCOMPARE(f.view.queueRows[4], QueueViewRow(f.entry(25))); // in the freed slot
        QCOMPARE(f.view.queueRows[25], QueueViewRow(f.entry(24)));
        QVERIFY(!f.listedEntries().contains(26));
    }

    // An entry without an id cannot be listed; the live messages after it still are.
    void fillPassesOverEntryWithoutId()
    {
        EngineFixture f;
        f.createQueue(5);
        live(f, 0, 0);
        live(f, 1, 31);
        live(f, 2, 32);
        FillActivityList(f.engine);
        QCOMPARE(f.listedEntries(), (QList<int>{1, 2}));
        QCOMPARE(f.view.visibleRows().size(), 2);
    }

    void findQByMessID_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("whole id") << "12" << 2;
        QTest::newRow("a prefix of a longer id") << "120" << 1;
        QTest::newRow("no such id") << "1" << -1;
        QTest::newRow("empty key") << "" << -1;
        QTest::newRow("padded text is another id") << "012" << -1;
    }
    void findQByMessID()
    {
        QFETCH(QString, key);
        QFETCH(int, expected);
        EngineFixture f;
        f.createQueue(5);
        f.entry(0).QUe.MessId = 12; // a free entry is looked at too
        live(f, 1, 120);
        live(f, 2, 12);
        live(f, 3, 12);
        f.entry(0).Empty = true;
        f.entry(0).QUe.MessId = 0;
        QCOMPARE(int(FindQByMessID(f.engine, key)), expected);
    }

    // The refresh lets pending events run at its end; a received text handled there that
    // refreshes again leaves the view showing the queue as it is then.
    void refreshLetsPendingEventsRun()
    {
        EngineFixture f;
        f.createQueue(5);
        live(f, 0, 61);
        AddActivityEntry(f.engine, 0);
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            live(f, 1, 62);
            AddActivityEntry(f.engine, 1);
            RefreshQueueView(f.engine);
        });
        RefreshQueueView(f.engine);
        QVERIFY(ran);
        QCOMPARE(f.view.visibleRows(), (QStringList{QueueViewRow(f.entry(0)), QueueViewRow(f.entry(1))}));
    }

    void layout()
    {
        EngineFixture f;
        f.view.shownRows = 3;
        f.view.frames = {QSize(9000, 5000), QSize(9000, 700)};
        LayoutQueueView(f.engine);
        QCOMPARE(f.view.queueRows[0], QueueViewHeader());
        QCOMPARE(f.view.shownRows, 25);
        QCOMPARE(f.view.placed.value(QStringLiteral("txbQueue_0")), QRect(50, 200, 8900, 290));
        QCOMPARE(f.view.placed.value(QStringLiteral("txbQueue_25")), QRect(50, 200 + 25 * 290, 8900, 290));
        const QRect status = f.view.placed.value(QStringLiteral("frmeQueStatus"));
        const QRect que = f.view.placed.value(QStringLiteral("frmeQue"));
        QCOMPARE(que.size(), QSize(9000, 5000));
        QVERIFY(que.top() > status.bottom());
        for (const char *box : {"txbInQSize", "txbMaxInQ", "txbDatabaseHits_0", "txbDatabaseHits_1", "txbOutgoingPkts",
                                "lbInQSize", "lbMaxInQ", "lbDatabaseHits", "lbOutgoingPkts"}) {
            const QRect r = f.view.placed.value(QLatin1String(box));
            QVERIFY2(r.isValid() && r.right() < 9000 && r.bottom() < 700, box);
        }

        // The widths follow the frame the resize handler gave.
        f.view.frames.frmeQue = QSize(6000, 5000);
        LayoutQueueView(f.engine);
        QCOMPARE(f.view.placed.value(QStringLiteral("txbQueue_7")).width(), 5900);
    }

    void printQueue()
    {
        EngineFixture f;
        f.createQueue(5);
        QCOMPARE(PrintQueue(f.engine), QStringLiteral("Print Queue 10:15:30\r\n\r\nPrint Queue Done"));

        QEntryType &first = live(f, 0, 42);
        first.TIQ = 3907 * oledate::kOneSecond;
        first.QUe.status = QStringLiteral("SENT");
        first.QUe.ComChannel = QStringLiteral("NEWMESS");
        live(f, 1, 43); // no control word: not listed
        QEntryType &third = live(f, 3, 44);
        third.Port = QStringLiteral("p7");
        third.QUe.status = QStringLiteral("PETACK");
        third.QUe.ComChannel = QStringLiteral("UPDATE");
        f.entry(4).QUe.ComChannel = QStringLiteral("NEWMESS"); // a free entry
        QCOMPARE(PrintQueue(f.engine), QStringLiteral("Print Queue 10:15:30\r\n"
                                                      "0\t01:05:07\tp01\t42\tSENT\tNEWMESS\r\n"
                                                      "3\t00:00:00\tp7 \t44\tPETACK\tUPDATE\r\n"
                                                      "\r\nPrint Queue Done"));
    }
};

QTEST_GUILESS_MAIN(TestQueueView)
#include "tst_queueview.moc"
