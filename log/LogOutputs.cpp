#include "log/LogOutputs.h"

#include "platform/OleDate.h"

namespace zax {

void OperatorLogList::writeLine(const QString &id, const QString &text)
{
    model_.insertRows(0, 1);
    model_.setData(model_.index(0), operatorListLine(clock_.nowDays(), id, text));
    if (model_.rowCount() > kMaxLines)
        model_.removeRows(kMaxLines, model_.rowCount() - kMaxLines);
}

void AppLogOutput::writeLine(const QString &id, const QString &text)
{
    file_.AddLog(appLogFileLine(clock_.nowDays(), formats_, id, text));
}

void DbLogOutput::writeLine(const QString &id, const QString &text)
{
    if (errorLogging_)
        db_.WriteDBLog(QStringLiteral("SWITCH") + ownDeviceId_, id, text);
}

void XmlLog::WriteXMLLog(const QString &text)
{
    if (!enabled_)
        return;
    try {
        file_.AddLog(oledate::generalDateText(clock_.nowDays(), formats_) + QLatin1Char('\t') + text);
    } catch (...) {
        // The XML log never fails its caller.
    }
}

QString logStartLine(double nowDays, const RegionalFormats &formats, const QString &kind, int major, int minor,
                     int revision)
{
    return oledate::generalDateText(nowDays, formats) + QStringLiteral("\t********************** Switch ") + kind +
           QStringLiteral(" LOG  V%1.%2 (%3) has started.").arg(major).arg(minor).arg(revision);
}

} // namespace zax
