#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

// The database lookups that routing rests on, and the records they answer in. The
// database gateway implements these interfaces; the engine names the records' fields.
namespace zax {

// The answer of GetUserNetwork.
struct UserNetRec {
    // FindResult values. A lookup that could not be made (database not ready, or an
    // error) answers kFindRetryLater: the engine leaves the entry for a later pass, it
    // never takes it for "no such user".
    static constexpr std::int16_t kFound = 0;
    static constexpr std::int16_t kNoSuchUser = 1;
    static constexpr std::int16_t kNetworkNull = 2;
    static constexpr std::int16_t kFindRetryLater = 3;

    QString PagerID; // the number looked up, always set
    QString Protocol;
    QString Network;
    QString Region;
    QString PType;
    std::int32_t Priority = 0;
    std::int16_t FindResult = kFound;
};

// The answer of GetPortClassFNetwork; every field empty unless the network's row gives it.
struct NetworkRec {
    QString Network; // the name looked up, always set
    QString PortClass;
    QString PSTNNumber;
    QString PNumberFormat;
    QString Settings;
    QString Network1, Network2, Network3, Network4;
    QString BackupNetwork;
    QString Password;
    // The lookup could not be made (database not ready, or a failure): the fields say nothing
    // about the network, which must not be taken for one without a port class.
    bool Unreadable = false;
};

// The answer of GetPortClassTimes, in seconds; both 0 unless read.
struct PortClassTimes {
    std::int16_t Wait4Port = 0;
    std::int16_t Wait4Client = 0;
};

// The answer of GetMessageStatus; the default when nothing is read.
struct MStatusRec {
    bool Success = false;
    std::int16_t DescriptNo = 0;
    QString VCDescription = QStringLiteral("No message available");
};

// What the first client row of a port class makes of the class, as GetPortsQ reads it
// before its lists: a class with no client row, a shared class (a port serves one network at
// a time), a dedicated one (its available ports take every network).
enum class PortClassKind { Unknown, NoPorts, Shared, Dedicated };

// The answer of GetPortsQ: the ports offered for a class and network.
struct PortQueueRec {
    static constexpr int kMaxPorts = 102;

    std::int16_t Count = 0;
    QString PortClass;
    // Ports[0] is "ALLBUSY" when Count is 0 and the class has available ports that all
    // serve other networks; empty otherwise.
    std::array<QString, kMaxPorts> Ports;
    QString PortType;
    std::array<std::int32_t, kMaxPorts> Uses{}; // scratch space of the port allocator
    // What the lookup read besides, for the allocator's writes to the client table:
    // CurrentNet of each port offered (none where it was NULL), and the kind of the class
    // (a dedicated class's lists do not change when a port's current network does; Unknown
    // when it could not be read).
    std::array<std::optional<QString>, kMaxPorts> PortNetworks;
    PortClassKind Kind = PortClassKind::Unknown;
    bool dedicated() const { return Kind == PortClassKind::Dedicated; }
    // The lookup could not be made (database not ready, or a failure): the empty list says
    // nothing about the class's ports and is not kept for the rest of the pass.
    bool Unreadable = false;
};

// One ZAXGroup row as the group step reads it. Columns that may be NULL are optional.
struct GroupRow {
    std::optional<QString> GPUID;
    std::optional<QString> GPUID_Alias;
    std::optional<std::int32_t> GPSQLID;
    std::optional<QString> Region;
    std::optional<bool> IsEnabled;
};

// What a group test found.
enum class GroupMatch {
    NotAGroup, // the database answered: no group holds the value
    Group,     // a group holds the value
    Unreadable // the database could not be asked or the read failed: test again later
};

// The group tests of one value by both keys: whether a group holds it as its GPUID, and
// whether one holds it as its GPUID_Alias.
struct GroupMatches {
    GroupMatch byGPUID = GroupMatch::Unreadable;
    GroupMatch byAlias = GroupMatch::Unreadable;
};

class RoutingGateway {
public:
    virtual ~RoutingGateway() = default;

    // True when the database can be asked now; answers at once.
    virtual bool DatabaseReady() = 0;

    virtual UserNetRec GetUserNetwork(const QString &number) = 0;
    virtual NetworkRec GetPortClassFNetwork(const QString &network) = 0;
    virtual PortClassTimes GetPortClassTimes(const QString &portClass) = 0;
    virtual MStatusRec GetMessageStatus(const QString &status) = 0;
    // `kind`, when known from an earlier answer for the class, is not read again.
    virtual PortQueueRec GetPortsQ(const QString &portClass, const QString &network,
                                   PortClassKind kind = PortClassKind::Unknown) = 0;

    // The group rows whose GPUID (GPUID_Alias) equals the value with its blanks removed: an
    // empty list when there is no such row, none when the database is not ready. A failure
    // to read throws ZaxError into the group step.
    virtual std::optional<QList<GroupRow>> GetGroupByGPUID(const QString &value) = 0;
    virtual std::optional<QList<GroupRow>> GetGroupByAlias(const QString &value) = 0;
    // Writes back what the group step records about the last message to a group (keyed by
    // GPSQLID): SentMethod and CAD_Verified only when given, DT_LastSent always. Throws
    // ZaxError when the row cannot be written.
    virtual void UpdateGroupSent(std::int32_t gpsqlid, const std::optional<QString> &sentMethod,
                                 std::optional<bool> cadVerified, double dtLastSent) = 0;
    // The group tests of the value with its blanks removed by GPUID and by GPUID_Alias, read
    // together: the group step asks the alias whenever the GPUID finds nothing, and nothing
    // writes the groups in between. Both Unreadable when the database could not answer.
    virtual GroupMatches CheckForGroupMatches(const QString &value) = 0;
    virtual bool HasGroupMobileMembers(std::int32_t group) = 0;
    // The PagerIDs of the members not beginning "04"; none when the database is not ready.
    virtual std::optional<QStringList> GetGroupPagerMembers(std::int32_t group) = 0;
};

} // namespace zax
