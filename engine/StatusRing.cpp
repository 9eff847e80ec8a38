/*
 * Keeps each queue entry's status ring by moving two wrapping indices: adding advances the write
 * index, and the read index too when full, while clearing resets both.
 */
#include "engine/StatusRing.h"

namespace zax {

namespace {

std::int16_t nextSlot(std::int16_t slot)
{
    return static_cast<std::int16_t>((slot + 1) % QEntryType::kStatusSlots);
}

} // namespace

void AddStatus(EngineContext &engine, int i, const QString &w)
{
    QEntryType &e = engine.InputQ.entry(i);
    e.recordStatusWord(w, engine.now());
    // With StatusIn 4 and StatusOut 5 the ring is full: slot 5 is given up, StatusOut becomes 6,
    // and the word goes into slot 4.
    if (nextSlot(e.StatusIn) == e.StatusOut) {
        // Writing now would make the full ring read as empty and lose all 30 words.
        const QString dropped = e.StatusQ[static_cast<std::size_t>(e.StatusOut)];
        e.StatusOut = nextSlot(e.StatusOut);
        engine.log.AddToSystemLog(i, QString::number(e.QUe.MessId),
                                  QStringLiteral("AS: Status queue full, oldest status ") + dropped +
                                      QStringLiteral(" dropped"));
    }
    e.StatusQ[static_cast<std::size_t>(e.StatusIn)] = w;
    e.StatusIn = nextSlot(e.StatusIn);
}

void ClearStatusQ(EngineContext &engine, int i)
{
    QEntryType &e = engine.InputQ.entry(i);
    // Equal indices alone empty the ring; old words stay in their slots until overwritten.
    e.StatusIn = 0;
    e.StatusOut = 0;
    e.LastStatus.clear();
}

} // namespace zax
