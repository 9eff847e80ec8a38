/*
 * Stores and takes texts through two separate indexes, each of which wraps from 99 back to 0.
 */
#include "hublink/RxRing.h"

namespace zax {

void RxRing::put(const QString &text)
{
    texts[static_cast<std::size_t>(RxRingIn)] = text;
    RxRingIn = next(RxRingIn);
}

QString RxRing::take()
{
    QString text = std::move(texts[static_cast<std::size_t>(RxRingOut)]);
    texts[static_cast<std::size_t>(RxRingOut)].clear();
    RxRingOut = next(RxRingOut);
    return text;
}

} // namespace zax
