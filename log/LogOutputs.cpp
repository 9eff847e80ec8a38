/*
 * Delivers log lines to a list model, a text file or the database writer. The list stamps each
 * line on arrival, then shows it at once or, between beginLines and endLines, holds it until the
 * outermost endLines turns the held lines newest first. Both ways meet in show, which measures the
 * lines before it changes the model. The file and database outputs hold nothing back.
 */
#include "log/LogOutputs.h"

#include "platform/OleDate.h"

#include <algorithm>

namespace zax {

// The list's lines, newest first, as a one-column model.
class OperatorLogList::Lines final : public QAbstractListModel {
public:
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows.size())
            return {};
        return rows.at(index.row());
    }

    // The lines that stay when `added` new ones come in.
    qsizetype keptBeside(qsizetype added) const { return std::min<qsizetype>(rows.size(), kMaxLines - added); }

    // `newestFirst` at the top; the oldest lines beyond the limit go first, in one removal.
    void prepend(const QStringList &newestFirst)
    {
        // Takes 1 to kMaxLines new lines: none would announce an insert ending at row -1, and more
        // would make keep negative. With 100 rows held and 11 coming in, 89 stay: rows 89 to 99
        // go, then rows 0 to 10 are inserted.
        const qsizetype keep = keptBeside(newestFirst.size());
        if (keep < rows.size()) {
            beginRemoveRows({}, int(keep), int(rows.size() - 1));
            rows.resize(keep);
            endRemoveRows();
        }
        beginInsertRows({}, 0, int(newestFirst.size() - 1));
        rows = newestFirst + rows;
        endInsertRows();
    }

    QStringList rows;
};

OperatorLogList::OperatorLogList(const Clock &clock) : clock_(clock), model_(std::make_unique<Lines>())
{}

// Defined here, where Lines is a complete type, as the unique_ptr needs to delete it.
OperatorLogList::~OperatorLogList() = default;

QAbstractItemModel *OperatorLogList::model()
{
    return model_.get();
}

QStringList OperatorLogList::lines() const
{
    return model_->rows;
}

int OperatorLogList::selectedRow() const
{
    return model_->rows.isEmpty() ? -1 : 0;
}

void OperatorLogList::writeLine(const QString &id, const QString &text)
{
    // Stamped before the line is held, so it bears the time it was written, not the time it is
    // shown.
    const QString line = operatorListLine(clock_.nowDays(), id, text);
    if (openFlushes_ > 0)
        pending_.append(line);
    else
        show({line});
}

void OperatorLogList::beginLines()
{
    ++openFlushes_;
}

void OperatorLogList::endLines()
{
    // The zero test keeps an unmatched endLines from taking the count negative; an empty flush
    // must not reach prepend.
    if (openFlushes_ == 0 || --openFlushes_ > 0 || pending_.isEmpty())
        return;
    // Only the newest lines of a long flush are ever shown.
    QStringList newestFirst;
    const qsizetype shown = std::min<qsizetype>(pending_.size(), kMaxLines);
    newestFirst.reserve(shown);
    // With 250 lines pending, k runs from 249 down to 150.
    for (qsizetype k = pending_.size() - 1; k >= pending_.size() - shown; --k)
        newestFirst.append(pending_.at(k));
    pending_.clear();
    show(newestFirst);
}

void OperatorLogList::show(const QStringList &newestFirst)
{
    // Known before the model tells its views of the new lines.
    longest_ = 0;
    for (const QString &line : newestFirst)
        longest_ = std::max(longest_, int(line.size()));
    // Rows about to be pushed out are not measured, so the longest length can shrink.
    const qsizetype kept = model_->keptBeside(newestFirst.size());
    for (qsizetype k = 0; k < kept; ++k)
        longest_ = std::max(longest_, int(model_->rows.at(k).size()));
    model_->prepend(newestFirst);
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
    // The arg calls bind to the last literal alone, so a percent sign in kind stays as it is.
    return oledate::generalDateText(nowDays, formats) + QStringLiteral("\t********************** Switch ") + kind +
           QStringLiteral(" LOG  V%1.%2 (%3) has started.").arg(major).arg(minor).arg(revision);
}

} // namespace zax
