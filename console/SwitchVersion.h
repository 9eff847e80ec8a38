#pragma once

#include "console/log/SystemLogFiles.h"

#include <QString>

namespace zax {

// The switch's version, the project's version in the build.
using SwitchVersion = AppVersion;

SwitchVersion switchVersion();

// The version as the main window's caption and the start-up line write it: "V3.1(17)  2023"
// (no blank before the bracket; the log files' start lines have one).
QString switchVersionText();

} // namespace zax
