#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zax::testsupport {

// A TCP forwarder to a Unix socket, for the tests of a database server that falls silent on
// an open connection: the switch reaches the test cluster (which listens on a Unix socket
// only) over TCP through it, as it would a server on another machine, and the test freezes it.
// It listens on the PostgreSQL port of an address of the loopback range of its own, since the
// switch's data source names a host and no port, and forwards on a thread of its own, so that
// a window thread that waits for the server does not stop it.
class TcpRelay {
public:
    static constexpr int kPort = 5432;

    // Forwards each connection to the Unix socket at `target`. Throws ZaxError when it cannot
    // listen.
    explicit TcpRelay(QString target);
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    // The address it listens on ("127.x.y.z"), the data source to give the switch.
    QString host() const { return host_; }
    // Which way a frozen connection stops carrying: the client's requests (what the server
    // still sends reaches the client), or the server's answers (the server still hears and
    // does what the client asks, and the client hears nothing of it).
    enum class Held { Requests, Answers };
    // For `length`, from the moment this returns, the connections open now carry nothing more
    // the `held` way, and new connections wait. Then the frozen connections are cut, as a
    // network cuts the connections it lost, and the waiting ones are forwarded.
    void freezeFor(std::chrono::milliseconds length, Held held = Held::Requests);
    bool frozen() const;
    // Connections accepted so far.
    int accepted() const;
    // The descriptors of this process's own sockets connected to the relay.
    QList<int> clientSockets() const;

private:
    struct Pair;
    void loop();
    void wake();

    QString target_;
    QString host_;
    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable applied_;
    std::chrono::milliseconds freezeRequest_{0}; // waiting for the loop to take it
    Held heldRequest_ = Held::Requests;
    bool frozen_ = false;
    bool stopping_ = false;
    int accepted_ = 0;
    std::thread worker_;
};

} // namespace zax::testsupport
