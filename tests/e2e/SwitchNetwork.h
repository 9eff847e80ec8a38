#pragma once

#include "tests/support/DbFixture.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zax::e2e {

// A whole network of real programs on this machine for one test: a fresh database with the
// demonstration data, the stand-in hub, stand-in clients and the switch itself (offscreen),
// each a process of its own on ports chosen free at run time. Waits are conditions with a
// deadline. Every process still running is stopped when the object goes.
class SwitchNetwork {
public:
    static constexpr int kStartMs = 30000;

    explicit SwitchNetwork(testsupport::TestEngine engine);
    ~SwitchNetwork();
    SwitchNetwork(const SwitchNetwork &) = delete;
    SwitchNetwork &operator=(const SwitchNetwork &) = delete;

    testsupport::TestDatabase &db() { return db_; }
    QString workDir() const { return dir_.path(); }
    QString logDir() const;
    int answerPort() const { return answerPort_; }
    int hubPort() const { return hubPort_; }

    // Starts the hub and points the database's hub address at it. False when it did not start.
    bool startHub(int port = 0);
    // Stops the hub process (its members lose their connections).
    void stopHub();
    // Members of the hub as it lists them; empty when the hub does not answer.
    QStringList hubMembers();
    bool waitForMember(const QString &id, int ms = kStartMs);

    // A stand-in output client or source, logged in when this returns true. An output client
    // announces itself to the switch as it logs in: start it once the switch is logged in.
    bool startOutputClient(const QString &id,
                           const QStringList &statusWords = {QStringLiteral("PETSTX"), QStringLiteral("PETACK")});
    // `receiptAddress` ("host:port"), when given, asks for a receipt for each message.
    bool startSource(const QString &id, const QString &receiptAddress = {});
    // Has the source send a new message ("sent N" on its output).
    bool sendFromSource(const QString &id, const QString &number, const QString &text);

    // Settings of the switch beyond the database group, written before the switch starts.
    void setSetting(const QString &key, const QVariant &value);
    // Starts zax-switch with this network's settings file; true once it is logged in to the
    // hub (or, with waitForHub false, once it runs).
    bool startSwitch(bool waitForHub = true);
    QProcess *switchProcess() { return switch_.get(); }
    // SIGTERM, then the exit code (-1 when it did not end in time).
    int terminateSwitch(int ms = kStartMs);
    // Everything the switch wrote to stdout and stderr so far.
    QString switchOutput();

    // One answer port request on a connection of its own; the reply, empty when none came.
    QByteArray answerPortRequest(const QByteArray &request, int ms = 10000);

    // The number of archive rows, and the named columns of a query of the test's own, as
    // texts (NULL as empty), in the order the query gives.
    int archiveCount();
    QList<QStringList> rows(const QString &sql, const QStringList &columns, const QVariantList &params = {});
    // Waits until `condition` holds or `ms` passes.
    static bool waitUntil(const std::function<bool()> &condition, int ms);

private:
    std::unique_ptr<QProcess> startTool(const QString &program, const QStringList &args);
    std::unique_ptr<QProcess> &client(const QString &id);
    static void stopProcess(QProcess &p);

    QTemporaryDir dir_;
    testsupport::TestDatabase db_;
    int hubPort_ = 0;
    int answerPort_ = 0;
    std::unique_ptr<QProcess> hub_;
    QByteArray hubOutput_;
    std::vector<std::pair<QString, std::unique_ptr<QProcess>>> clients_;
    std::unique_ptr<QProcess> switch_;
    QByteArray switchOutput_;
};

// A free TCP port on loopback at the moment of asking.
int freePort();

} // namespace zax::e2e
