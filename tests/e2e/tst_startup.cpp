// The real switch program starting with what an operator may get wrong: a settings file
// that cannot be read, a database that cannot be opened. Each start that fails says why on
// standard error and ends with 1; Qt's own messages go into the switch log instead.
#include "tests/e2e/SwitchNetwork.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace zax;
using namespace zax::e2e;
using namespace zax::testsupport;

class TestStartUp : public EngineTestCase {
    Q_OBJECT

private slots:
    // A settings file that is named but cannot be read is refused at once, before any
    // window, database or log, with a line naming it.
    void settingsFileThatCannotBeRead_data()
    {
        QTest::addColumn<QString>("name"); // in a temporary folder; "." the folder itself
        QTest::newRow("missing") << "missing.ini";
        QTest::newRow("a folder") << ".";
    }
    void settingsFileThatCannotBeRead()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = name == QLatin1String(".") ? dir.path() : dir.filePath(name);
        QProcess zax;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZAX_CONFIG"), path);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        zax.setProcessEnvironment(env);
        zax.start(QStringLiteral(ZAX_SWITCH_BIN), {});
        QVERIFY(zax.waitForFinished(SwitchNetwork::kStartMs));
        const QString errors = QString::fromLocal8Bit(zax.readAllStandardError());
        QCOMPARE(zax.exitCode(), 1);
        QVERIFY2(errors.startsWith(QStringLiteral("The settings file ") + path + QStringLiteral(" cannot be read (")),
                 qPrintable(errors));
        QVERIFY2(!errors.contains(QStringLiteral("FATAL ERROR")), qPrintable(errors)); // nothing was started
    }

    // The database's own words reach standard error ahead of the fatal box, although no
    // log file was ever opened (the switch does not know its device yet).
    void databaseThatCannotBeOpened()
    {
        SwitchNetwork net(engine);
        net.setSetting(QStringLiteral("Database/Driver"), QStringLiteral("QSQLITE"));
        net.setSetting(QStringLiteral("Database/DataSource"), net.workDir() + QStringLiteral("/no-such-folder/zax.db"));
        QVERIFY(net.startSwitch(0, QString()));
        QCOMPARE(net.waitForSwitchExit(), 1);
        const QString output = net.switchOutput();
        const qsizetype cause = output.indexOf(QStringLiteral("Fatal Error has occured opening database. "));
        const qsizetype fatal = output.indexOf(QStringLiteral("FATAL ERROR: Load function has failed to initialise"));
        QVERIFY2(cause >= 0 && fatal > cause, qPrintable(output));
    }

    // Qt's warnings of an unattended start are lines of the switch log, not of standard
    // error, which shows the start-up's own lines.
    void qtMessagesGoToTheLog()
    {
        qunsetenv("XDG_RUNTIME_DIR"); // as under a service manager: Qt warns about it
        SwitchNetwork net(engine);
        QVERIFY(net.startHub());
        QVERIFY2(net.startSwitch(), qPrintable(net.switchOutput()));
        QVERIFY2(
            SwitchNetwork::waitUntil(
                [&] { return net.logText().contains(QStringLiteral("QT: QStandardPaths: XDG_RUNTIME_DIR not set")); },
                SwitchNetwork::kStartMs),
            qPrintable(net.logText()));
        QCOMPARE(net.terminateSwitch(), 0);
        const QString output = net.switchOutput();
        QVERIFY2(!output.contains(QStringLiteral("XDG_RUNTIME_DIR")), qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("propagateSizeHints")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral(" OSD: SQL Database Connected")), qPrintable(output));
    }
};

ZAX_DB_TEST_MAIN(TestStartUp)
#include "tst_startup.moc"
