#include "console/frmQueueLog.h"
#include "engine/QueueViewRefresh.h"
#include "platform/ZaxError.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/FakeDelivery.h"
#include "tests/support/WindowTexts.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace zax;

namespace {

// The queue log window over an engine of its own, the dump made from that engine's queue.
struct QueueLogFixture {
    EngineFixture f;
    std::function<QString()> dump = [this] { return PrintQueue(f.engine); };
    QueueLog log{f.systemLog, [this] { return dump(); }};
    frmQueueLog window{log};

    QueueLogFixture() { f.createQueue(301); }
    QPlainTextEdit *text() { return window.findChild<QPlainTextEdit *>(QStringLiteral("txbRelayLog")); }
    QPushButton *button(const char *name) { return window.findChild<QPushButton *>(QLatin1String(name)); }
    QRect geometryOf(const char *name) { return window.findChild<QWidget *>(QLatin1String(name))->geometry(); }
};

} // namespace

class TestQueueLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void controls()
    {
        QueueLogFixture x;
        QCOMPARE(x.window.windowTitle(), QStringLiteral("Contents of Queue"));
        QVERIFY(x.text() != nullptr);
        QCOMPARE(x.button("cmdPrintQueue")->text(), QStringLiteral("Print Queue"));
        QCOMPARE(x.button("cmdExit")->text(), QStringLiteral("Exit"));
    }

    void insertRelayLog_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("shown");
        QTest::newRow("short") << 120 << 120;
        QTest::newRow("exactly the limit") << 10000 << 10000;
        QTest::newRow("one over") << 10001 << 10000;
        QTest::newRow("far over") << 50000 << 10000;
    }
    void insertRelayLog()
    {
        QFETCH(int, length);
        QFETCH(int, shown);
        QueueLogFixture x;
        QString dump;
        for (int i = 0; dump.size() < length; ++i)
            dump += QString::number(i % 10);
        x.log.InsertRelayLog(dump);
        QCOMPARE(x.log.RelayLogString(), dump.left(shown));
        QCOMPARE(x.text()->toPlainText(), dump.left(shown));
    }

    // "Print Queue" dumps the queue as it is now: a long queue shows its first 10000
    // characters.
    void printQueueButton()
    {
        QueueLogFixture x;
        for (int i = 0; i <= 301; ++i)
            placeLiveEntry(x.f.engine, i, QStringLiteral("WAIT"), 1000000 + i).QUe.ComChannel =
                QStringLiteral("NEWMESS");
        const QString dump = PrintQueue(x.f.engine);
        QVERIFY(dump.size() > 10000);
        QTest::mouseClick(x.button("cmdPrintQueue"), Qt::LeftButton);
        QCOMPARE(x.log.RelayLogString(), dump.left(10000));
        QVERIFY(x.log.RelayLogString().startsWith(QStringLiteral("Print Queue 10:15:30\r\n0\t00:00:00\tp01\t1000000")));
        QCOMPARE(x.text()->toPlainText(), dump.left(10000).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }

    // The captions show whole and the dump of a full queue shows its lines whole; the
    // buttons lie inside the window and clear of the text, at its first size and larger.
    void textsShowWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("first size") << QSize();
        QTest::newRow("larger") << QSize(1000, 700);
    }
    void textsShowWhole()
    {
        QFETCH(QSize, size);
        QueueLogFixture x;
        for (int i = 0; i <= 301; ++i)
            placeLiveEntry(x.f.engine, i, QStringLiteral("PETSTX"), 2147483647 - i).QUe.ComChannel =
                QStringLiteral("NEWMESS");
        x.window.show();
        if (size.isValid())
            x.window.resize(size);
        QTest::mouseClick(x.button("cmdPrintQueue"), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(x.text()->horizontalScrollBar()->maximum(), 0);
        const QStringList cut = test::cutTexts(&x.window);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
        const QStringList misplaced = test::misplacedControls(&x.window);
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join(QStringLiteral(", "))));
    }

    // "Exit" hides the window; shown again it has the same text.
    void exitKeepsText()
    {
        QueueLogFixture x;
        placeLiveEntry(x.f.engine, 4, QStringLiteral("WAIT"), 42).QUe.ComChannel = QStringLiteral("UPDATE");
        x.window.show();
        QTest::mouseClick(x.button("cmdPrintQueue"), Qt::LeftButton);
        const QString before = x.text()->toPlainText();
        QVERIFY(before.contains(QStringLiteral("4\t00:00:00\tp01\t42\t\tUPDATE")));
        QTest::mouseClick(x.button("cmdExit"), Qt::LeftButton);
        QVERIFY(!x.window.isVisible());
        x.window.show();
        QCOMPARE(x.text()->toPlainText(), before);
    }

    // A dump that fails is logged and the text shown before stays.
    void failedDumpLogged()
    {
        QueueLogFixture x;
        x.log.InsertRelayLog(QStringLiteral("Print Queue 09:00:00"));
        x.dump = []() -> QString { throw ZaxError(QStringLiteral("Subscript out of range")); };
        QTest::mouseClick(x.button("cmdPrintQueue"), Qt::LeftButton);
        QCOMPARE(x.text()->toPlainText(), QStringLiteral("Print Queue 09:00:00"));
        QCOMPARE(x.f.log(), QStringList{"|PrintQueue: Error: Windows reports Subscript out of range"});
    }

    // Twips of the window's size: the text 50 from the top left corner, 300 narrower and 700
    // lower than the window; the buttons 50 below the text, 2000 and 3400 from its right.
    void resize()
    {
        QueueLogFixture x;
        x.window.show();
        x.window.resize(640, 440); // 9600 x 6600 twips
        QCOMPARE(x.geometryOf("txbRelayLog"), QRect(3, 3, 620, 393));
        QCOMPARE(x.geometryOf("cmdExit").topLeft(), QPoint(507, 400));
        QCOMPARE(x.geometryOf("cmdPrintQueue").topLeft(), QPoint(413, 400));
        x.window.resize(400, 300);
        QCOMPARE(x.geometryOf("txbRelayLog"), QRect(3, 3, 380, 253));
        QCOMPARE(x.geometryOf("cmdExit").topLeft(), QPoint(267, 260));

        // Minimised, the controls stay where they were.
        x.window.setWindowState(Qt::WindowMinimized);
        QVERIFY(x.window.isMinimized());
        x.window.resize(640, 440);
        QCOMPARE(x.geometryOf("txbRelayLog"), QRect(3, 3, 380, 253));
    }
};

QTEST_MAIN(TestQueueLog)
#include "tst_queuelog.moc"
