// The switch's own windows after real traffic: the whole program runs in this process,
// offscreen, against the stand-in hub and clients as processes, and the test reads the
// controls by their names.
#include "console/SwitchProgram.h"
#include "console/frmSwitch.h"
#include "engine/QueueViewRefresh.h"
#include "platform/SettingsFile.h"
#include "tests/e2e/SwitchNetwork.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>

using namespace zax;
using namespace zax::e2e;
using namespace zax::testsupport;

namespace {

constexpr int kDeliveryMs = 30000;

template <typename T> T &control(QWidget &window, const QString &name)
{
    T *c = window.findChild<T *>(name);
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return *c;
}

QLineEdit &queueRow(QWidget &window, int k)
{
    return control<QLineEdit>(window, QStringLiteral("txbQueue_%1").arg(k));
}

// The lines of a list, top first.
QStringList lines(const QAbstractItemModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, 0).data().toString();
    return out;
}

// The index of the first line containing `part`, -1 for none.
qsizetype lineWith(const QStringList &list, const QString &part)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).contains(part))
            return i;
    return -1;
}

QString cell(const QTableWidget &grid, int row, int col)
{
    const QTableWidgetItem *item = grid.item(row, col);
    return item ? item->text() : QString();
}

// The grid row whose first column is `device`; -1 for none.
int gridRow(const QTableWidget &grid, const QString &device)
{
    for (int r = 1; r < grid.rowCount(); ++r)
        if (cell(grid, r, 0) == device)
            return r;
    return -1;
}

} // namespace

class TestScreen : public EngineTestCase {
    Q_OBJECT

private slots:
    // An SMS delivered through the answer port and a page that its client reports on its
    // way but never delivered: the page stays queued and shows in the queue view, the SMS
    // has left it; the counters, the switch log, the client grid, the answer port log and
    // the hub window's output list all show the traffic.
    void mainWindowAfterTraffic()
    {
        SwitchNetwork net(engine);
        QVERIFY(net.startHub());
        const SettingsFile settings(net.db().iniPath());
        SwitchProgram program(settings, true);
        bool unloaded = false;
        QObject::connect(&program.mainWindow(), &frmSwitch::unloaded, [&] { unloaded = true; });
        QVERIFY(program.start());
        QVERIFY(net.waitForMember(QStringLiteral("s01")));
        QVERIFY(net.startOutputClient(QStringLiteral("m01"), {QStringLiteral("SMSACK")}));
        QVERIFY(net.startOutputClient(QStringLiteral("p01"), {QStringLiteral("PETSTX")}));
        QVERIFY(net.startSource(QStringLiteral("a01")));

        const QByteArray request = "RQST0412345678|Hello through the answer port";
        QCOMPARE(net.answerPortRequest(request), "ACK|" + request);
        QVERIFY(net.sendFromSource(QStringLiteral("a01"), QStringLiteral("1234567"), QStringLiteral("Page me")));
        QVERIFY(SwitchNetwork::waitUntil([&] { return net.archiveCount() == 1; }, kDeliveryMs));

        // The queue view: the header, the page in row 1 at its column places, no row for
        // the SMS once the view has been redrawn after it left the queue and a routing pass
        // has counted the queue again.
        frmSwitch &w = program.mainWindow();
        const auto &inQueue = control<QLineEdit>(w, QStringLiteral("txbInQSize"));
        QVERIFY2(SwitchNetwork::waitUntil(
                     [&] {
                         return queueRow(w, 1).text().mid(53, 10).trimmed() == "PETSTX" && queueRow(w, 2).isHidden() &&
                                inQueue.text() == "1";
                     },
                     kDeliveryMs),
                 qPrintable(queueRow(w, 1).text() + QLatin1Char('|') + queueRow(w, 2).text() + QLatin1Char('|') +
                            inQueue.text()));
        QCOMPARE(queueRow(w, 0).text(), QueueViewHeader());
        QVERIFY(!queueRow(w, 0).isHidden());
        // Each row shows its first columns: the box holds far fewer characters than a row.
        QCOMPARE(queueRow(w, 0).cursorPosition(), 0);
        QCOMPARE(queueRow(w, 1).cursorPosition(), 0);
        const QString row = queueRow(w, 1).text();
        QVERIFY(!queueRow(w, 1).isHidden());
        QCOMPARE(row.mid(10, 14).trimmed(), QStringLiteral("PAGING"));
        QCOMPARE(row.mid(24, 15).trimmed(), QStringLiteral("PAGENET"));
        QCOMPARE(row.mid(39, 6).trimmed(), QStringLiteral("p01"));
        QCOMPARE(row.mid(78, 12).trimmed(), QStringLiteral("1234567"));
        QCOMPARE(row.mid(90).trimmed(), QStringLiteral("Page me"));
        for (int k = 2; k < frmSwitch::kQueueRows; ++k)
            QVERIFY2(queueRow(w, k).isHidden(), qPrintable(QString::number(k)));

        // The counters: one message still queued (above), two at most, both sent out.
        QCOMPARE(control<QLineEdit>(w, QStringLiteral("txbMaxInQ")).text(), QStringLiteral("2"));
        QVERIFY(control<QLineEdit>(w, QStringLiteral("txbOutgoingPkts")).text().toInt() >= 2);
        QVERIFY(control<QLineEdit>(w, QStringLiteral("txbDatabaseHits_0")).text().toInt() > 0);

        // Under the tabs: the link's state.
        QCOMPARE(control<QLabel>(w, QStringLiteral("lbTCPProgress")).text(),
                 QStringLiteral("Connected to 127.0.0.1,%1").arg(net.hubPort()));

        // The switch log, newest at the top.
        const QStringList log = lines(*control<QListView>(w, QStringLiteral("lbxSystemLog")).model());
        const qsizetype completed = lineWith(log, QStringLiteral("Message status is [SMSACK] COMPLETED [m01]"));
        const qsizetype operational = lineWith(log, QStringLiteral("Switch s01 now operational"));
        QVERIFY2(completed >= 0 && operational > completed, qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY(lineWith(log, QStringLiteral("Message status is [PETSTX]\t[p01]")) >= 0);

        // The client grid: its headings row, a row for each client, the output clients
        // available and in service.
        const auto &grid = control<QTableWidget>(w, QStringLiteral("fgWatchdog"));
        QCOMPARE(cell(grid, 0, 0), QStringLiteral("Device"));
        for (const char *device : {"s01", "a01", "p01", "m01", "g01"})
            QVERIFY2(gridRow(grid, QLatin1String(device)) > 0, device);
        for (const char *device : {"p01", "m01"}) {
            const int r = gridRow(grid, QLatin1String(device));
            QCOMPARE((QStringList{cell(grid, r, 1), cell(grid, r, 2)}), (QStringList{"1", "1"}));
        }

        // The answer port log: the request above the port's listening lines (the driver
        // keeps its connection open for further requests).
        const QStringList tcpLog = lines(*control<QListWidget>(w, QStringLiteral("lstTCPLOG")).model());
        const qsizetype got = lineWith(tcpLog, QStringLiteral("Event: <127.0.0.1> <") + QLatin1String(request) + '>');
        const qsizetype listening = lineWith(tcpLog, QStringLiteral("Load: Local port <"));
        QVERIFY2(got >= 0 && listening > got, qPrintable(tcpLog.join(QLatin1Char('\n'))));

        // The hub window: the packets it took in and their count.
        QWidget *hub = program.hubWindow();
        QVERIFY(hub);
        const QStringList output = lines(*control<QListWidget>(*hub, QStringLiteral("lstOutput")).model());
        QVERIFY2(lineWith(output, QStringLiteral("|a01||0||1234567||Page me|")) >= 0,
                 qPrintable(output.join(QLatin1Char('\n'))));
        QVERIFY(lineWith(output, QStringLiteral("|m01||0|SMSACK|")) >= 0);
        QVERIFY(control<QLabel>(*hub, QStringLiteral("labRecordsProcessed_0")).text().toInt() >= 5);

        program.exit();
        QVERIFY(SwitchNetwork::waitUntil([&] { return unloaded; }, kDeliveryMs));
        QVERIFY(!net.hubMembers().contains(QStringLiteral("s01")));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestScreen test;
    return runOnEveryEngine(test, argc, argv);
}

#include "tst_screen.moc"
