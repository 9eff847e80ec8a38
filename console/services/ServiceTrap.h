#pragma once

#include "log/SystemLog.h"
#include "platform/ZaxError.h"

#include <QString>

#include <exception>
#include <utility>

namespace zax {

// The trap of one service event (a socket event, a timer check): whatever the event's work
// raises is logged as one switch-log line of no queue entry, `line` followed by the
// failure's description, and goes no further, so the service stays up for the next event:
//     const bool ran = trapServiceError(log, QStringLiteral("CheckApplWDog: Error: Windows reports "),
//                                       [&] { sent = SendSwitchWatchdog(); });
// True when `step()` ran through.
template <typename Step> bool trapServiceError(SystemLog &log, const QString &line, Step &&step)
{
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const ZaxError &e) {
        log.AddToSystemLog(-1, QString(), line + e.description());
    } catch (const std::exception &e) {
        log.AddToSystemLog(-1, QString(), line + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        log.AddToSystemLog(-1, QString(), line + QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace zax
