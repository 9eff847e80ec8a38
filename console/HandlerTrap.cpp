/*
 * Turns the exception in flight into text, by rethrowing it and sorting by type.
 */
#include "console/HandlerTrap.h"

#include "platform/ZaxError.h"

namespace zax {

QString currentFailureDescription()
{
    try {
        // With no exception in flight this calls std::terminate.
        throw;
    } catch (const ZaxError &e) {
        return e.description();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace zax
