/*
 * Turns a caught exception into a system log line tied to its queue entry, for trapEntryError and
 * for steps with their own handlers.
 */
#include "engine/EntryTrap.h"

#include "platform/ZaxError.h"

namespace zax {

QString trappedErrorDescription(const std::exception &e)
{
    if (const auto *error = dynamic_cast<const ZaxError *>(&e))
        return error->description();
    return QString::fromLocal8Bit(e.what());
}

void logTrappedError(EngineContext &engine, int i, const QString &line, const QString &description)
{
    // Checked here and read from the table directly, because entry(i) would throw again while a
    // failure is being logged.
    if (i < 0 || i >= InputQueue::kEntries) {
        engine.log.AddToSystemLog(-1, QString(), line + description);
        return;
    }
    const QEntryType &e = engine.InputQ.Inputque[static_cast<std::size_t>(i)];
    engine.log.AddToSystemLog(i, QString::number(e.QUe.MessId), line + description);
}

void logPutOff(EngineContext &engine, int i, const QString &description)
{
    logTrappedError(engine, i, QStringLiteral("DBNR: "), description + QStringLiteral(", checked again next pass"));
}

} // namespace zax
