#pragma once

#include <QString>

namespace zax {

// Writes `line` and a line end to standard error at once (unbuffered for whoever reads it:
// an operator's terminal, a service manager's journal).
void writeToStandardError(const QString &line);

} // namespace zax
