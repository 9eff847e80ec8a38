#pragma once

#include "engine/Engine.h"
#include "platform/ZaxError.h"

#include <QString>

#include <exception>
#include <utility>

namespace zax {

// The trap of one step of the routing pass for one queue entry. A walk over the queue runs
// each entry's step through it, so that one entry's failure is logged with that entry and
// the walk goes on with the next entry and the next step:
//     trapEntryError(engine, i, QStringLiteral("****** SwitchOnQControl: CheckForExpiredMessages Error: "
//                                              "Windows reports "),
//                    [&] { CheckForExpiredMessages(engine, i); });

// A lookup the database could not answer: the step that needs it is put off to a later
// pass, with the entry as it was. trapEntryError logs it for the entry and treats it as no failure.
class LookupNotReady : public ZaxError {
public:
    using ZaxError::ZaxError;
};

// The text a caught failure is logged with: a ZaxError's description, else what() of the
// exception.
QString trappedErrorDescription(const std::exception &e);

// Logs `line` followed by `description` for entry `i` (its index and MessId); an index
// outside the queue table (-1 for a failure of no entry) logs with index -1 and an empty id.
void logTrappedError(EngineContext &engine, int i, const QString &line, const QString &description);

// Logs that entry `i`'s step was put off: "DBNR: <description>, checked again next pass".
void logPutOff(EngineContext &engine, int i, const QString &description);

// Runs `step()`. True when it ran through, or was put off by a LookupNotReady (logged for
// the entry: it is taken again on a later pass); false when it raised a ZaxError or another
// std::exception, which is logged by logTrappedError and not passed on.
template <typename Step> bool trapEntryError(EngineContext &engine, int i, const QString &line, Step &&step)
{
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const LookupNotReady &e) {
        logPutOff(engine, i, e.description());
        return true;
    } catch (const std::exception &e) {
        logTrappedError(engine, i, line, trappedErrorDescription(e));
        return false;
    }
}

} // namespace zax
