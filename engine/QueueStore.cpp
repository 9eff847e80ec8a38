#include "engine/QueueStore.h"

#include "platform/OleDate.h"
#include "platform/ZaxError.h"

#include <cmath>
#include <exception>
#include <optional>

namespace zax {

namespace {

std::optional<std::int16_t> validQueueSize(const QString &text, QChar decimalSign)
{
    const auto number = oledate::parseNumberText(text, decimalSign);
    if (!number || std::floor(*number) != *number || *number < -1 || *number > InputQueue::kMaxQueueSize)
        return std::nullopt;
    return static_cast<std::int16_t>(*number);
}

} // namespace

bool InitialiseInputQueue(EngineContext &engine)
{
    const QString configured = GetConfigValue(engine, QStringLiteral("QUEUE_SIZE"));
    const QString warning = engine.gateways.clientConfig.GetConfigWarning();
    if (!warning.isEmpty())
        engine.log.AddToSystemLog(-1, QString(), warning);

    const auto size = validQueueSize(configured, engine.formats.decimalSign);
    if (!size) {
        engine.InputQ.create(-1);
        engine.log.AddToSystemLog(-1, QString(),
                                  QStringLiteral("IIQ: QUEUE_SIZE \"%1\" is not a whole number from -1 to %2. "
                                                 "The input queue is not created.")
                                      .arg(configured)
                                      .arg(InputQueue::kMaxQueueSize));
        return false;
    }
    engine.view.lbQueSize(QStringLiteral("Input Queue Size = %1").arg(*size));
    engine.InputQ.create(*size);
    return true;
}

void UpdateStatusEventLog(EngineContext &engine, int i, const QString &w)
{
    try {
        engine.InputQ.entry(i).recordStatusWord(w, engine.now());
    } catch (const ZaxError &e) {
        engine.log.AddToSystemLog(-1, QString(),
                                  QStringLiteral("****** UpdateStatusEventLog: Windows reports ") + e.description());
    } catch (const std::exception &e) {
        engine.log.AddToSystemLog(-1, QString(),
                                  QStringLiteral("****** UpdateStatusEventLog: Windows reports ") +
                                      QString::fromLocal8Bit(e.what()));
    }
}

} // namespace zax
