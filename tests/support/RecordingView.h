#pragma once

#include "engine/EngineView.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace zax {

// The engine's view as a test sees it: the latest text of each control and the rows listed.
class RecordingView final : public EngineView {
public:
    QString comchannelState = QStringLiteral("No message");
    QString queSize;
    QString outgoingPkts;
    QList<int> activityEntries;
    QString inQSize;
    QString maxInQ;
    QString maxInQCaption;
    QStringList inQSizeHistory; // every text written into txbInQSize, in order
    int refreshes = 0;
    // Runs at each queue view refresh, before the engine lets pending events run.
    std::function<void()> onRefresh;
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
    void AddActivityEntry(int index) override { activityEntries.append(index); }
    void txbInQSize(const QString &text) override
    {
        inQSize = text;
        inQSizeHistory.append(text);
    }
    void txbMaxInQ(const QString &text) override { maxInQ = text; }
    void lbMaxInQ(const QString &caption) override { maxInQCaption = caption; }
    void RefreshQueueView() override
    {
        ++refreshes;
        if (onRefresh)
            onRefresh();
    }
};

} // namespace zax
