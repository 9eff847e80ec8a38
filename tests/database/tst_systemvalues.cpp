/*
 * Tests SystemValues against a demo database: message ids, the claim a switch makes on its
 * ZAXClient row, watchdog and backup stamps, and hub settings. Each test builds its own Rig,
 * arranges rows directly through db.sql(), calls a routine on values, then checks the answer along
 * with rows, prompts or log lines. The routines' own statements go through sys, whose statement
 * observer runs just before a statement does; tests use it to slip in another program's write,
 * raise an error or record the text. The device id "xxx" stands for a refused identity throughout.
 */
#include "database/SystemValues.h"
#include "platform/OleDate.h"
#include "platform/Prompt.h"
#include "platform/ZaxError.h"
#include "tests/support/DbFixture.h"

#include <QRegularExpression>
#include <QTest>

using namespace zax;
using namespace zax::testsupport;

namespace {

using Answer = Prompt::Answer;

// The gateway over a demo database with a scripted operator.
struct Rig : GatewayRig {
    // The members are built in the order they are declared, not the order listed here, so prompt
    // must stay declared above values, which is handed a reference to it.
    explicit Rig(TestEngine engine, QList<Answer> answers = {})
        : GatewayRig(engine), prompt(std::move(answers)), values(sys, clock, prompt)
    {}
    QString one(const QString &select, const SqlParams &params = {})
    {
        const RowSet rs = db.sql().query(select, params);
        return rs.atEnd() ? QStringLiteral("<none>") : rs.textOrEmpty(QStringLiteral("v"));
    }
    // Runs on db's connection, not through sys, so the observer does not see it. Observers below
    // rely on this: they call exec with the same kind of UPDATE they are watching for and would
    // otherwise call themselves without end.
    void exec(const QString &statement, const SqlParams &params = {}) { db.sql().execute(statement, params); }
    QString state(const QString &device)
    {
        return one(QStringLiteral("SELECT State AS v FROM ZAXClient WHERE Device = ?"), {device});
    }
    ScriptedPrompt prompt;
    SystemValues values;
};

// Compared character by character with what the operator was shown, carriage return and spelling
// included, so a change of wording in the product has to be made here as well. The device is part
// of the text, which ties it to tests that claim s01.
const QString kQuestion = QStringLiteral("ZAX Switch: WARNING: Make sure there is no other client running if you "
                                         "select yes !! \r  Do you wish to overide the Client s01 system state");
const QString kFatal = QStringLiteral("ZAX Switch: FATAL ERROR ! \rClient is not enabled in the ZAXClient table");

} // namespace

// Qt Test runs a slot once for each row that its _data slot adds, and QFETCH picks up that row's
// values by column name. As every run makes a new Rig, rows changed by one run are not carried to
// the next through it.
class TestSystemValues : public EngineTestCase {
    Q_OBJECT

private Q_SLOTS:
    // The row holds the last identifier handed out, not the next one: from 41 the call stores 42
    // and returns the same 42, and the following call gives 43.
    void messIdFromTheCounterRow()
    {
        Rig rig(engine);
        rig.exec(QStringLiteral("UPDATE ZAXSystem SET Value = '41' WHERE Description = 'MessIdSystem'"));
        QCOMPARE(rig.values.GetSystemMessID(), 42);
        QCOMPARE(rig.one(QStringLiteral("SELECT Value AS v FROM ZAXSystem WHERE Description = 'MessIdSystem'")),
                 QStringLiteral("42"));
        QCOMPARE(rig.values.GetSystemMessID(), 43);
    }

    // Another program raises the counter between our read and our write: we must not hand
    // out an identifier it has handed out, nor lower the row.
    void messIdWithAnotherProgram()
    {
        Rig rig(engine);
        rig.exec(QStringLiteral("UPDATE ZAXSystem SET Value = '41' WHERE Description = 'MessIdSystem'"));
        int interference = 0;
        // On the first attempt 41 is read, then the row jumps to 50 before the write of 42 lands.
        // That write must find its old value gone and change nothing; the second attempt reads 50
        // and gives 51. The count lets the interference happen once only, so the retry can
        // succeed.
        rig.sys.setStatementObserver([&](const QString &statement, const SqlParams &) {
            if (statement.startsWith(QLatin1String("UPDATE ZAXSystem")) && interference++ == 0)
                rig.exec(QStringLiteral("UPDATE ZAXSystem SET Value = '50' WHERE Description = 'MessIdSystem'"));
        });
        rig.sys.CloseSystemDatabase(); // the observer is taken by the next connection
        QCOMPARE(rig.values.GetSystemMessID(), 51);
        QCOMPARE(rig.one(QStringLiteral("SELECT Value AS v FROM ZAXSystem WHERE Description = 'MessIdSystem'")),
                 QStringLiteral("51"));
    }

    // A counter row that always changes under us: a few tries, then the local range.
    void messIdFallsBackWhenTheRowKeepsChanging()
    {
        Rig rig(engine);
        int bump = 100;
        // With no limit on how often it interferes, this moves the row to 101, 102 and so on
        // before each write, so the value just read is out of date every time.
        rig.sys.setStatementObserver([&](const QString &statement, const SqlParams &) {
            if (statement.startsWith(QLatin1String("UPDATE ZAXSystem")))
                rig.exec(QStringLiteral("UPDATE ZAXSystem SET Value = ? WHERE Description = 'MessIdSystem'"),
                         {QString::number(++bump)});
        });
        rig.sys.CloseSystemDatabase();
        // The local range starts from the number set here and is raised before use, so the first
        // fallback identifier is 5000001.
        rig.values.setLocalMessID(5000000);
        QCOMPARE(rig.values.GetSystemMessID(), 5000001);
        // bump rises once per attempted UPDATE, so its distance from 100 is the number of tries
        // made before giving up.
        QCOMPARE(bump, 100 + SystemValues::kMessIdAttempts);
    }

    // The default tells why it was chosen: 5000000 is read from the row, 6000000 means the row is
    // missing, 8000000 that its value is no number, and 7000000 that the database cannot be
    // reached.
    void messIdFallbacks()
    {
        Rig rig(engine);
        QCOMPARE(rig.values.GetDefaultMessageId(), 5000000);
        rig.exec(QStringLiteral("DELETE FROM ZAXSystem WHERE Description IN ('DefMessIdSystem', 'MessIdSystem')"));
        QCOMPARE(rig.values.GetDefaultMessageId(), 6000000);
        // Set once for the next two fallbacks: a missing row gives 6000001 and an unreadable one
        // 6000002, so the local count carries on between calls whatever the reason for falling
        // back.
        rig.values.setLocalMessID(6000000);
        QCOMPARE(rig.values.GetSystemMessID(), 6000001);
        rig.exec(QStringLiteral("INSERT INTO ZAXSystem (Description, Value) VALUES ('MessIdSystem', 'abc')"));
        QCOMPARE(rig.values.GetSystemMessID(), 6000002); // a value that is no number fails over
        rig.exec(QStringLiteral("INSERT INTO ZAXSystem (Description, Value) VALUES ('DefMessIdSystem', 'abc')"));
        QCOMPARE(rig.values.GetDefaultMessageId(), 8000000);
        rig.breakConnection();
        QCOMPARE(rig.values.GetDefaultMessageId(), 7000000);
        rig.values.setLocalMessID(7000000);
        QCOMPARE(rig.values.GetSystemMessID(), 7000001);
        QVERIFY(rig.logTexts().contains(QStringLiteral("GSMI: Unable to access database for next message id.")));
    }

    // The stored port equals the default of 6000, so at first only the address proves that the
    // rows were read; the change to 6123 then proves it for the port. Once both rows are deleted,
    // hub must go back from 6123 to 6000 and to an empty address rather than keep what it held.
    void hubAddressAndPort()
    {
        Rig rig(engine);
        HubLinkValues hub;
        QCOMPARE(rig.values.GetSystemSettings(hub), GatewayStatus::Found);
        QCOMPARE(hub.RemotePort, 6000);
        QCOMPARE(hub.RemoteAddress, QStringLiteral("127.0.0.1"));
        rig.exec(QStringLiteral("UPDATE ZAXSystem SET Value = '6123' WHERE Description = 'Remote Port'"));
        rig.values.GetSystemSettings(hub);
        QCOMPARE(hub.RemotePort, 6123);
        rig.exec(QStringLiteral("DELETE FROM ZAXSystem WHERE Description IN ('Remote Port', 'Remote Address')"));
        QCOMPARE(rig.values.GetSystemSettings(hub), GatewayStatus::NotFound);
        QCOMPARE(hub.RemotePort, 6000);
        QCOMPARE(hub.RemoteAddress, QString());

        // With the database down: not ready, and the defaults, whatever the values held.
        hub.RemotePort = 6123;
        hub.RemoteAddress = QStringLiteral("10.1.1.1");
        rig.breakConnection();
        QCOMPARE(rig.values.GetSystemSettings(hub), GatewayStatus::NotReady);
        QCOMPARE(hub.RemotePort, 6000);
        QCOMPARE(hub.RemoteAddress, QString());
    }

    // Two different refusals are expected. A missing module row gives an empty answer, while a row
    // with a NULL or empty Group gives "xxx", each with its own log line. A pattern such as "s**"
    // is passed on unchanged, since LoadWhoAmI is what resolves it to a device.
    void identifyThisModule_data()
    {
        QTest::addColumn<QString>("arrange");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("found") << ""
                               << "s01"
                               << "";
        // Group is a reserved word in SQL, so the column has to be quoted, here with brackets.
        QTest::newRow("pattern") << "UPDATE ZAXModule SET [Group] = 's**'"
                                 << "s**"
                                 << "";
        QTest::newRow("no row") << "DELETE FROM ZAXModule"
                                << ""
                                << " ITM: Unable to find Module Title.SWITCH";
        QTest::newRow("NULL group") << "UPDATE ZAXModule SET [Group] = NULL"
                                    << "xxx"
                                    << " ITM: Module has no device identifier in Group.SWITCH";
        QTest::newRow("empty group") << "UPDATE ZAXModule SET [Group] = ''"
                                     << "xxx"
                                     << " ITM: Module has no device identifier in Group.SWITCH";
    }
    void identifyThisModule()
    {
        QFETCH(QString, arrange);
        QFETCH(QString, answer);
        QFETCH(QString, logLine);
        Rig rig(engine);
        if (!arrange.isEmpty())
            rig.exec(arrange);
        QCOMPARE(rig.values.IdentifyThisModule(QStringLiteral("SWITCH")), answer);
        if (!logLine.isEmpty())
            QVERIFY(rig.logTexts().contains(logLine));
        // Whatever the module row says, a refused identity never claims a row.
        if (answer == QLatin1String("xxx"))
            QCOMPARE(rig.values.LoadWhoAmI(answer), QStringLiteral("xxx"));
    }

    // An unreachable database gives "xxx", as an unusable Group does, and not the empty answer of
    // a missing row.
    void identifyWithTheDatabaseDown()
    {
        Rig rig(engine);
        rig.breakConnection();
        QCOMPARE(rig.values.IdentifyThisModule(QStringLiteral("SWITCH")), QStringLiteral("xxx"));
    }

    // s01's row in a given state, the operator's answers, the answer and what was shown.
    void loadWhoAmIPlain_data()
    {
        QTest::addColumn<QString>("arrange");
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("stateAfter");
        // Relies on the demo data holding s01 enabled and with State 0; the claim sets State to 1
        // without asking anything.
        QTest::newRow("free row") << "" << QList<Answer>{} << "s01" << QStringList{} << "1";
        QTest::newRow("taken, Yes") << "UPDATE ZAXClient SET State = '1' WHERE Device = 's01'"
                                    << QList<Answer>{Answer::Yes} << "s01" << QStringList{kQuestion} << "1";
        // A No ends the matter: the other client's State of 1 stays, and the fatal message is not
        // shown on top of the question.
        QTest::newRow("taken, No") << "UPDATE ZAXClient SET State = '1' WHERE Device = 's01'"
                                   << QList<Answer>{Answer::No} << "xxx" << QStringList{kQuestion} << "1";
        // The question comes up whenever the first claim does not succeed, not only when the row
        // is taken. After a Yes the claim still needs an enabled row, so it fails again, the fatal
        // message follows and State stays 0.
        QTest::newRow("not enabled") << "UPDATE ZAXClient SET Enable = '0' WHERE Device = 's01'"
                                     << QList<Answer>{Answer::Yes} << "xxx" << QStringList{kQuestion, kFatal} << "0";
        QTest::newRow("no row") << "DELETE FROM ZAXClient WHERE Device = 's01'" << QList<Answer>{Answer::Yes} << "xxx"
                                << QStringList{kQuestion, kFatal} << "<none>";
    }
    void loadWhoAmIPlain()
    {
        QFETCH(QString, arrange);
        QFETCH(QList<Answer>, answers);
        QFETCH(QString, answer);
        QFETCH(QStringList, shown);
        QFETCH(QString, stateAfter);
        Rig rig(engine, answers);
        if (!arrange.isEmpty())
            rig.exec(arrange);
        QCOMPARE(rig.values.LoadWhoAmI(QStringLiteral("s01")), answer);
        QCOMPARE(rig.prompt.shown(), shown);
        QCOMPARE(rig.state(QStringLiteral("s01")), stateAfter);
        const QStringList lines = rig.logTexts();
        // Covers the row that was free and the one taken over after a Yes; both log the same line.
        if (answer == QLatin1String("s01"))
            QVERIFY(lines.contains(QStringLiteral("LWAI: Found inactive user id s01")));
        if (answers == QList<Answer>{Answer::No})
            QVERIFY(lines.contains(QStringLiteral("LWAI: WARNING: user id already running s01")));
        // A claim also stamps Watchdog, with the time of the rig's clock. The comparison is exact,
        // so it holds only while that clock gives the same time at the claim and here.
        if (answer == QLatin1String("s01")) {
            const RowSet rs = rig.db.sql().query(QStringLiteral("SELECT Watchdog FROM ZAXClient WHERE Device = 's01'"));
            QCOMPARE(rs.dateTime(QStringLiteral("Watchdog")), rig.clock.now());
        }
    }

    void loadWhoAmIPattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("answer");
        QTest::newRow("lower-case s") << "s**"
                                      << "s02";
        // The match must respect case on every engine. SQLite's LIKE, for one, ignores the case of
        // ASCII letters by default, so a plain LIKE would let "S**" take s02.
        QTest::newRow("upper-case S") << "S**"
                                      << "xxx";
        QTest::newRow("no match") << "q**"
                                  << "xxx";
    }
    void loadWhoAmIPattern()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, answer);
        Rig rig(engine);
        // The demo rows go first so that only these three can match. They are inserted out of
        // order on purpose: "s**" has to give s02, the lowest matching device, though s05 was
        // inserted before it, and a01 must be passed over.
        rig.exec(QStringLiteral("DELETE FROM ZAXClient"));
        for (const QString &device : {QStringLiteral("s05"), QStringLiteral("a01"), QStringLiteral("s02")})
            rig.exec(
                QStringLiteral("INSERT INTO ZAXClient (Device, Enable, State, Available) VALUES (?, '1', '0', '0')"),
                {device});
        QCOMPARE(rig.values.LoadWhoAmI(pattern), answer);
        if (answer != QLatin1String("xxx"))
            QCOMPARE(rig.state(answer), QStringLiteral("1"));
        // One call claims one row, so the other match is still free.
        QCOMPARE(rig.state(QStringLiteral("s05")), QStringLiteral("0"));
    }

    // A pattern never leads to the take-over question: with each row in use there is no single
    // device to ask about, and the operator sees just the fatal message.
    void loadWhoAmIPatternWithNoFreeRow()
    {
        Rig rig(engine);
        rig.exec(QStringLiteral("UPDATE ZAXClient SET State = '1'"));
        QCOMPARE(rig.values.LoadWhoAmI(QStringLiteral("s**")), QStringLiteral("xxx"));
        QCOMPARE(rig.prompt.shown(), QStringList{kFatal});
    }

    // Two switches must never run as one device: a claim another switch made between our
    // read and our write is refused, in both forms.
    void loadWhoAmIClaimLostToAnotherSwitch_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("answer");
        QTest::newRow("plain") << "s01"
                               << "xxx";
        QTest::newRow("pattern takes the next free row") << "s**"
                                                         << "s02";
    }
    void loadWhoAmIClaimLostToAnotherSwitch()
    {
        QFETCH(QString, own);
        QFETCH(QString, answer);
        Rig rig(engine);
        // Gives the pattern form a second free row to move on to once s01 is lost.
        rig.exec(
            QStringLiteral("INSERT INTO ZAXClient (Device, Enable, State, Available) VALUES ('s02', '1', '0', '0')"));
        bool raced = false;
        rig.sys.setStatementObserver([&](const QString &statement, const SqlParams &) {
            // Takes s01 after it was read as free and before the claim is written. The claim is
            // refused only if its UPDATE tests State itself instead of trusting the earlier read.
            // The plain form then has nothing else to try, while the pattern form goes on to s02.
            if (statement.startsWith(QLatin1String("UPDATE ZAXClient SET State")) && !raced) {
                raced = true;
                rig.exec(QStringLiteral("UPDATE ZAXClient SET State = '1' WHERE Device = 's01'"));
            }
        });
        rig.sys.CloseSystemDatabase();
        QCOMPARE(rig.values.LoadWhoAmI(own), answer);
        // The observer recognises the claim by how its text begins. Without this check, a
        // rewording of that statement would leave the race unplayed.
        QVERIFY(raced);
    }

    // The claim's own UPDATE fails (the server refuses it; no other switch is involved):
    // refused and reported, and no other row is tried.
    void loadWhoAmIClaimFails_data()
    {
        QTest::addColumn<QString>("own");
        QTest::newRow("plain") << "s01";
        QTest::newRow("pattern") << "s**";
    }
    void loadWhoAmIClaimFails()
    {
        QFETCH(QString, own);
        Rig rig(engine);
        rig.exec(
            QStringLiteral("INSERT INTO ZAXClient (Device, Enable, State, Available) VALUES ('s02', '1', '0', '0')"));
        int claims = 0;
        rig.sys.setStatementObserver([&](const QString &statement, const SqlParams &) {
            // Only the first claim throws. A second one would go through and set a State, so the
            // count of 1 and both rows still at 0 show that the pattern form did not move on to
            // s02, as it does when a claim is merely lost to another switch.
            if (statement.startsWith(QLatin1String("UPDATE ZAXClient SET State")) && claims++ == 0)
                throw ZaxError(QStringLiteral("permission denied for table zaxclient"));
        });
        QCOMPARE(rig.values.LoadWhoAmI(own), QStringLiteral("xxx"));
        QCOMPARE(claims, 1);
        QCOMPARE(rig.state(QStringLiteral("s01")), QStringLiteral("0"));
        QCOMPARE(rig.state(QStringLiteral("s02")), QStringLiteral("0"));
        const QStringList log = rig.logTexts();
        // LoadWhoAmI reports this failure under the LTV prefix, which LoadTCPVariables uses too,
        // so look for the whole text. The operator's log must not blame another running client for
        // an error of the server.
        QCOMPARE(log.filter(QStringLiteral(" LTV: Unable to access connection to determine WhoAmI.")).size(), 1);
        QVERIFY(log.filter(QStringLiteral("already running")).isEmpty());
    }

    // An empty id and "xxx" are turned down before the operator is asked: the scripted Yes is
    // there to be used, yet nothing is shown. With the database down, both the plain and the
    // pattern form answer "xxx".
    void loadWhoAmIRefusals()
    {
        Rig rig(engine, {Answer::Yes});
        QCOMPARE(rig.values.LoadWhoAmI(QString()), QStringLiteral("xxx"));
        QCOMPARE(rig.values.LoadWhoAmI(QStringLiteral("xxx")), QStringLiteral("xxx"));
        QVERIFY(rig.prompt.shown().isEmpty());
        rig.breakConnection();
        QCOMPARE(rig.values.LoadWhoAmI(QStringLiteral("s01")), QStringLiteral("xxx"));
        QCOMPARE(rig.values.LoadWhoAmI(QStringLiteral("s**")), QStringLiteral("xxx"));
    }

    // Flags held as small whole numbers instead of one-character texts work alike.
    void flagsStoredAsNumbers()
    {
        Rig rig(engine);
        rig.db.sql().executeRaw(QStringLiteral("DROP TABLE ZAXClient"));
        // The table is made again with SMALLINT flags. The one argument replaces all three %1
        // marks, as QString::arg fills every place with the lowest number, so the date columns
        // share the type that suits the engine.
        rig.db.sql().executeRaw(
            QStringLiteral(
                "CREATE TABLE ZAXClient (Device VARCHAR(3) NOT NULL PRIMARY KEY, Enable SMALLINT, State SMALLINT, "
                "Available SMALLINT, Watchdog %1, WPeriod INTEGER, Activity %1, APeriod INTEGER, LastBackUp %1, "
                "BackUpPeriod SMALLINT, CurrentNet VARCHAR(50), PortClass VARCHAR(50), PortType VARCHAR(50), "
                "Destination VARCHAR(50))")
                .arg(engine == TestEngine::Sqlite ? QStringLiteral("DATETIME") : QStringLiteral("TIMESTAMP(3)")));
        rig.exec(QStringLiteral("INSERT INTO ZAXClient (Device, Enable, State, Available) VALUES ('s01', 1, 0, 0)"));
        rig.exec(QStringLiteral("INSERT INTO ZAXClient (Device, Enable, State, Available) VALUES ('s02', 1, 0, 0)"));
        QCOMPARE(rig.values.LoadWhoAmI(QStringLiteral("s01")), QStringLiteral("s01"));
        // Compared as a number, so the check does not depend on how an engine writes a small
        // integer as text.
        QCOMPARE(rig.state(QStringLiteral("s01")).toInt(), 1);
        // s01 was claimed just above, so the pattern must see its numeric State of 1 as taken and
        // pass on to s02.
        QCOMPARE(rig.values.LoadWhoAmI(QStringLiteral("s**")), QStringLiteral("s02"));
        rig.sys.setOwnDeviceId(QStringLiteral("s01"));
        rig.values.SetUserIdInactive();
        QCOMPARE(rig.state(QStringLiteral("s01")).toInt(), 0);
        QVERIFY(rig.values.UpdateWatchdog(QStringLiteral("s01")));
    }

    void setUserIdInactive()
    {
        Rig rig(engine);
        rig.exec(QStringLiteral("UPDATE ZAXClient SET State = '1', Available = '1' WHERE Device = 's01'"));
        // The blanks are deliberate: the id has to be trimmed before it is matched with Device, or
        // no row would be changed. State and Available are both cleared.
        rig.sys.setOwnDeviceId(QStringLiteral(" s01 "));
        rig.values.SetUserIdInactive();
        QCOMPARE(rig.state(QStringLiteral("s01")), QStringLiteral("0"));
        QCOMPARE(rig.one(QStringLiteral("SELECT Available AS v FROM ZAXClient WHERE Device = 's01'")),
                 QStringLiteral("0"));
    }

    void watchdogAndBackupStamps()
    {
        Rig rig(engine);
        // True means that a row was really stamped: an UPDATE that matches no row, as for z99,
        // counts as a failure although the statement itself ran without error.
        QVERIFY(!rig.values.UpdateWatchdog(QStringLiteral("z99")));
        QVERIFY(!rig.values.UpdateWatchdog(QStringLiteral("xxx")));
        QVERIFY(rig.values.UpdateWatchdog(QStringLiteral("p01")));
        rig.values.UpdateLastBackUp(QStringLiteral("p01"));
        const RowSet rs =
            rig.db.sql().query(QStringLiteral("SELECT Watchdog, LastBackUp FROM ZAXClient WHERE Device = 'p01'"));
        const QDateTime now = QDateTime::currentDateTime();
        // Two minutes of tolerance against the machine's current time, unlike the claim's stamp,
        // which is compared exactly with the rig's clock.
        QVERIFY(qAbs(rs.dateTime(QStringLiteral("Watchdog")).secsTo(now)) < 120);
        QVERIFY(qAbs(rs.dateTime(QStringLiteral("LastBackUp")).secsTo(now)) < 120);
        rig.breakConnection();
        QVERIFY(!rig.values.UpdateWatchdog(QStringLiteral("p01")));
        QVERIFY(rig.logTexts().contains(QStringLiteral(" UW: Unable to set watchdog")));
    }

    void loadLastBackUp_data()
    {
        QTest::addColumn<QString>("arrange");
        QTest::addColumn<QString>("device");
        QTest::addColumn<double>("lastBackUp");
        QTest::addColumn<int>("backUpPeriod");
        QTest::addColumn<int>("wPeriod");
        QTest::addColumn<GatewayStatus>("status");
        // OLE dates count days from 30 December 1899, with the time of day as the fraction, so
        // midnight on this day is the whole number 46023.
        const double jan1 = oledate::fromDateTime(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        QTest::newRow("read") << ""
                              << "s01" << jan1 << 24 << 60 << GatewayStatus::Found;
        // A NULL date reads as 0.0 and is no failure: the status stays Found and both periods are
        // still loaded. A NULL period likewise reads as 0.
        QTest::newRow("NULL LastBackUp keeps the periods") << "UPDATE ZAXClient SET LastBackUp = NULL"
                                                           << "s01" << 0.0 << 24 << 60 << GatewayStatus::Found;
        QTest::newRow("NULL period") << "UPDATE ZAXClient SET BackUpPeriod = NULL"
                                     << "s01" << jan1 << 0 << 60 << GatewayStatus::Found;
        // 70000 does not fit in 16 bits, where it would wrap round to 4464. The period must come
        // out as 0 with the status Failed, while the date and the other period keep what was read.
        QTest::newRow("period too large") << "UPDATE ZAXClient SET WPeriod = 70000"
                                          << "s01" << jan1 << 24 << 0 << GatewayStatus::Failed;
        QTest::newRow("no row") << ""
                                << "z99" << 0.0 << 0 << 0 << GatewayStatus::NotFound;
        // Gives the same result as the unknown z99, but without asking the database, which the
        // check on DatabaseHits confirms.
        QTest::newRow("no device") << ""
                                   << "xxx" << 0.0 << 0 << 0 << GatewayStatus::NotFound;
    }
    void loadLastBackUp()
    {
        QFETCH(QString, arrange);
        QFETCH(QString, device);
        QFETCH(double, lastBackUp);
        QFETCH(int, backUpPeriod);
        QFETCH(int, wPeriod);
        QFETCH(GatewayStatus, status);
        Rig rig(engine);
        if (!arrange.isEmpty())
            rig.exec(arrange);
        const BackupRec rec = rig.values.LoadLastBackUp(device);
        QCOMPARE(rec.LastBackUp, lastBackUp);
        QCOMPARE(int(rec.BackUpPeriod), backUpPeriod);
        QCOMPARE(int(rec.WPeriod), wPeriod);
        QCOMPARE(rec.status, status);
        if (device == QLatin1String("xxx"))
            QCOMPARE(rig.sys.DatabaseHits(), 0); // no statement at all
    }

    // Callers can tell an unreachable database from a missing row by the status alone, since
    // LastBackUp is 0.0 in both cases.
    void loadLastBackUpWithTheDatabaseDown()
    {
        Rig rig(engine);
        rig.breakConnection();
        const BackupRec rec = rig.values.LoadLastBackUp(QStringLiteral("s01"));
        QCOMPARE(rec.status, GatewayStatus::NotReady);
        QCOMPARE(rec.LastBackUp, 0.0);
        QVERIFY(rig.logTexts().contains(QStringLiteral("LLBU: Unable to load last backup date.")));
    }

    void loadTcpVariables()
    {
        Rig rig(engine);
        rig.sys.setOwnDeviceId(QStringLiteral("s01"));
        // Each column gets a different number, so two columns read into each other's fields would
        // show up.
        rig.exec(QStringLiteral("UPDATE ZAXTCPClient SET HubAttempts = 3, HubWait = 4, HubMaxBuffer = 5, "
                                "RemoteBuffer = 6, CCWatchdog = 120"));
        HubLinkValues hub;
        QCOMPARE(rig.values.LoadTCPVariables(hub), GatewayStatus::Found);
        QCOMPARE(hub.HubAttempts, 3);
        QCOMPARE(hub.HubWait, 4);
        QCOMPARE(hub.HubMaxBuffer, 5);
        QCOMPARE(hub.RemoteBuffer, 6);
        // The column holds seconds and the field a fraction of a day, as OLE dates do: 120 seconds
        // is about 0.00139.
        QCOMPARE(hub.CCWatchdog, 120 * oledate::kOneSecond);
        QVERIFY(rig.logTexts().contains(QStringLiteral(" LTV: Found User id TCP Vars s01")));

        HubLinkValues kept;
        // 77 is neither the stored 3 nor the default 10, so finding it afterwards proves that a
        // missing row leaves the values alone. GetSystemSettings differs here: it puts its
        // defaults in when rows are missing.
        kept.HubAttempts = 77;
        rig.sys.setOwnDeviceId(QStringLiteral("p01"));
        QCOMPARE(rig.values.LoadTCPVariables(kept), GatewayStatus::NotFound);
        QCOMPARE(kept.HubAttempts, 77);
        QVERIFY(rig.logTexts().contains(QStringLiteral(" LTV: Unable to find TCP Module Title.p01")));

        rig.breakConnection();
        HubLinkValues down;
        // The expected values are the defaults: 10, 10, 100, 250 and a watchdog of 300 seconds.
        QCOMPARE(rig.values.LoadTCPVariables(down), GatewayStatus::NotReady);
        QCOMPARE(down.HubAttempts, 10);
        QCOMPARE(down.HubWait, 10);
        QCOMPARE(down.HubMaxBuffer, 100);
        QCOMPARE(down.RemoteBuffer, 250);
        QCOMPARE(down.CCWatchdog, 300 * oledate::kOneSecond);
    }

    // Every statement these routines run lists its columns, binds its values and has a
    // well-formed SQL Server form (which cannot run here).
    void statementsAreWellFormedOnEveryEngine()
    {
        Rig rig(engine, {Answer::Yes});
        QStringList statements;
        QList<int> paramCounts;
        // Keeps each statement with its number of parameters under the same index, for the loop
        // below to compare.
        rig.sys.setStatementObserver([&](const QString &s, const SqlParams &p) {
            statements.append(s);
            paramCounts.append(int(p.size()));
        });
        rig.sys.CloseSystemDatabase();
        rig.sys.setOwnDeviceId(QStringLiteral("s01"));
        HubLinkValues hub;
        rig.values.GetSystemMessID();
        rig.values.GetDefaultMessageId();
        rig.values.GetSystemSettings(hub);
        rig.values.IdentifyThisModule(QStringLiteral("SWITCH"));
        rig.values.LoadWhoAmI(QStringLiteral("s01"));
        // Called twice on purpose: the first call claims a free row, the second finds it taken,
        // asks, and uses the scripted Yes, so the take-over statements are recorded too. The
        // pattern call after it adds those of the search.
        rig.values.LoadWhoAmI(QStringLiteral("s01"));
        rig.values.LoadWhoAmI(QStringLiteral("p**"));
        rig.values.UpdateWatchdog(QStringLiteral("s01"));
        rig.values.UpdateLastBackUp(QStringLiteral("s01"));
        rig.values.LoadLastBackUp(QStringLiteral("s01"));
        rig.values.LoadTCPVariables(hub);
        rig.values.SetUserIdInactive();
        // Without a minimum, an observer that recorded nothing would let the loop below pass with
        // no statement checked.
        QVERIFY(statements.size() >= 12);
        // Finds a quote or a number standing alone. Digits that are part of a name do not match,
        // because there is no word boundary between a letter and a digit.
        static const QRegularExpression literal(QStringLiteral("'|\\b\\d+\\b"));
        for (int i = 0; i < statements.size(); ++i) {
            const QString &s = statements[i];
            // An asterisk anywhere is refused, so COUNT(*) would fail here just as SELECT * does.
            QVERIFY2(!s.contains(QLatin1String("*")), qPrintable(s));
            QVERIFY2(!literal.match(s).hasMatch(), qPrintable(s)); // no value in the text
            QCOMPARE(int(s.count(QLatin1Char('?'))), paramCounts[i]);
            // Only the translated text is examined. The pairs are checked by count, not by
            // nesting.
            const QString ms = SqlDialect::sqlserver().statement(s);
            QVERIFY2(!ms.contains(QLatin1Char('"')) && !ms.contains(QLatin1Char('{')), qPrintable(ms));
            QCOMPARE(ms.count(QLatin1Char('(')), ms.count(QLatin1Char(')')));
            QCOMPARE(ms.count(QLatin1Char('[')), ms.count(QLatin1Char(']')));
        }
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the output of moc is included after it, where
// the full class definition it needs is already known.
ZAX_DB_TEST_MAIN(TestSystemValues)
#include "tst_systemvalues.moc"
