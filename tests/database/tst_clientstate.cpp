#include "database/ClientState.h"
#include "platform/OleDate.h"
#include "tests/support/DbFixture.h"
#include "tests/support/DbRows.h"

#include <QMap>
#include <QTest>

using namespace zax;
using namespace zax::testsupport;
using Availability = ClientAvailabilityGateway::Availability;

namespace {

// The grid as the main window would hold it: texts and back colours per cell.
class MemoryGrid final : public WatchdogGrid {
public:
    // Starts with the header and one blank row, the state before a refresh has run.
    MemoryGrid() { setRowCount(2); }
    void setColumnCount(int) override {}
    void setColumnWidth(int, int) override {}
    int rowCount() const override { return int(texts.size()); }
    // Rows that remain keep their texts, new ones get kColumns empty cells so that text() and
    // setText() can index them, and the header is written afresh. The empty check protects
    // texts[0] when rows is 0. Colours are not touched: a colour set before a resize stays in the
    // map.
    void setRowCount(int rows) override
    {
        texts.resize(rows, QStringList(kColumns, QString()));
        if (!texts.isEmpty())
            texts[0] =
                QStringList{"Device", "Available", "State", "Watchdog", "WPeriod", "Activity", "APeriod", "MessCount"};
    }
    QString text(int row, int col) const override { return texts.at(row).at(col); }
    void setText(int row, int col, const QString &text) override { texts[row][col] = text; }
    void setBackColour(int row, int col, GridColour colour) override { colours[{row, col}] = colour; }
    void setCurrentCell(int row, int col) override { current = {row, col}; }

    // Starts at row 1 so that the header is never taken for a device. Gives the first exact,
    // case-sensitive match, or -1 when the device isn't shown.
    int rowOf(const QString &device) const
    {
        for (int r = 1; r < rowCount(); ++r)
            if (texts[r][Device] == device)
                return r;
        return -1;
    }
    // The cell's colour; 0 when none was set.
    GridColour colour(int row, int col) const { return colours.value({row, col}, 0); }

    QList<QStringList> texts;
    // Holds an entry just for cells that were coloured, so a test can compare the whole map and
    // notice a stray colour anywhere.
    QMap<QPair<int, int>, GridColour> colours;
    QPair<int, int> current{0, 0};
};

class RecordingWarnings final : public WatchdogWarnings {
public:
    void AddWatchdogWarning(bool flag, const QString &text) override
    {
        // Folding the flag into the text as "+" or "-" lets one list comparison check flags, texts
        // and the order of the calls.
        warnings.append((flag ? QStringLiteral("+") : QStringLiteral("-")) + text);
    }
    QStringList warnings;
};

class FakePortUse final : public PortUseCounts {
public:
    void ResetClassPortUse(const QString &device) override { resets.append(device); }
    // A device without an entry counts 0, which is what the grid then shows for d04 in
    // gridRefresh. Resets are recorded but do not change these counts.
    std::int32_t PortUseCount(const QString &device) const override { return counts.value(device); }
    QStringList resets;
    QMap<QString, std::int32_t> counts;
};

// The gateway's client routines over a test database with the seed's devices.
struct ClientRig {
    explicit ClientRig(TestEngine engine, TestDatabase::Seed seed = TestDatabase::Seed::Demo)
        : rig(engine, seed), state(rig.sys, rig.clock, RegionalFormats{}, grid, warnings, portUse)
    {}
    // The column name is pasted into the SQL because identifiers can't be bound, so pass literals
    // only; the device is bound. A missing row gives an invalid QVariant, which reads as an empty
    // string.
    QVariant column(const QString &device, const QString &column)
    {
        const RowSet rs =
            rig.db.sql().query(QStringLiteral("SELECT %1 FROM ZAXClient WHERE Device = ?").arg(column), {device});
        return rs.atEnd() ? QVariant() : rs.field(column);
    }
    // Goes through the row set's dateTime() to get a QDateTime whichever engine is used. Unlike
    // column() it has no check for a missing row, so the device must exist.
    QDateTime dateColumn(const QString &device, const QString &column)
    {
        return rig.db.sql()
            .query(QStringLiteral("SELECT %1 FROM ZAXClient WHERE Device = ?").arg(column), {device})
            .dateTime(column);
    }
    // A time before the rig's clock, in the form the engine's dialect binds. With the clock at
    // 10:15:30, at(10) is 10:15:20; a larger argument is further in the past.
    QVariant at(qint64 secondsAgo) { return rig.db.dialect().bindDateTime(rig.clock.now().addSecs(-secondsAgo)); }

    GatewayRig rig;
    MemoryGrid grid;
    RecordingWarnings warnings;
    FakePortUse portUse;
    // Declared last because it is constructed from the members above: they are built before it and
    // destroyed after it. Moving it up would hand it objects not yet constructed.
    ClientState state;
};

// A server time stamp is the server's "now": within a minute of this machine's clock.
bool isServerNow(const QDateTime &t)
{
    // Uses the machine's real clock, not the rig's, since the stamp comes from the database
    // server. The absolute value allows the server to be ahead as well as behind.
    return qAbs(t.secsTo(QDateTime::currentDateTime())) < 60;
}

} // namespace

class TestClientState : public EngineTestCase {
    Q_OBJECT
private Q_SLOTS:
    void setClientAvailability_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("resets");
        // Becoming ready resets the device's port use; becoming unavailable must not. The blank at
        // the end of the second text is part of the expected log line.
        QTest::newRow("ready") << 1 << " SCA: Client p01 Ready" << QStringList{"p01"};
        QTest::newRow("unavailable") << 0 << " SCA: Client p01 Unavailable " << QStringList{};
    }
    void setClientAvailability()
    {
        QFETCH(int, available);
        ClientRig c(engine);
        // Starts from the opposite value, 0 for the "ready" row and 1 for the other, so the check
        // below can't pass unless the call really wrote the column.
        c.rig.db.sql().execute(QStringLiteral("UPDATE ZAXClient SET Available = ? WHERE Device = 'p01'"),
                               {QString::number(1 - available)});

        c.state.SetClientAvailability(QStringLiteral("p01"), available);

        QCOMPARE(c.column(QStringLiteral("p01"), QStringLiteral("Available")).toString(), QString::number(available));
        // The watchdog is stamped in both directions, also when the client is made unavailable.
        QVERIFY(isServerNow(c.dateColumn(QStringLiteral("p01"), QStringLiteral("Watchdog"))));
        QTEST(c.rig.logTexts().last(), "line");
        QTEST(c.portUse.resets, "resets");
    }

    void noDeviceDoesNothing_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("xxx") << "xxx";
        QTest::newRow("empty") << "";
        // This row and the next show that the name is trimmed before it is compared with "no
        // device".
        QTest::newRow("blanks") << "   ";
        QTest::newRow("xxx in blanks") << " xxx ";
    }
    void noDeviceDoesNothing()
    {
        QFETCH(QString, device);
        ClientRig c(engine);
        int statements = 0;
        // Counts statements of any kind, so a write that counts no database hit would be noticed
        // too.
        c.rig.sys.setStatementObserver([&](const QString &, const SqlParams &) { ++statements; });
        c.state.SetClientAvailability(device, 1);
        c.state.UpdateActivity(device);
        QCOMPARE(c.state.CheckClientAvailability(device), Availability::NotAvailable);
        QCOMPARE(statements, 0);
        QCOMPARE(c.rig.sys.DatabaseHits(), 0);
        QVERIFY(c.rig.logTexts().isEmpty());
        QVERIFY(c.portUse.resets.isEmpty());
    }

    void notReady()
    {
        ClientRig c(engine);
        c.rig.breakConnection();
        c.state.SetClientAvailability(QStringLiteral("p01"), 1);
        c.state.UpdateActivity(QStringLiteral("p01"));
        // Without a connection the answer is Unknown, not NotAvailable, so a caller can tell an
        // outage from a client that is off.
        QCOMPARE(c.state.CheckClientAvailability(QStringLiteral("p01")), Availability::Unknown);
        c.state.UpdateClientAvailability(false);
        const QStringList log = c.rig.logTexts();
        for (const char *line : {" SCA: Unable to set client availability for p01", " UA: Unable to set activity ",
                                 " CCA: Unable to access database for client availability",
                                 " UCA: Unable to access database for client availability"})
            QVERIFY2(log.contains(QLatin1String(line)), line);
        // Four calls failed but there is one warning: the grid refresh raises it, with the flag
        // set although it was called with false. The other three just log.
        QCOMPARE(c.warnings.warnings, QStringList{"+Database error.\rUnable to open SQL7 database"});
        QVERIFY(c.portUse.resets.isEmpty());
    }

    void checkClientAvailability_data()
    {
        // One digit per column, cut out by position below: "101" gives Enable 1, State 0,
        // Available 1. A client is available when all three are 1, so each of the next rows clears
        // a single digit.
        QTest::addColumn<QString>("flags"); // Enable, State, Available
        QTest::addColumn<QString>("device");
        QTest::addColumn<Availability>("answer");
        QTest::newRow("enabled, running, available") << "111"
                                                     << "c01" << Availability::Available;
        QTest::newRow("disabled") << "011"
                                  << "c01" << Availability::NotAvailable;
        QTest::newRow("not running") << "101"
                                     << "c01" << Availability::NotAvailable;
        QTest::newRow("unavailable") << "110"
                                     << "c01" << Availability::NotAvailable;
        QTest::newRow("no such device") << "111"
                                        << "c02" << Availability::NotAvailable;
        // All flags are 1, so if the quoted text were run as SQL, the OR would match c01 and the
        // answer would be Available.
        QTest::newRow("device value is data") << "111"
                                              << "c01' OR '1'='1" << Availability::NotAvailable;
    }
    void checkClientAvailability()
    {
        QFETCH(QString, flags);
        QFETCH(QString, device);
        // With no seed, c01 is the sole client, and c02 is certain to be missing.
        ClientRig c(engine, TestDatabase::Seed::None);
        insertClient(c.rig.db.sql(), QStringLiteral("c01"), QStringLiteral("PAGING"),
                     {{QStringLiteral("Enable"), flags.mid(0, 1)},
                      {QStringLiteral("State"), flags.mid(1, 1)},
                      {QStringLiteral("Available"), flags.mid(2, 1)}});
        QTEST(c.state.CheckClientAvailability(device), "answer");
    }

    void checkClientAvailabilityFailureIsUnknown()
    {
        ClientRig c(engine);
        // The connection is still open here and the query itself fails; that too gives Unknown,
        // with exactly one log line.
        c.rig.db.sql().executeRaw(QStringLiteral("DROP TABLE ZAXClient"));
        QCOMPARE(c.state.CheckClientAvailability(QStringLiteral("p01")), Availability::Unknown);
        QCOMPARE(c.rig.logTexts().filter(QStringLiteral(" CCA: Unable to access connection to set user.")).size(), 1);
    }

    void currentNetwork()
    {
        ClientRig c(engine);
        const QString hostile = QStringLiteral("N'; UPDATE ZAXClient SET Enable = '0'; --");
        // The device is trimmed to find p01, while the network text must be stored unchanged,
        // quotes included.
        c.state.UpdateCurrentNetwork(QStringLiteral(" p01 "), hostile);
        c.state.UpdateCurrentNetwork(QStringLiteral("m01"), QStringLiteral("SMSNET"));
        QCOMPARE(c.column(QStringLiteral("p01"), QStringLiteral("CurrentNet")).toString(), hostile);
        QCOMPARE(c.column(QStringLiteral("m01"), QStringLiteral("CurrentNet")).toString(), QStringLiteral("SMSNET"));
        // All five are still enabled, so the UPDATE inside the network text did not run.
        QCOMPARE(c.rig.db.sql().query(QStringLiteral("SELECT Device FROM ZAXClient WHERE Enable = '1'")).rowCount(), 5);

        c.state.ClearCurrentNetwork();
        // Clearing stores empty text and not NULL, which this equality would not match.
        const RowSet rs = c.rig.db.sql().query(QStringLiteral("SELECT Device FROM ZAXClient WHERE CurrentNet = ''"));
        QCOMPARE(rs.rowCount(), 5);
    }

    // What moves the count of client-table writes the routing pass keeps its port lists by:
    // a changed availability or network, the clearing at start-up, a watchdog expiry; not a
    // network the row holds already, nor an activity stamp.
    void clientTableWrites()
    {
        ClientRig c(engine);
        const auto writes = [&] { return c.state.ClientTableWrites(); };
        std::uint64_t before = writes();
        QVERIFY(c.state.UpdateCurrentNetwork(QStringLiteral("p01"), QStringLiteral("PAGENET")));
        QCOMPARE(writes(), before + 1);
        // The trailing blank is trimmed before the held network is compared, so this is no change;
        // the call still returns true.
        QVERIFY(c.state.UpdateCurrentNetwork(QStringLiteral("p01 "), QStringLiteral("PAGENET")));
        QCOMPARE(writes(), before + 1); // held already: nothing written
        c.state.UpdateActivity(QStringLiteral("p01"));
        QCOMPARE(writes(), before + 1);
        c.state.SetClientAvailability(QStringLiteral("p01"), 1);
        QCOMPARE(writes(), before + 2);
        // Clearing adds one to the count, however many rows it empties.
        c.state.ClearCurrentNetwork();
        QCOMPARE(writes(), before + 3);

        // Brings every client in time first, so that p01, put back 7200 seconds by the next
        // statement, is the one expiry and the refresh adds exactly one.
        c.rig.db.sql().execute(QStringLiteral("UPDATE ZAXClient SET Watchdog = ?, Activity = ?"), {c.at(0), c.at(0)});
        c.rig.db.sql().execute(QStringLiteral("UPDATE ZAXClient SET Watchdog = ? WHERE Device = 'p01'"), {c.at(7200)});
        before = writes();
        c.state.UpdateClientAvailability(false); // p01's hour has run out
        QCOMPARE(writes(), before + 1);

        c.rig.db.sql().executeRaw(QStringLiteral("DROP TABLE ZAXClient"));
        // Taken again after the refresh, so that the failing write is measured alone.
        before = writes();
        QVERIFY(!c.state.UpdateCurrentNetwork(QStringLiteral("p01"), QStringLiteral("SMSNET")));
        QCOMPARE(writes(), before + 1); // a failed write may have been made
    }

    void activity()
    {
        ClientRig c(engine);
        // The grid is filled by hand, with p01 in the second data row, so a search that stopped at
        // the first row would colour the wrong cell.
        c.grid.setRowCount(3);
        c.grid.setText(1, WatchdogGrid::Device, QStringLiteral("a01"));
        c.grid.setText(2, WatchdogGrid::Device, QStringLiteral("p01"));

        c.state.UpdateActivity(QStringLiteral("p01"));
        QVERIFY(isServerNow(c.dateColumn(QStringLiteral("p01"), QStringLiteral("Activity"))));
        // Comparing the whole map shows that no cell besides p01's activity was coloured.
        QCOMPARE(c.grid.colours,
                 (QMap<QPair<int, int>, GridColour>{{{2, WatchdogGrid::Activity}, gridcolour::kWhite}}));
        QCOMPARE(c.grid.current, (QPair<int, int>(2, WatchdogGrid::Activity)));

        // A device the grid does not show: the row is stamped, the grid left alone.
        c.grid.colours.clear();
        c.state.UpdateActivity(QStringLiteral("m01"));
        QVERIFY(isServerNow(c.dateColumn(QStringLiteral("m01"), QStringLiteral("Activity"))));
        QVERIFY(c.grid.colours.isEmpty());
        // The grid compares devices exactly.
        c.state.SetWatchdogGridCell(QStringLiteral("P01"), WatchdogGrid::Activity, gridcolour::kRed);
        QVERIFY(c.grid.colours.isEmpty());
    }

    void gridRefresh()
    {
        using namespace gridcolour;
        ClientRig c(engine, TestDatabase::Seed::None);
        SqlConnection &sql = c.rig.db.sql();
        const QVariant kNull;
        // Watchdog 10 of 60 seconds, so in time; activity 3601 seconds old against an APeriod of
        // 3600, so expired by a single second.
        insertClient(sql, QStringLiteral("d01"), QStringLiteral("P"),
                     {{QStringLiteral("Watchdog"), c.at(10)},
                      {QStringLiteral("Activity"), c.at(3601)},
                      {QStringLiteral("WPeriod"), 60}});
        // The reverse case: the watchdog is 61 seconds old against 60 and has expired, while the
        // activity is fresh.
        insertClient(sql, QStringLiteral("d02"), QStringLiteral("P"),
                     {{QStringLiteral("Watchdog"), c.at(61)},
                      {QStringLiteral("Activity"), c.at(0)},
                      {QStringLiteral("WPeriod"), 60}});
        // Both timers are in time, so just the State and Available flags can cause warnings.
        insertClient(sql, QStringLiteral("d03"), QStringLiteral("P"),
                     {{QStringLiteral("Watchdog"), c.at(5)},
                      {QStringLiteral("Activity"), c.at(0)},
                      {QStringLiteral("State"), QStringLiteral("0")},
                      {QStringLiteral("Available"), QStringLiteral("0")}});
        // NULL in a date and in a period: the refresh must show both as empty and go on without an
        // error.
        insertClient(sql, QStringLiteral("d04"), QStringLiteral("P"),
                     {{QStringLiteral("Watchdog"), kNull}, {QStringLiteral("APeriod"), kNull}});
        // Disabled, so it must not get a row at all.
        insertClient(sql, QStringLiteral("d05"), QStringLiteral("P"),
                     {{QStringLiteral("Enable"), QStringLiteral("0")}});
        c.portUse.counts[QStringLiteral("d01")] = 7;

        // False is the report flag, recorded as "-" in most of the warnings below. They come in
        // row order: d03, d01, d02.
        c.state.UpdateClientAvailability(false);

        // The header and the four enabled clients d01 to d04.
        QCOMPARE(c.grid.rowCount(), 5);
        QCOMPARE(c.grid.text(0, 0), QStringLiteral("Device"));
        QVERIFY(c.rig.logTexts().filter(QStringLiteral("UCA")).isEmpty());
        // Newest watchdog first; a NULL one sorts where the engine puts NULLs.
        QVERIFY(c.grid.rowOf("d03") < c.grid.rowOf("d01") && c.grid.rowOf("d01") < c.grid.rowOf("d02"));
        // Its place depends on where the engine sorts NULL, so only its presence is checked.
        QVERIFY(c.grid.rowOf("d04") > 0);
        QCOMPARE(c.grid.rowOf("d05"), -1);

        struct Expected {
            const char *device;
            const char *available, *state;
            GridColour availableColour, stateColour, watchdogColour, activityColour; // 0: not set
        };
        // A watchdog in time is painted white, but an activity in time is left uncoloured; it is
        // painted only once expired. That is why d02 and d03 have 0 in the last column and d01 has
        // light red.
        const Expected rows[] = {
            {"d01", "1", "1", kGreen, kLightBlue, kWhite, kLightRed},
            {"d02", "1", "1", kGreen, kLightBlue, kLightRed, 0}, // the Available cell shows the value read
            {"d03", "0", "0", kRed, kLightRed, kWhite, 0},
            {"d04", "1", "1", kGreen, kLightBlue, 0, 0}, // NULLs: empty cells, their tests skipped
        };
        for (const Expected &e : rows) {
            const int r = c.grid.rowOf(QLatin1String(e.device));
            // Must be above 0: -1 means the device is missing and 0 would be the header.
            QVERIFY2(r > 0, e.device);
            QCOMPARE(c.grid.text(r, WatchdogGrid::Available), QLatin1String(e.available));
            QCOMPARE(c.grid.text(r, WatchdogGrid::State), QLatin1String(e.state));
            QCOMPARE(c.grid.colour(r, WatchdogGrid::Available), e.availableColour);
            QCOMPARE(c.grid.colour(r, WatchdogGrid::State), e.stateColour);
            QCOMPARE(c.grid.colour(r, WatchdogGrid::Watchdog), e.watchdogColour);
            QCOMPARE(c.grid.colour(r, WatchdogGrid::Activity), e.activityColour);
        }
        const int d01 = c.grid.rowOf("d01");
        QCOMPARE(c.grid.text(d01, WatchdogGrid::Watchdog), QStringLiteral("17/12/2026 10:15:20"));
        QCOMPARE(c.grid.text(d01, WatchdogGrid::WPeriod), QStringLiteral("60"));
        QCOMPARE(c.grid.text(d01, WatchdogGrid::APeriod), QStringLiteral("3600"));
        QCOMPARE(c.grid.text(d01, WatchdogGrid::MessCount), QStringLiteral("7"));
        const int d04 = c.grid.rowOf("d04");
        QCOMPARE(c.grid.text(d04, WatchdogGrid::Watchdog), QString());
        QCOMPARE(c.grid.text(d04, WatchdogGrid::APeriod), QString());
        QCOMPARE(c.grid.text(d04, WatchdogGrid::MessCount), QStringLiteral("0"));

        // Only the activity warning is kept whatever the report flag says.
        QCOMPARE(
            c.warnings.warnings,
            (QStringList{"-Warning client d03 is not available\r", "-Warning client d03 is not running\r",
                         "+Warning client d01 activity timer expired\r", "-Warning client d02 watchdog expired\r"}));
        // The expired devices: d02 unavailable from its expiry, d01's activity moved on.
        QCOMPARE(c.column(QStringLiteral("d02"), QStringLiteral("Available")).toString(), QStringLiteral("0"));
        // An expiry stamps the rig's clock exactly, not the server's time. It also restarts the
        // period, so the next refresh finds this watchdog 0 seconds old.
        QCOMPARE(c.dateColumn(QStringLiteral("d02"), QStringLiteral("Watchdog")), c.rig.clock.now());
        QCOMPARE(c.dateColumn(QStringLiteral("d01"), QStringLiteral("Activity")), c.rig.clock.now());
        // An expired activity only warns and restarts its timer; unlike an expired watchdog it
        // leaves the client available.
        QCOMPARE(c.column(QStringLiteral("d01"), QStringLiteral("Available")).toString(), QStringLiteral("1"));

        // The next refresh shows d02 unavailable, its watchdog in time again.
        c.state.UpdateClientAvailability(true);
        // Looked up again because the new stamp makes d02's watchdog newer than d03's, which moves
        // its row.
        const int d02 = c.grid.rowOf("d02");
        QCOMPARE(c.grid.text(d02, WatchdogGrid::Available), QStringLiteral("0"));
        QCOMPARE(c.grid.colour(d02, WatchdogGrid::Available), kRed);
        QCOMPARE(c.grid.colour(d02, WatchdogGrid::Watchdog), kWhite);
        QVERIFY(c.warnings.warnings.contains(QStringLiteral("+Warning client d02 is not available\r")));
    }

    void gridRefreshFailure()
    {
        ClientRig c(engine);
        c.state.UpdateClientAvailability(false);
        // A copy of the first data row after a good refresh, to compare with after the failed one.
        const QStringList before = c.grid.texts.at(1);
        c.rig.db.sql().executeRaw(QStringLiteral("DROP TABLE ZAXClient"));
        c.state.UpdateClientAvailability(false);
        // A failed query must leave the old rows standing and not blank the grid.
        QCOMPARE(c.grid.texts.at(1), before);
        // Recorded with "+" although the refresh was called with false: a failure is flagged
        // regardless.
        QCOMPARE(c.warnings.warnings.last(), QStringLiteral("+ UCA: Unable to update client availability"));
        QCOMPARE(c.rig.logTexts().filter(QStringLiteral(" UCA: Unable to update client availability")).size(), 1);
    }
};

ZAX_DB_TEST_MAIN(TestClientState)
#include "tst_clientstate.moc"
