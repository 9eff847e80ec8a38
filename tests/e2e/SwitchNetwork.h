#pragma once

#include "tests/support/DbFixture.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVariantList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zax::e2e {

// A whole network of real programs on this machine for one test: a fresh database with the
// demonstration data, the stand-in hub, stand-in clients and one or more switches
// (offscreen), each a process of its own on ports chosen free at run time. Waits are
// conditions with a deadline. Every process still running is stopped when the object goes.
// Switch 0 exists from the start; addSwitch() makes more on the same database and hub.
class SwitchNetwork {
public:
    static constexpr int kStartMs = 30000;

    // `pgServer`: a PostgreSQL server of the test's own (a libpq text) instead of ZAX_TEST_PG's.
    explicit SwitchNetwork(testsupport::TestEngine engine, const QString &pgServer = {});
    ~SwitchNetwork();
    SwitchNetwork(const SwitchNetwork &) = delete;
    SwitchNetwork &operator=(const SwitchNetwork &) = delete;

    testsupport::TestDatabase &db() { return db_; }
    QString workDir() const { return dir_.path(); }
    int hubPort() const { return hubPort_; }

    // A further switch with a settings file of its own (answer port, lock file, log folder);
    // its number.
    int addSwitch();
    QString iniPath(int n = 0) const { return switches_.at(std::size_t(n)).ini; }
    QString logDir(int n = 0) const { return switches_.at(std::size_t(n)).logDir; }
    int answerPort(int n = 0) const { return switches_.at(std::size_t(n)).answerPort; }

    // Starts the hub and points the database's hub address at it. False when it did not start.
    bool startHub(int port = 0);
    // Points the database's hub address at a hub of the test's own, listening on `port`.
    void useHub(int port);
    // Stops the hub process (its members lose their connections).
    void stopHub();
    // Members of the hub as it lists them; empty when the hub does not answer.
    QStringList hubMembers();
    bool waitForMember(const QString &id, int ms = kStartMs);
    // Has the hub write `count` packets that no reader takes to member `id` (see
    // StandInHub::sendInvalidPackets); true once they are written.
    bool floodFromHub(const QString &id, int count);

    // A stand-in output client or source, logged in when this returns true. An output client
    // announces itself to the switch as it logs in: start it once the switch is logged in.
    // Each sends its watchdog inside the watchdog period (WPeriod) of its client row.
    // A client started again under the same identifier replaces the one that ended.
    bool startOutputClient(const QString &id,
                           const QStringList &statusWords = {QStringLiteral("PETSTX"), QStringLiteral("PETACK")});
    // `receiptAddress` ("host:port"), when given, asks for a receipt for each message.
    bool startSource(const QString &id, const QString &receiptAddress = {});
    // Has the source send a new message ("sent N" on its output).
    bool sendFromSource(const QString &id, const QString &number, const QString &text);
    // How often each message identifier reached an output client as "NEWMESS", over every
    // output client started so far (those that ended included), or over client `id` alone.
    QMap<int, int> deliveries(const QString &id = {});

    // Settings of a switch beyond the database group, written before the switch starts.
    void setSetting(const QString &key, const QVariant &value, int n = 0);
    // Starts switch n; true once the hub lists `loginAs` (with it empty, once it runs).
    bool startSwitch(int n = 0, const QString &loginAs = QStringLiteral("s01"));
    QProcess *switchProcess(int n = 0) { return switches_.at(std::size_t(n)).process.get(); }
    // The exit code once switch n has ended by itself (-1 when it did not end in time).
    int waitForSwitchExit(int n = 0, int ms = kStartMs);
    // SIGTERM, then the exit code (-1 when it did not end in time).
    int terminateSwitch(int n = 0, int ms = kStartMs);
    // Everything switch n wrote to stdout and stderr so far.
    QString switchOutput(int n = 0);
    // The text of switch n's log files, the backed-up ones first.
    QString logText(int n = 0) const;
    // The switch's resident memory in kB (VmRSS), -1 when it cannot be read.
    long residentKb(int n = 0);

    // One answer port request on switch n's answer port, over a connection kept open for
    // the next; the reply, empty when none came.
    QByteArray answerPortRequest(const QByteArray &request, int ms = 10000, int n = 0);

    // Hands a message for `number` to switch n's answer port until it is accepted ("ACK|"),
    // asking again while the queue is full ("BSY|"); false when it was refused or not
    // accepted within `ms`.
    bool inject(const QString &number, const QString &text, int ms = kStartMs, int n = 0);
    // How often each message identifier was archived.
    QMap<int, int> archivedIds();
    // What breaks "each of the `accepted` messages was archived once with `status` and
    // reached an output client once"; empty when nothing does.
    QString onceEachFaults(int accepted, const QString &status = QStringLiteral("SMSACK"));

    // The number of archive rows, and the named columns of a query of the test's own, as
    // texts (NULL as empty), in the order the query gives.
    int archiveCount();
    QList<QStringList> rows(const QString &sql, const QStringList &columns, const QVariantList &params = {});
    // Waits until `condition` holds or `ms` passes.
    static bool waitUntil(const std::function<bool()> &condition, int ms);

private:
    struct Switch {
        QString ini;
        QString logDir;
        int answerPort = 0;
        std::unique_ptr<QProcess> process;
        QByteArray output;
        std::unique_ptr<QTcpSocket> answer;
    };
    struct Client {
        QString id;
        bool output = false;
        std::unique_ptr<QProcess> process;
        QByteArray log;
    };

    std::unique_ptr<QProcess> startTool(const QString &program, const QStringList &args);
    bool startClient(const QString &id, bool output, const QStringList &args);
    Client &client(const QString &id);
    Switch &newSwitch(const QString &ini);
    static void stopProcess(QProcess &p);

    QTemporaryDir dir_;
    testsupport::TestDatabase db_;
    int hubPort_ = 0;
    std::unique_ptr<QProcess> hub_;
    QByteArray hubOutput_;
    std::vector<Client> clients_;
    std::vector<Switch> switches_;
};

// A free TCP port on loopback at the moment of asking.
int freePort();

} // namespace zax::e2e
