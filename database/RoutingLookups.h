#pragma once

#include "engine/RoutingGateway.h"

#include <QSet>
#include <QString>

namespace zax {

class SystemDatabase;

// The read-only lookups the routing rests on: users, networks, port classes, ports,
// delivery status codes and groups. Each answers in its record; what it answers when the
// database cannot be asked is told on RoutingGateway and below.
//
//   GetUserNetwork        not ready or failed: FindResult kFindRetryLater (3)
//   GetPortClassFNetwork  no row, not ready or failed: PortClass empty
//   GetPortClassTimes     no row, not ready or failed: 0 and 0 (or what was read)
//   GetMessageStatus      no row, not ready or failed: the default record
//   GetPortsQ             not ready or failed: Count 0, Ports[0] empty
//   group lookups         not ready: none / False; a failure throws ZaxError (no trap),
//                         except the group tests, which report a failure and answer
//                         Unreadable, as they do when not ready
class RoutingLookups final : public RoutingGateway {
public:
    explicit RoutingLookups(SystemDatabase &db) : db_(db) {}

    UserNetRec GetUserNetwork(const QString &number) override;
    NetworkRec GetPortClassFNetwork(const QString &network) override;
    PortClassTimes GetPortClassTimes(const QString &portClass) override;
    MStatusRec GetMessageStatus(const QString &status) override;
    // A class with more than 102 usable ports offers the first 102 (logged once per class).
    PortQueueRec GetPortsQ(const QString &portClass, const QString &network,
                           PortClassKind kind = PortClassKind::Unknown) override;

    std::optional<QList<GroupRow>> GetGroupByGPUID(const QString &value) override;
    std::optional<QList<GroupRow>> GetGroupByAlias(const QString &value) override;
    void UpdateGroupSent(std::int32_t gpsqlid, const std::optional<QString> &sentMethod,
                         std::optional<bool> cadVerified, double dtLastSent) override;
    bool DatabaseReady() override;
    GroupMatches CheckForGroupMatches(const QString &value) override;
    // One of the two tests: field "GPUID" or "GPUID_Alias" (any other column is refused
    // with NotAGroup, nothing asked).
    GroupMatch CheckForGroupMatchGPUID(const QString &value, const QString &field);
    bool HasGroupMobileMembers(std::int32_t group) override;
    std::optional<QStringList> GetGroupPagerMembers(std::int32_t group) override;

private:
    std::optional<QList<GroupRow>> groupsBy(const QString &column, const QString &value);

    SystemDatabase &db_;
    QSet<QString> classesOverPortLimit_; // warned about already
};

} // namespace zax
