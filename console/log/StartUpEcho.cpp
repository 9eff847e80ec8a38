/*
 * Hands log lines to a writer function until stopped, dropping them while a quiet scope is open.
 */
#include "console/log/StartUpEcho.h"

#include "platform/StandardError.h"

#include <QRegularExpression>

namespace zax {

StartUpEcho::StartUpEcho(std::function<void(const QString &)> write)
    : write_(write ? std::move(write) : writeToStandardError)
{}

void StartUpEcho::writeLine(const QString &id, const QString &text)
{
    if (!on_ || quiet_ > 0)
        return;
    // CR LF is tried first, so that the pair becomes one blank and not two.
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\r|\n"));
    const QString line = id.isEmpty() ? text : logIdField(id) + QLatin1Char(' ') + text;
    write_(QString(line).replace(lineBreaks, QStringLiteral(" ")));
}

} // namespace zax
