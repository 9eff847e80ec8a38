#pragma once

#include <QString>

#include <cstdint>

namespace zax {

class EngineContext;

// The resolution steps of the routing pass: what a new message's number is (a group, a
// group alias or a user), which network and port class it goes to, and its copies for the
// networks associated with its user's network.

// Group expansion of every entry in "GROUPCHECK": a group goes to its group network in
// "GETPORT" and each pager member gets an entry of its own; an individual number goes on to
// "GETASSOCN"; a refused one ends "DONE" with a word naming why.
void CheckForGroups(EngineContext &engine);
// A member copy of group message `entry` for every pager member of group `groupId`.
void QueueGroupMembers(EngineContext &engine, std::int32_t groupId, int entry);
// One member copy of group message `entry` for `member` (a PagerID), in "GETASSOCN".
void CopyAsNewQ(EngineContext &engine, int entry, const QString &member);

// User and network assignment of every entry in "GETASSOCN", then its associated networks.
void CheckAssocNets(EngineContext &engine);
// True when entry `i`'s user was found and its message names no network: the entry then
// goes on to CheckForAssocNets.
bool CheckUserNetAssign(EngineContext &engine, int i);
// Routes entry `i` to `portClass` ("GETPORT", "PORTASSIG").
void SendSingleMessage(EngineContext &engine, int i, const QString &portClass);
// Routes entry `i` to the port class of its preset network, or ends it "NONETWORK" when
// that is empty.
void SendSingleIfNetValid(EngineContext &engine, int i, const QString &portClass);
// Ends entry `i` "USERNOTINBASE".
void SetUserNotInBase(EngineContext &engine, int i);

// Entry `i` to "GETPORT" on its user's network, with a copy on each of the (up to four)
// networks associated with that network.
void CheckForAssocNets(EngineContext &engine, int i);

// The form under which a number is looked up in the user table: a mobile number (ten
// characters beginning "04") unchanged; a whole number with at least seven digits, padded
// with leading zeros (12345 -> 0012345); any other text unchanged.
QString SevenDigitForm(const QString &number);
// Ten characters beginning "04".
bool IsMobileNumber(const QString &number);

} // namespace zax
