/*
 * Turns the time that a derived clock's now() returns into a day count.
 */
#include "platform/Clock.h"

#include "platform/OleDate.h"

namespace zax {

double Clock::nowDays() const
{
    return oledate::fromDateTime(now());
}

} // namespace zax
