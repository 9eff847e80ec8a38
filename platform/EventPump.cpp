/*
 * Runs pending Qt events, or does nothing while no application object exists.
 */
#include "platform/EventPump.h"

#include <QCoreApplication>

namespace zax {

void pumpEvents()
{
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
}

} // namespace zax
