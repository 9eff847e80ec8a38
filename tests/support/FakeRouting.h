#pragma once

#include "engine/RoutingGateway.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zax {

// The routing tables in memory behind RoutingGateway. Every call is recorded in `calls` as
// one line, "GetUserNetwork(0012345)", "UpdateGroupSent(7,GPUID,1)"; a call whose line is in
// `failCalls` throws ZaxError("Connection lost") instead of answering. With `ready` false
// every lookup answers as the database gateway does when it cannot read, and so does a call
// whose line is in `notReadyCalls`. `onCall`, when set, sees each line first (and may throw
// or change the tables).
class FakeRouting final : public RoutingGateway {
public:
    struct Group {
        GroupRow row;
        QStringList members; // every PagerID of the group, mobile ones included
    };

    QStringList calls;
    QStringList failCalls;
    QStringList notReadyCalls;
    bool ready = true;
    std::function<void(const QString &)> onCall;

    QMap<QString, UserNetRec> users;       // by PagerID
    QMap<QString, NetworkRec> networks;    // by Network
    QMap<QString, std::int16_t> wait4Port; // by port class
    QList<Group> groups;
    // Answers of GetPortsQ by "class|network", one per call; the last one stays.
    QMap<QString, QList<PortQueueRec>> portAnswers;

    // A user of `network`; FindResult 0.
    void addUser(const QString &pagerId, const QString &network, std::int32_t priority = 1,
                 const QString &region = QStringLiteral("R1"), const QString &ptype = QStringLiteral("PAGER"));
    // A network with its port class, backup and associated networks.
    void addNetwork(const QString &network, const QString &portClass, const QString &backup = QString(),
                    const QStringList &associated = {});
    // A group row and its members.
    void addGroup(std::optional<QString> gpuid, std::optional<QString> alias, std::int32_t gpsqlid,
                  const QStringList &members, bool enabled = true, const QString &region = QStringLiteral("G1"));
    // GetPortsQ(portClass, network) answers these ports (Ports(0) "ALLBUSY" with none when
    // `allBusy`); queued after earlier answers for the same pair.
    void addPortsAnswer(const QString &portClass, const QString &network, const QStringList &ports,
                        bool allBusy = false);

    UserNetRec GetUserNetwork(const QString &number) override;
    NetworkRec GetPortClassFNetwork(const QString &network) override;
    PortClassTimes GetPortClassTimes(const QString &portClass) override;
    MStatusRec GetMessageStatus(const QString &status) override;
    // The class kind passed in is not looked at: the answers are the test's.
    PortQueueRec GetPortsQ(const QString &portClass, const QString &network,
                           PortClassKind kind = PortClassKind::Unknown) override;
    std::optional<QList<GroupRow>> GetGroupByGPUID(const QString &value) override;
    std::optional<QList<GroupRow>> GetGroupByAlias(const QString &value) override;
    void UpdateGroupSent(std::int32_t gpsqlid, const std::optional<QString> &sentMethod,
                         std::optional<bool> cadVerified, double dtLastSent) override;
    // Answers `ready` (and false when "DatabaseReady()" is in notReadyCalls; throws when it
    // is in failCalls); not recorded.
    bool DatabaseReady() override;
    GroupMatches CheckForGroupMatches(const QString &value) override;
    bool HasGroupMobileMembers(std::int32_t group) override;
    std::optional<QStringList> GetGroupPagerMembers(std::int32_t group) override;

    // Last DT_LastSent written per GPSQLID.
    QMap<std::int32_t, double> lastSent;

private:
    // Records the call; throws when it is one of failCalls. False when it is to answer as
    // a database that cannot read.
    bool record(const QString &call);
    std::optional<QList<GroupRow>> groupRows(const QString &value, bool byAlias, bool readable) const;
    const Group *groupById(std::int32_t id) const;
};

} // namespace zax
