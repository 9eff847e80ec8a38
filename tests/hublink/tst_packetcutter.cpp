/*
 * Feeds bytes to a PacketCutter in pieces of many sizes and checks the packets that come out.
 * append() takes whatever a read delivered, next() hands out one finished packet at a time, and
 * pending() shows what has not been taken. A packet ends with the byte 0x01, which stays part of
 * it. The later tests cover the size limit, which bounds the unfinished tail and leaves complete
 * packets whole.
 */
#include "hublink/PacketCutter.h"

#include <QTest>

using namespace zax;

class TestPacketCutter : public QObject {
    Q_OBJECT

private:
    // Takes packets until next() has none left. An unfinished tail stays in the cutter for the
    // next append().
    static QList<QByteArray> drain(PacketCutter &c)
    {
        QList<QByteArray> out;
        while (auto p = c.next())
            out.append(*p);
        return out;
    }

private Q_SLOTS:
    void cutsAtEachTerminator_data()
    {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QList<QByteArray>>("packets");
        QTest::addColumn<QByteArray>("rest");
        const QByteArray a("0001a\x01", 6);
        const QByteArray b("0002bb\x01", 7);
        QList<QByteArray> bytes;
        for (char ch : a + b)
            bytes.append(QByteArray(1, ch));
        QTest::newRow("byte by byte") << bytes << QList<QByteArray>{a, b} << QByteArray();
        QTest::newRow("two and a piece") << QList<QByteArray>{a + b + "00"} << QList<QByteArray>{a, b}
                                         << QByteArray("00");
        // The reads are "000", then "1a", the terminator and "0", then the rest of b, so the
        // middle read ends one packet and starts the next.
        QTest::newRow("split across reads")
            << QList<QByteArray>{a.left(3), a.mid(3) + b.left(1), b.mid(1)} << QList<QByteArray>{a, b} << QByteArray();
        // A terminator with nothing before it still counts as a packet of one byte.
        QTest::newRow("empty packets") << QList<QByteArray>{QByteArray("\x01\x01", 2)}
                                       << QList<QByteArray>{QByteArray("\x01"), QByteArray("\x01")} << QByteArray();
        QTest::newRow("nothing complete")
            << QList<QByteArray>{"abc", "def"} << QList<QByteArray>{} << QByteArray("abcdef");
    }
    void cutsAtEachTerminator()
    {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QList<QByteArray>, packets);
        QFETCH(QByteArray, rest);
        PacketCutter c;
        QList<QByteArray> got;
        for (const QByteArray &r : reads) {
            // Draining after each read means the next read meets just the unfinished tail.
            c.append(r);
            got += drain(c);
        }
        QCOMPARE(got, packets);
        QCOMPARE(c.pending(), rest);
    }

    // Packets taken one at a time while more arrives in between keep their order.
    void interleavedAppendsKeepOrder()
    {
        PacketCutter c;
        // Once p1 is taken, p2 is complete but waiting and "p" is unfinished; the next append
        // turns that "p" into p3.
        c.append(QByteArray("p1\x01p2\x01p", 7));
        QCOMPARE(*c.next(), QByteArray("p1\x01"));
        c.append(QByteArray("3\x01", 2));
        QCOMPARE(drain(c), (QList<QByteArray>{QByteArray("p2\x01"), QByteArray("p3\x01")}));
        QCOMPARE(c.pendingSize(), 0);
    }

    void keepsOnlyTheNewestBytesBeyondTheLimit()
    {
        PacketCutter c;
        QByteArray big(PacketCutter::kDefaultLimit, 'x');
        c.append(big);
        QCOMPARE(c.pendingSize(), PacketCutter::kDefaultLimit);
        QVERIFY(!c.next());
        // The buffer is exactly full, so one more byte pushes out the oldest x.
        c.append("y");
        QCOMPARE(c.pendingSize(), PacketCutter::kDefaultLimit);
        QVERIFY(c.pending().startsWith('x') && c.pending().endsWith('y'));
        // Only the packet still waiting for its terminator is cut down; one that is complete
        // but not yet taken stays whole.
        PacketCutter small(4);
        small.append(QByteArray("a\x01"));
        small.append(QByteArray("bcdef"));
        // The literal is split because "\x01cdef" would be read as one long hex escape. The result
        // is 6 bytes against a limit of 4: the waiting packet's 2 plus the tail "bcdef" cut to its
        // newest 4.
        QCOMPARE(small.pending(), QByteArray("a\x01"
                                             "cdef"));
        QCOMPARE(drain(small), QList<QByteArray>{QByteArray("a\x01")});
        QCOMPARE(small.pending(), QByteArray("cdef"));
    }

    // What came in while the switch was busy arrives as one read, larger than the limit:
    // every complete packet in it is cut, and only the unfinished tail is bounded.
    void aReadLargerThanTheLimitKeepsItsCompletePackets()
    {
        PacketCutter c(100);
        QList<QByteArray> sent;
        QByteArray read;
        for (int k = 0; k < 50; ++k) {
            sent << QByteArray::number(k).rightJustified(6, '0') + '\x01';
            read += sent.last();
        }
        // 50 packets of 7 bytes make 350, and the tail adds 150: 500 bytes in one read against a
        // limit of 100. The packets survive and the tail loses its oldest 50 bytes.
        read += QByteArray(150, 'z');
        c.append(read);
        QCOMPARE(drain(c), sent);
        QCOMPARE(c.pending(), QByteArray(100, 'z'));
    }
};

QTEST_GUILESS_MAIN(TestPacketCutter)
#include "tst_packetcutter.moc"
