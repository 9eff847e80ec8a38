/*
 * Finds the order of day, month and year by comparing where d, M and y first stand in the short
 * date format, so yyyy-MM-dd gives 2.
 */
#include "platform/Regional.h"

namespace zax {

std::int16_t GetLocaleDateOrder(const RegionalFormats &formats)
{
    const QString &f = formats.shortDate;
    const qsizetype day = f.indexOf(QLatin1Char('d'));
    const qsizetype month = f.indexOf(QLatin1Char('M'));
    const qsizetype year = f.indexOf(QLatin1Char('y'));
    if (day < 0 || month < 0 || year < 0)
        return -1;
    if (month < day && day < year)
        return 0;
    if (day < month && month < year)
        return 1;
    if (year < month && month < day)
        return 2;
    return -1;
}

} // namespace zax
