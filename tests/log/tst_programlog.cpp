// What the program adds around the switch log: the start-up's lines on standard error.
#include "console/log/StartUpEcho.h"
#include "log/SystemLog.h"

#include <QTest>

using namespace zax;

class TestProgramLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The start-up's lines reach standard error as they are logged, one line each, ahead
    // of the ring (which may never be written out when the start-up fails); lines already
    // shown are held back, and nothing after the start-up is shown.
    void startUpEcho()
    {
        QStringList shown;
        StartUpEcho echo([&](const QString &line) { shown.append(line); });
        SystemLog log;
        log.setTap(&echo);
        log.AddToSystemLog(-1, QString(), QStringLiteral("Fatal Error has occured opening database.\rno such file"));
        log.AddToSystemLog(-1, QStringLiteral("42"), QStringLiteral("two\r\nlines"));
        {
            const StartUpEcho::Quiet quiet(echo);
            log.AddToSystemLog(-1, QString(), QStringLiteral("MSG: shown by the box already"));
        }
        echo.stop();
        log.AddToSystemLog(-1, QString(), QStringLiteral("Main: Switch s01 now operational"));
        QCOMPARE(shown, (QStringList{QStringLiteral("Fatal Error has occured opening database. no such file"),
                                     QStringLiteral("0000000042 two lines")}));
        QCOMPARE(log.pendingLines(), 4);
    }
};

QTEST_GUILESS_MAIN(TestProgramLog)
#include "tst_programlog.moc"
