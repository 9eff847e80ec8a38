/*
 * Runs the watchdog code against in-memory fakes. One test lets InitWatchdogGrid write into a
 * recording grid, and another feeds WatchdogWarningText directly. The two queue tests build an
 * engine with a small queue, make the hub or the archive fail, then read the log, the recorded
 * database calls, the queue entries and a kill counter to see how far the failure reached.
 */
#include "console/services/SwitchWatchdog.h"
#include "hublink/codec/CommShared.h"
#include "tests/support/EngineFixture.h"

#include <QMap>
#include <QTest>

using namespace zax;

namespace {

// The grid's layout and texts as the main window would take them.
class LayoutGrid final : public WatchdogGrid {
public:
    void setColumnCount(int columns) override { this->columns = columns; }
    void setColumnWidth(int col, int twips) override { widths[col] = twips; }
    int rowCount() const override { return rows; }
    void setRowCount(int rows) override { this->rows = rows; }
    // A cell nobody wrote reads as an empty string, so a missing heading shows up as a failed
    // comparison.
    QString text(int row, int col) const override { return texts.value({row, col}); }
    void setText(int row, int col, const QString &text) override { texts[{row, col}] = text; }
    // Colours and the current cell are dropped, so no test here can check them.
    void setBackColour(int, int, GridColour) override {}
    void setCurrentCell(int, int) override {}

    int columns = 0;
    int rows = 0;
    QMap<int, int> widths;
    QMap<QPair<int, int>, QString> texts;
};

class CountingKiller final : public HubConnectionKiller {
public:
    void KillConnection() override { ++kills; }
    int kills = 0;
};

} // namespace

class TestWatchdogGrid : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void gridLayout()
    {
        LayoutGrid grid;
        InitWatchdogGrid(grid);
        QCOMPARE(grid.columns, 8);
        // Row 0 carries the headings, which leaves one row below them.
        QCOMPARE(grid.rows, 2);
        const QStringList headings{"Device",  "Available", "State",   "Watchdog",
                                   "WPeriod", "Activity",  "APeriod", "MessCount"};
        const QList<int> widths{800, 800, 800, 2000, 1000, 2000, 1000, 1000};
        for (int col = 0; col < 8; ++col) {
            QCOMPARE(grid.text(0, col), headings[col]);
            // A width that was never set reads as 0, which matches none of the expected widths.
            QCOMPARE(grid.widths.value(col), widths[col]);
        }
    }

    void warningsKeepTheirLast64Ki()
    {
        WatchdogWarningText warnings;
        warnings.AddWatchdogWarning(false, QStringLiteral("ignored"));
        QVERIFY(warnings.text().isEmpty());
        const QString chunk(1000, QLatin1Char('w'));
        // 70 chunks of 1000 characters make at least 70,000, more than 64 Ki (65,536), so the
        // front has to be cut.
        for (int n = 0; n < 70; ++n)
            warnings.AddWatchdogWarning(true, chunk);
        warnings.AddWatchdogWarning(true, QStringLiteral("newest"));
        QCOMPARE(warnings.text().size(), WatchdogWarningText::kMaxChars);
        // The last "w" directly before "newest" shows that nothing is put between two warnings and
        // that the cut falls on the oldest text.
        QVERIFY(warnings.text().endsWith(QStringLiteral("wnewest")));
    }

    // A failure inside the check is logged with the watchdog's line and goes no further.
    void failureStaysInsideTheCheck()
    {
        EngineFixture f;
        f.createQueue(5);
        ClientLogRing clientLog;
        CountingKiller killer;
        SwitchWatchdog watchdog(f.engine, clientLog, killer);
        // Set after the watchdog is built, so the hub fails for the two calls below and not during
        // construction.
        f.hub.fail = true;

        QVERIFY(!watchdog.CheckApplWDog());
        watchdog.SendSwitchWatchdogDue();

        // One line for each of the two calls. Nothing stands before the bar because the line is
        // logged with an empty id.
        QCOMPARE(f.log(), (QStringList{"|CheckApplWDog: Error: Windows reports Connection lost",
                                       "|CheckApplWDog: Error: Windows reports Connection lost"}));
        QVERIFY(!f.db.calls.join(' ').contains(QStringLiteral("SetClientAvailability")));
        QCOMPARE(killer.kills, 0);
    }

    // A message the archive does not take is still named in the log when the queue drops it.
    void unarchivedEntryIsLogged()
    {
        EngineFixture f;
        f.createQueue(5);
        ClientLogRing clientLog;
        CountingKiller killer;
        SwitchWatchdog watchdog(f.engine, clientLog, killer);
        // The ids 71 and 73 differ from the entry numbers 1 and 3, so a log line that named the
        // entry instead of the message would not match.
        placeLiveEntry(f.engine, 1, QStringLiteral("WAIT"), 71);
        placeLiveEntry(f.engine, 3, QStringLiteral("WAIT"), 73);
        // The two messages miss the archive in different ways: 71 throws, while 73 is refused with
        // a plain false from archiveWrites.
        f.delivery.failCalls = QStringList{QStringLiteral("InsertMessageDatabase(71)")};
        f.delivery.archiveWrites = false;
        f.hub.accept = false;

        QVERIFY(!watchdog.SendSwitchWatchdog());

        const QStringList lines = f.log();
        // Looked up by content, so further lines and their order do not matter here.
        QVERIFY(lines.contains(QStringLiteral("71|  SU: Archive Error: Windows reports Connection lost")));
        QVERIFY(lines.contains(
            QStringLiteral("71|  SU: Message 71 dropped with the queue, not archived. Number 555: Call base")));
        QVERIFY(lines.contains(
            QStringLiteral("73|  SU: Message 73 dropped with the queue, not archived. Number 555: Call base")));
        // Both entries are released although neither message was archived.
        QVERIFY(f.entry(1).Empty);
        QVERIFY(f.entry(3).Empty);
        QCOMPARE(killer.kills, 1);
    }
};

QTEST_GUILESS_MAIN(TestWatchdogGrid)
#include "tst_watchdoggrid.moc"
