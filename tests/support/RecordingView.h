#pragma once

#include "engine/EngineView.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <array>
#include <functional>

namespace zax {

// The engine's view as a test sees it: the latest text of each control, the queue view's
// rows and where its controls were placed.
class RecordingView final : public EngineView {
public:
    QString comchannelState = QStringLiteral("No message");
    QString queSize;
    QString outgoingPkts;
    QString inQSize;
    QString maxInQ;
    QString maxInQCaption;
    QStringList inQSizeHistory; // every text written into txbInQSize, in order
    bool keepHistory = true;    // false: inQSizeHistory stays empty (a benchmark runs many passes)

    std::array<QString, kRows> queueRows; // txbQueue(0) to txbQueue(25)
    int shownRows = 25;                   // rows 1 to shownRows are visible
    int refreshes = 0;                    // times the rows were shown anew: each refresh starts so
    // Runs at each showing of the rows, before the engine lets pending events run.
    std::function<void()> onRefresh;
    Frames frames{QSize(9735, 4500), QSize(9735, 700)};
    QHash<QString, QRect> placed;
    // Runs at each caption written into lbComchannelState (a test makes it throw).
    std::function<void()> onComchannelState;

    void lbComchannelState(const QString &caption) override
    {
        comchannelState = caption;
        if (onComchannelState)
            onComchannelState();
    }
    void lbQueSize(const QString &caption) override { queSize = caption; }
    void txbOutgoingPkts(const QString &text) override { outgoingPkts = text; }
    void txbInQSize(const QString &text) override
    {
        inQSize = text;
        if (keepHistory)
            inQSizeHistory.append(text);
    }
    void txbMaxInQ(const QString &text) override { maxInQ = text; }
    void lbMaxInQ(const QString &caption) override { maxInQCaption = caption; }

    void txbQueue(int index, const QString &text) override { queueRows.at(index) = text; }
    void showQueueRows(int count) override
    {
        shownRows = count;
        ++refreshes;
        if (onRefresh)
            onRefresh();
    }
    Frames queueViewFrames() const override { return frames; }
    void placeQueueControl(const QString &objectName, const QRect &twips) override { placed[objectName] = twips; }

    // The texts of the visible message rows, top down.
    QStringList visibleRows() const
    {
        QStringList rows;
        for (int r = 1; r <= shownRows; ++r)
            rows.append(queueRows.at(r));
        return rows;
    }
};

} // namespace zax
