// Cost of cutting received bytes into packets, per packet, as the amount that arrives in
// one read grows. A flat column means no byte is searched twice.
#include "hublink/PacketCutter.h"

#include <QElapsedTimer>

#include <cstdio>

using namespace zax;

namespace {

QByteArray packetOf(int size)
{
    QByteArray p(size - 1, 'm');
    p.append(PacketCutter::kTerminator);
    return p;
}

// Nanoseconds per packet for `count` packets of `size` bytes arriving in reads of `read` bytes.
double nsPerPacket(int count, int size, int read)
{
    QByteArray stream;
    const QByteArray one = packetOf(size);
    for (int i = 0; i < count; ++i)
        stream += one;
    PacketCutter cutter(qsizetype(stream.size()) + 1);
    QElapsedTimer t;
    t.start();
    int cut = 0;
    for (qsizetype at = 0; at < stream.size(); at += read) {
        cutter.append(stream.mid(at, read));
        while (cutter.next())
            ++cut;
    }
    const double ns = double(t.nsecsElapsed());
    if (cut != count)
        std::fprintf(stderr, "cut %d of %d packets\n", cut, count);
    return ns / count;
}

} // namespace

int main()
{
    std::printf("%10s %8s %10s %14s\n", "packets", "size", "read", "ns/packet");
    for (int read : {4096, 1 << 30}) {
        for (int count : {1000, 10000, 100000}) {
            const int size = 200;
            std::printf("%10d %8d %10s %14.1f\n", count, size, read == (1 << 30) ? "all" : "4096",
                        nsPerPacket(count, size, read));
        }
    }
    // A long packet trickling in a few bytes at a time must not be searched from its start
    // on every read: the cost per byte stays flat as the packet grows.
    std::printf("%10s %8s %10s %14s\n", "packets", "size", "read", "ns/byte");
    for (int size : {1000, 10000, 90000})
        std::printf("%10d %8d %10s %14.1f\n", 1, size, "16", nsPerPacket(1, size, 16) / size);
    return 0;
}
