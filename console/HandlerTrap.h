#pragma once

#include "log/SystemLog.h"

#include <QString>

#include <exception>
#include <utility>

namespace zax {

// The description of the failure being handled: a ZaxError's text, what() of another
// exception, "Unknown error" for anything else. Call only inside a catch block.
QString currentFailureDescription();

// The trap of a window handler or timer tick: runs `step()`; a failure ends it, is logged
// with index -1 and an empty id as `name` + ": Error: Windows reports " + its description,
// and is not passed on. True when the step ran through.
//     trapHandler(log, QStringLiteral("tmrQue"), [&] { ... });
template <typename Step> bool trapHandler(SystemLog &log, const QString &name, Step &&step)
{
    try {
        std::forward<Step>(step)();
        return true;
    } catch (...) {
        log.AddToSystemLog(-1, QString(),
                           name + QStringLiteral(": Error: Windows reports ") + currentFailureDescription());
        return false;
    }
}

} // namespace zax
