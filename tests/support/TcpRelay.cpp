/*
 * Carries bytes between TCP clients and a Unix socket, one pair of descriptors per connection, all
 * in loop() on the worker thread. Callers never touch a pair: they leave a request under mutex_
 * and write a byte to the pipe that ends the loop's poll(). A turn of the loop takes the request,
 * polls, accepts, moves bytes through the two buffers of a pair, flushes, and then drops the ended
 * pairs. A freeze marks the open pairs and cuts them when its time is up; connections accepted
 * meanwhile wait without a server side.
 */
#include "tests/support/TcpRelay.h"

#include "platform/ZaxError.h"

#include <QByteArray>
#include <QDir>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace zax::testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// What one side may have waiting before the relay stops reading the other.
constexpr qsizetype kBufferCap = 1 << 20;

void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A connection to the Unix socket at `path`, non-blocking; -1 when it cannot be made.
int connectUnix(const QString &path)
{
    const QByteArray name = path.toLocal8Bit();
    sockaddr_un address{};
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Made while the socket still blocks, so that the result is final here; only then is it
    // switched to non-blocking for the loop.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        closeDescriptor(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Reads what `from` has into `into`; false at its end or on an error.
bool readInto(int from, QByteArray &into)
{
    char buffer[65536];
    // The cap is tested before each read, so the buffer can pass it by up to one read less a byte:
    // 1048575 + 65536 = 1114111. On false, what was read before the end is still in `into`, and
    // flush() passes it on.
    while (into.size() < kBufferCap) {
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        if (n > 0)
            into.append(buffer, qsizetype(n));
        else if (n == 0)
            return false;
        else
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
    return true;
}

// Writes what `to` takes of `from`; false on an error.
bool writeFrom(QByteArray &from, int to)
{
    while (!from.isEmpty()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return; a SIGPIPE would by
        // default end the whole test process.
        const ssize_t n = ::send(to, from.constData(), size_t(from.size()), MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        from.remove(0, qsizetype(n));
    }
    return true;
}

} // namespace

// Owns both descriptors, hence no copies. Bytes read from one side wait in the buffer for the
// other; `ended` only marks the pair, which the loop erases after a last flush.
struct TcpRelay::Pair {
    int client = -1;
    int server = -1;     // -1 while the pair waits for a freeze to end
    bool frozen = false; // the server hears nothing more from this client
    bool deaf = false;   // this client hears nothing more from the server
    bool clientGone = false;
    bool ended = false;
    QByteArray toServer;
    QByteArray toClient;

    Pair() = default;
    Pair(const Pair &) = delete;
    Pair &operator=(const Pair &) = delete;
    ~Pair()
    {
        closeDescriptor(client);
        closeDescriptor(server);
    }
    // Hands on what can still go before the pair is closed.
    void flush()
    {
        if (server >= 0 && !frozen)
            writeFrom(toServer, server);
        if (!clientGone && !deaf)
            writeFrom(toClient, client);
    }
};

TcpRelay::TcpRelay(QString target) : target_(std::move(target))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throw ZaxError(QStringLiteral("relay: no socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // An address of its own, so that relays of tests running side by side do not meet.
    for (int attempt = 0; attempt < 64 && host_.isEmpty(); ++attempt) {
        // After the leading 127 the parts run 1 to 254, 0 to 255 and 1 to 254, since bounded()
        // excludes its upper end. An address already taken fails in bind() and another is drawn,
        // 64 times at most.
        const quint32 address = (127u << 24) | (QRandomGenerator::global()->bounded(1u, 255u) << 16) |
                                (QRandomGenerator::global()->bounded(0u, 256u) << 8) |
                                QRandomGenerator::global()->bounded(1u, 255u);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(kPort);
        in.sin_addr.s_addr = htonl(address);
        if (::bind(listener_, reinterpret_cast<const sockaddr *>(&in), sizeof in) == 0)
            host_ = QStringLiteral("%1.%2.%3.%4")
                        .arg(address >> 24)
                        .arg((address >> 16) & 0xff)
                        .arg((address >> 8) & 0xff)
                        .arg(address & 0xff);
    }
    int wake[2];
    // pipe2() comes last, so a failure at any step leaves only the listener to close, by hand
    // because no destructor runs for a constructor that throws. The reason is read first, as
    // close() may change errno.
    if (host_.isEmpty() || ::listen(listener_, 64) != 0 || ::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        closeDescriptor(listener_);
        throw ZaxError(
            QStringLiteral("relay: cannot listen on port %1 of a loopback address: %2").arg(kPort).arg(reason));
    }
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    worker_ = std::thread([this] { loop(); });
}

TcpRelay::~TcpRelay()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        wake();
    }
    // The join comes before the closes because the loop polls these descriptors until it returns;
    // its pairs close their own on the way out.
    worker_.join();
    closeDescriptor(listener_);
    closeDescriptor(wakeRead_);
    closeDescriptor(wakeWrite_);
}

void TcpRelay::wake()
{
    // The pipe does not block: when it is full the write fails, and the bytes already in it wake
    // the loop just the same.
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);
}

void TcpRelay::freezeFor(std::chrono::milliseconds length, Held held)
{
    std::unique_lock lock(mutex_);
    // Zero means that no request is pending, so a shorter length is raised to 1 ms; otherwise the
    // wait below would end before the loop had marked a pair.
    freezeRequest_ = std::max(length, std::chrono::milliseconds(1));
    heldRequest_ = held;
    wake();
    applied_.wait(lock, [this] { return freezeRequest_.count() == 0; });
}

bool TcpRelay::frozen() const
{
    const std::lock_guard lock(mutex_);
    return frozen_;
}

int TcpRelay::accepted() const
{
    const std::lock_guard lock(mutex_);
    return accepted_;
}

QList<int> TcpRelay::clientSockets() const
{
    QList<int> sockets;
    // QDir::System is needed to list the links of sockets, whose targets are no files of the file
    // system.
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System);
    for (const QString &entry : entries) {
        bool ok = false;
        const int fd = entry.toInt(&ok);
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (!ok || ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0 || peer.sin_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        // Only the connecting end has the relay's address as its peer; the accepted end has the
        // client's.
        if (ntohs(peer.sin_port) == kPort && QLatin1String(text) == host_)
            sockets.append(fd);
    }
    return sockets;
}

void TcpRelay::loop()
{
    std::vector<std::unique_ptr<Pair>> pairs;
    std::optional<Clock::time_point> thawAt;
    for (;;) {
        bool frozenNow = false;
        {
            const std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            if (freezeRequest_.count() > 0) {
                for (const auto &p : pairs) {
                    // A pair still waiting for its server is left unmarked, so that the thaw
                    // forwards it and does not cut it.
                    if (p->server >= 0)
                        (heldRequest_ == Held::Requests ? p->frozen : p->deaf) = true;
                }
                thawAt = Clock::now() + freezeRequest_;
                freezeRequest_ = std::chrono::milliseconds(0);
                frozen_ = true;
                applied_.notify_all();
            } else if (thawAt && Clock::now() >= *thawAt) {
                std::erase_if(pairs, [](const auto &p) { return p->frozen || p->deaf; });
                for (const auto &p : pairs)
                    if (p->server < 0 && (p->server = connectUnix(target_)) < 0)
                        p->ended = true;
                thawAt.reset();
                frozen_ = false;
            }
            frozenNow = frozen_;
        }

        std::vector<pollfd> polled{{wakeRead_, POLLIN, 0}, {listener_, POLLIN, 0}};
        // Entry i here goes with polled[i + 2], so both lists must grow together. The pointers
        // survive the accepts below, which may move the unique_ptrs but not the pairs.
        std::vector<std::pair<Pair *, bool>> sides; // the pair of each further entry; true: its client
        for (const auto &p : pairs) {
            if (p->server < 0 || p->ended)
                continue;
            short client = 0;
            if (!p->frozen && p->toServer.size() < kBufferCap)
                client |= POLLIN;
            if (!p->clientGone && !p->deaf && !p->toClient.isEmpty())
                client |= POLLOUT;
            // poll() reports a hang-up even when no event is asked for, so a frozen client with
            // nothing to write is left out; otherwise its hang-up would wake the loop over and
            // over.
            if (client != 0) {
                polled.push_back({p->client, client, 0});
                sides.emplace_back(p.get(), true);
            }
            short server = 0;
            if (p->toClient.size() < kBufferCap)
                server |= POLLIN;
            if (!p->frozen && !p->toServer.isEmpty())
                server |= POLLOUT;
            polled.push_back({p->server, server, 0});
            sides.emplace_back(p.get(), false);
        }
        int timeoutMs = -1;
        // The cast drops the fraction, so 1 is added: with 4.7 ms left the wait is 5, not 4. The
        // minimum of 1 keeps a passed deadline from giving a negative timeout, which would wait
        // for ever.
        if (thawAt)
            timeoutMs = int(std::max<qint64>(
                1, std::chrono::duration_cast<std::chrono::milliseconds>(*thawAt - Clock::now()).count() + 1));
        if (::poll(polled.data(), nfds_t(polled.size()), timeoutMs) < 0 && errno != EINTR)
            return;

        if (polled[0].revents != 0) {
            char drain[64];
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
        }
        if (polled[1].revents & POLLIN) {
            for (int fd; (fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                auto p = std::make_unique<Pair>();
                p->client = fd;
                // During a freeze the server side stays -1 and the client's bytes wait in the
                // kernel. A failed connection destroys the pair here, which closes the client
                // uncounted.
                if (!frozenNow && (p->server = connectUnix(target_)) < 0)
                    continue;
                pairs.push_back(std::move(p));
                const std::lock_guard lock(mutex_);
                ++accepted_;
            }
        }
        for (std::size_t i = 0; i < sides.size(); ++i) {
            Pair &p = *sides[i].first;
            const short events = polled[i + 2].revents;
            // The server's entry follows its client's: once the client's side has ended the pair,
            // it must be skipped, or its result would overwrite `ended`.
            if (events == 0 || p.ended)
                continue;
            bool ok = true;
            if (sides[i].second) {
                if (!p.frozen && (events & (POLLIN | POLLHUP | POLLERR)))
                    ok = readInto(p.client, p.toServer);
                if (ok && (events & POLLOUT))
                    ok = writeFrom(p.toClient, p.client);
                if (!ok && p.frozen) {
                    // The client has hung up while frozen: what the server still says is lost.
                    p.clientGone = true;
                    p.toClient.clear();
                    ok = true;
                }
            } else {
                if (events & (POLLIN | POLLHUP | POLLERR))
                    ok = readInto(p.server, p.toClient);
                if (ok && (events & POLLOUT))
                    ok = writeFrom(p.toServer, p.server);
            }
            p.ended = !ok;
        }
        // Flushing before the erase passes on bytes that arrived in the same turn as the end. It
        // also sends fresh bytes at once, so that POLLOUT is needed only for what a socket did not
        // take.
        for (const auto &p : pairs)
            p->flush();
        std::erase_if(pairs, [](const auto &p) { return p->ended; });
    }
}

} // namespace zax::testsupport
