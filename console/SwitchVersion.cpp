/*
 * Turns the three version macros of the build into numbers and into display text, whose 2023 is
 * fixed; compiling stops if one of the macros is undefined.
 */
#include "console/SwitchVersion.h"

#if !defined(ZAX_VERSION_MAJOR) || !defined(ZAX_VERSION_MINOR) || !defined(ZAX_VERSION_REVISION)
#error "ZAX_VERSION_MAJOR, ZAX_VERSION_MINOR and ZAX_VERSION_REVISION come from the project's version"
#endif

namespace zax {

SwitchVersion switchVersion()
{
    return SwitchVersion{ZAX_VERSION_MAJOR, ZAX_VERSION_MINOR, ZAX_VERSION_REVISION};
}

QString switchVersionText()
{
    const SwitchVersion v = switchVersion();
    return QStringLiteral("V%1.%2(%3)  2023").arg(v.major).arg(v.minor).arg(v.revision);
}

} // namespace zax
