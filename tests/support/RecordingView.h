#pragma once

#include "engine/EngineView.h"

#include <QList>
#include <QStringList>

namespace zax {

// The engine's view as a test sees it: the latest text of each control and the rows listed.
class RecordingView final : public EngineView {
public:
    QString comchannelState = QStringLiteral("No message");
    QString queSize;
    QString outgoingPkts;
    QList<int> activityEntries;

    void lbComchannelState(const QString &caption) override { comchannelState = caption; }
    void lbQueSize(const QString &caption) override { queSize = caption; }
    void txbOutgoingPkts(const QString &text) override { outgoingPkts = text; }
    void AddActivityEntry(int index) override { activityEntries.append(index); }
};

} // namespace zax
