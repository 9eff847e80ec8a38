/*
 * Writes a line in the local 8-bit encoding and flushes it.
 */
#include "platform/StandardError.h"

#include <cstdio>

namespace zax {

void writeToStandardError(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

} // namespace zax
