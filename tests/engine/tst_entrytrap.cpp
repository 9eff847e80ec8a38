/*
 * Checks that trapEntryError runs a step, turns an exception thrown by it into one log line and a
 * false return, and returns true without logging when the step completes. The entry index serves
 * to find the message id that stands before the bar in that line.
 */
#include "engine/EntryTrap.h"
#include "platform/ZaxError.h"
#include "tests/support/EngineFixture.h"

#include <QTest>

#include <stdexcept>

using namespace zax;

class TestEntryTrap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void failureIsLoggedWithTheEntryAndNotPassedOn_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("projectError");
        QTest::addColumn<QString>("expected");
        QTest::newRow("project error") << 2 << true << "77|STEP: Windows reports Overflow";
        QTest::newRow("other exception") << 2 << false << "77|STEP: Windows reports bad thing";
        QTest::newRow("no entry") << -1 << true << "|STEP: Windows reports Overflow";
        // Like -1, an index outside the table leaves the id empty, so the line starts with the bar
        // and the failure is still logged.
        QTest::newRow("outside the table") << InputQueue::kEntries << true << "|STEP: Windows reports Overflow";
    }
    void failureIsLoggedWithTheEntryAndNotPassedOn()
    {
        QFETCH(int, index);
        QFETCH(bool, projectError);
        QFETCH(QString, expected);
        EngineFixture f;
        f.createQueue(3);
        // The id 77 in the expected lines can come only from this entry.
        f.entry(2).QUe.MessId = 77;
        const bool ran = trapEntryError(f.engine, index, QStringLiteral("STEP: Windows reports "), [&] {
            if (projectError)
                throw ZaxError::overflow();
            throw std::runtime_error("bad thing");
        });
        QVERIFY(!ran);
        QCOMPARE(f.log(), QStringList{expected});
    }

    void stepThatRunsThroughLogsNothing()
    {
        EngineFixture f;
        f.createQueue(3);
        int calls = 0;
        QVERIFY(trapEntryError(f.engine, 1, QStringLiteral("STEP: "), [&] { ++calls; }));
        QCOMPARE(calls, 1);
        QVERIFY(f.log().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestEntryTrap)
#include "tst_entrytrap.moc"
