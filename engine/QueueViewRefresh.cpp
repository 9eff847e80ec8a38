#include "engine/QueueViewRefresh.h"

#include "platform/EventPump.h"
#include "platform/OleDate.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <iterator>

namespace zax {

namespace {

constexpr int kUsedSlots = ActivityListType::kUsedSlots;
const QString kCrLf = QStringLiteral("\r\n");

// Appends `value` cut to `keep` characters (at most `width`), padded with blanks to
// `width`. A refresh builds 25 rows, and a pass refreshes up to a hundred times.
void appendColumn(QString &row, QStringView value, qsizetype width, qsizetype keep = -1)
{
    const QStringView shown = value.left(keep < 0 ? width : std::min(keep, width));
    row += shown;
    row.resize(row.size() + width - shown.size(), QLatin1Char(' '));
}

// The minutes and seconds of a time in queue: "mm:ss" of its time of day, rounded to the
// millisecond as the date module reads a day count (hours and days are not shown).
QString minutesAndSeconds(double days)
{
    constexpr qint64 kMsPerDay = 86400000;
    qint64 ms = std::llround(std::fabs(days - std::trunc(days)) * double(kMsPerDay));
    if (ms >= kMsPerDay)
        ms -= kMsPerDay;
    const auto seconds = int(ms / 1000);
    const auto twoDigits = [](int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    return twoDigits(seconds / 60 % 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

bool isListed(const EngineContext &engine, const QString &id)
{
    const auto &recs = engine.ActivityList.recs;
    return std::any_of(recs.begin(), recs.begin() + kUsedSlots, [&](const ActivityRec &r) { return r.MessId == id; });
}

// Stores `id` in the first free slot; false when every slot is taken.
bool listInFreeSlot(EngineContext &engine, const QString &id)
{
    for (int k = 0; k < kUsedSlots; ++k) {
        ActivityRec &slot = engine.ActivityList.recs[k];
        if (slot.MessId.isEmpty()) {
            slot.MessId = id;
            slot.Row = static_cast<std::int16_t>(k);
            return true;
        }
    }
    return false;
}

void freeSlot(ActivityRec &slot)
{
    slot.MessId.clear();
    slot.Row = 0;
}

const QString kNoId = QStringLiteral("0"); // the id of a cleared message, never listed

} // namespace

void AddActivityEntry(EngineContext &engine, int i)
{
    const QString id = QString::number(engine.InputQ.entry(i).QUe.MessId);
    if (id == kNoId || isListed(engine, id))
        return;
    listInFreeSlot(engine, id);
}

void FillActivityList(EngineContext &engine)
{
    for (int k = 0; k < kUsedSlots; ++k)
        if (engine.ActivityList.recs[k].MessId.isEmpty())
            FillActivityEntry(engine, k);
    RefreshQueueView(engine);
}

bool FillActivityEntry(EngineContext &engine, int k)
{
    if (!engine.ActivityList.recs.at(k).MessId.isEmpty())
        return false;
    for (int i = 0; i <= engine.InputQ.QueueSize; ++i) {
        const QEntryType &e = engine.InputQ.entry(i);
        if (e.Empty)
            continue;
        const QString id = QString::number(e.QUe.MessId);
        // An entry without an id can never be listed; it must not keep the others out.
        if (id != kNoId && !isListed(engine, id))
            return listInFreeSlot(engine, id);
    }
    return false;
}

bool ShowActivityRows(EngineContext &engine)
{
    int count = 0;
    for (int k = 0; k < kUsedSlots; ++k) {
        ActivityRec &slot = engine.ActivityList.recs[k];
        if (slot.MessId == kNoId)
            freeSlot(slot);
        else if (!slot.MessId.isEmpty())
            ++count;
    }
    engine.view.showQueueRows(count);
    return true;
}

void RefreshQueueView(EngineContext &engine)
{
    // A row that cannot be written keeps its old text; the others are still written.
    try {
        ShowActivityRows(engine);
    } catch (const std::exception &) {
    }
    int row = 0;
    for (int k = 0; k < kUsedSlots; ++k) {
        try {
            ActivityRec &slot = engine.ActivityList.recs[k];
            const std::int16_t i = FindQByMessID(engine, slot.MessId);
            if (i < 0) {
                freeSlot(slot);
                continue;
            }
            ++row;
            engine.view.txbQueue(row, QueueViewRow(engine.InputQ.entry(i)));
        } catch (const std::exception &) {
        }
    }
    pumpEvents();
}

std::int16_t FindQByMessID(const EngineContext &engine, const QString &key)
{
    // The key is read as a number once: only a key that is some identifier's own decimal
    // text can match (each refresh looks up 25 keys in up to 302 entries).
    bool isNumber = false;
    const std::int32_t id = key.toInt(&isNumber);
    if (!isNumber || QString::number(id) != key)
        return -1;
    for (int i = 0; i <= engine.InputQ.QueueSize; ++i)
        if (engine.InputQ.entry(i).QUe.MessId == id)
            return static_cast<std::int16_t>(i);
    return -1;
}

QString QueueViewHeader()
{
    QString header;
    header.reserve(90 + 97);
    const std::pair<const char *, int> titles[] = {{"QControl", 10}, {"PortClass", 14}, {"Network", 15},
                                                   {"Port", 6},      {"TIQ", 8},        {"MStatus", 10},
                                                   {"MessID", 15},   {"Number", 12}};
    for (const auto &[title, width] : titles)
        appendColumn(header, QString::fromLatin1(title), width);
    return header + QStringLiteral("Message") + QString(90, QLatin1Char(' '));
}

QString QueueViewRow(const QEntryType &e)
{
    constexpr qsizetype kMessageWidth = 200;
    constexpr qsizetype kMessageBlanks = 74;
    const MessageType &m = e.QUe;
    QString row;
    row.reserve(90 + kMessageWidth);
    appendColumn(row, e.QControl, 10, 8);
    appendColumn(row, e.PortClass, 14, 12);
    appendColumn(row, m.destination, 15, 13);
    appendColumn(row, e.Port.text(), 6);
    appendColumn(row, minutesAndSeconds(e.TIQ), 8);
    appendColumn(row, m.status, 10, 8);
    appendColumn(row, QString::number(m.MessId), 15);
    appendColumn(row, m.Number, 12);
    // The message followed by its blanks, cut to the column.
    const QStringView message = QStringView(m.Message).left(kMessageWidth);
    row += message;
    row.resize(row.size() + std::min(kMessageBlanks, kMessageWidth - message.size()), QLatin1Char(' '));
    return row;
}

void LayoutQueueView(EngineContext &engine)
{
    // The status frame across the top of the tab, the queue frame under it; each keeps the
    // size the resize handler gave it. The queue frame's top leaves the switch log, which
    // the resize puts under it, inside the tab.
    constexpr int kFrameLeft = 120;
    constexpr int kStatusTop = 30;
    constexpr int kStatusHeight = 540;
    constexpr int kQueTop = kStatusTop + kStatusHeight + 30;
    constexpr int kRowLeft = 50;
    constexpr int kRowTop = 200;
    constexpr int kRowHeight = 290;

    QueueViewDisplay &view = engine.view;
    const QueueViewDisplay::Frames frames = view.queueViewFrames();
    view.placeQueueControl(QStringLiteral("frmeQueStatus"),
                           QRect(kFrameLeft, kStatusTop, frames.frmeQueStatus.width(), kStatusHeight));
    view.placeQueueControl(QStringLiteral("frmeQue"),
                           QRect(kFrameLeft, kQueTop, frames.frmeQue.width(), frames.frmeQue.height()));

    // Four counters side by side, each its label and box; the database hits have two boxes
    // (the total and the last two seconds). Each label is as wide as its caption (MaxQ's
    // with the date and time it will carry); the boxes share what is left.
    struct Counter {
        const char *label;
        QString widestCaption; // empty: the label's own
        QStringList boxes;
    };
    const Counter counters[] = {
        {"lbInQSize", {}, {QStringLiteral("txbInQSize")}},
        {"lbMaxInQ",
         QStringLiteral("MaxQ ") + oledate::generalDateText(engine.now(), engine.formats),
         {QStringLiteral("txbMaxInQ")}},
        {"lbDatabaseHits", {}, {QStringLiteral("txbDatabaseHits_0"), QStringLiteral("txbDatabaseHits_1")}},
        {"lbOutgoingPkts", {}, {QStringLiteral("txbOutgoingPkts")}},
    };
    constexpr int kMargin = 100;     // within the frame, left and right
    constexpr int kMinLabel = 300;   // a display that cannot measure still places every label
    constexpr int kMinBox = 500;     // about five digits
    constexpr int kLabelGap = 60;    // label to its box
    constexpr int kCounterGap = 150; // between two counters
    constexpr int kBoxes = 5;
    std::array<int, std::size(counters)> labelWidths{};
    int fixed = 2 * kMargin + (int(std::size(counters)) - 1) * kCounterGap;
    for (std::size_t g = 0; g < std::size(counters); ++g) {
        const QString name = QLatin1String(counters[g].label);
        labelWidths[g] =
            std::max({kMinLabel, view.captionTwips(name, {}),
                      counters[g].widestCaption.isEmpty() ? 0 : view.captionTwips(name, counters[g].widestCaption)});
        fixed += labelWidths[g] + kLabelGap;
    }
    const int boxWidth = std::max(kMinBox, (frames.frmeQueStatus.width() - fixed) / kBoxes);
    int left = kMargin;
    for (std::size_t g = 0; g < std::size(counters); ++g) {
        view.placeQueueControl(QLatin1String(counters[g].label), QRect(left, 150, labelWidths[g], 255));
        left += labelWidths[g] + kLabelGap;
        for (const QString &box : counters[g].boxes) {
            view.placeQueueControl(box, QRect(left, 120, boxWidth, 315));
            left += boxWidth;
        }
        left += kCounterGap;
    }

    const int rowWidth = std::max(0, frames.frmeQue.width() - 100);
    for (int r = 0; r < QueueViewDisplay::kRows; ++r)
        view.placeQueueControl(QStringLiteral("txbQueue_%1").arg(r),
                               QRect(kRowLeft, kRowTop + r * kRowHeight, rowWidth, kRowHeight));
    view.showQueueRows(kUsedSlots);
    view.txbQueue(0, QueueViewHeader());
}

QString PrintQueue(const EngineContext &engine)
{
    const RegionalFormats &formats = engine.formats;
    QString s = QStringLiteral("Print Queue ") + engine.clock.now().toString(formats.longTime) + kCrLf;
    const QChar tab = QLatin1Char('\t');
    for (int i = 0; i <= engine.InputQ.QueueSize; ++i) {
        const QEntryType &e = engine.InputQ.entry(i);
        if (e.Empty || e.QUe.ComChannel.isEmpty())
            continue;
        s += QString::number(i) + tab + oledate::format(e.TIQ, formats.longTime) + tab + e.Port.text() + tab +
             QString::number(e.QUe.MessId) + tab + e.QUe.status + tab + e.QUe.ComChannel + kCrLf;
    }
    return s + kCrLf + QStringLiteral("Print Queue Done");
}

} // namespace zax
