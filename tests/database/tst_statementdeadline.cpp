#include "database/StatementDeadline.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

using namespace zax;

namespace {

constexpr std::chrono::milliseconds kLimit(100);

// Two connected stream sockets, closed when the object goes.
struct SocketPair {
    SocketPair()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd) != 0)
            fd[0] = fd[1] = -1;
    }
    ~SocketPair()
    {
        for (const int d : fd)
            if (d >= 0)
                ::close(d);
    }
    SocketPair(const SocketPair &) = delete;
    SocketPair &operator=(const SocketPair &) = delete;
    // A byte goes from the first to the second and back: the socket has not been shut down.
    bool carries() const
    {
        char b = 'x';
        return ::send(fd[0], &b, 1, MSG_NOSIGNAL) == 1 && ::recv(fd[1], &b, 1, MSG_DONTWAIT) == 1 &&
               ::send(fd[1], &b, 1, MSG_NOSIGNAL) == 1 && ::recv(fd[0], &b, 1, MSG_DONTWAIT) == 1;
    }
    int fd[2];
};

} // namespace

class TestStatementDeadline : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An exchange that outlives its limit has its socket shut down, so the blocked read ends
    // soon after the limit; exchanges that end in time leave the socket alone however long
    // they take together.
    void cutsOnlyAnExchangeOverItsLimit_data()
    {
        QTest::addColumn<int>("exchanges");   // one after the other
        QTest::addColumn<int>("eachMs");      // how long each lasts
        QTest::addColumn<int>("idleAfterMs"); // then no exchange for this long
        QTest::addColumn<bool>("cut");
        QTest::newRow("one over its limit") << 1 << 250 << 0 << true;
        QTest::newRow("one in time, then idle past the limit") << 1 << 20 << 250 << false;
        QTest::newRow("back to back over three limits") << 10 << 30 << 0 << false;
    }
    void cutsOnlyAnExchangeOverItsLimit()
    {
        QFETCH(int, exchanges);
        QFETCH(int, eachMs);
        QFETCH(int, idleAfterMs);
        QFETCH(bool, cut);
        SocketPair sockets;
        StatementDeadline deadline(kLimit);
        QVERIFY(deadline.watch(sockets.fd[0]));
        bool passed = false;
        for (int k = 0; k < exchanges; ++k) {
            StatementDeadline::Exchange exchange(deadline);
            QThread::msleep(eachMs);
            passed = exchange.end() || passed;
        }
        QThread::msleep(idleAfterMs);
        QCOMPARE(passed, cut);
        QCOMPARE(sockets.carries(), !cut);
    }

    // The blocked call returns within moments of the limit.
    void blockedReadEndsAtTheLimit()
    {
        SocketPair sockets;
        StatementDeadline deadline(kLimit);
        QVERIFY(deadline.watch(sockets.fd[0]));
        QElapsedTimer t;
        t.start();
        StatementDeadline::Exchange exchange(deadline);
        char b;
        QCOMPARE(::recv(sockets.fd[0], &b, 1, 0), ssize_t(0)); // the peer never writes
        const qint64 ms = t.elapsed();
        QVERIFY(exchange.passed());
        QVERIFY2(ms >= kLimit.count() && ms < kLimit.count() + 500, qPrintable(QString::number(ms)));
    }

    // The driver has closed its descriptor and the number now belongs to another socket:
    // the deadline cuts the socket it watched, never the newcomer.
    void aReusedDescriptorIsNotCut()
    {
        auto watched = std::make_unique<SocketPair>();
        const int number = watched->fd[0];
        StatementDeadline deadline(kLimit);
        QVERIFY(deadline.watch(number));
        ::close(watched->fd[0]);
        watched->fd[0] = -1;
        SocketPair newcomer;
        if (newcomer.fd[0] != number && newcomer.fd[1] != number)
            QSKIP("the descriptor number was not reused");
        {
            StatementDeadline::Exchange exchange(deadline);
            QThread::msleep(kLimit.count() * 2);
            QVERIFY(exchange.end());
        }
        QVERIFY(newcomer.carries());
        // The socket watched was cut all the same: its peer reads its end.
        char b;
        QCOMPARE(::recv(watched->fd[1], &b, 1, MSG_DONTWAIT), ssize_t(0));
    }
};

QTEST_GUILESS_MAIN(TestStatementDeadline)
#include "tst_statementdeadline.moc"
