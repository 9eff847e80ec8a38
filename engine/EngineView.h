#pragma once

#include <QString>

namespace zax {

// What the engine shows on the main window. The window implements it; the engine never
// reads a control back. Method names are the names of the controls they write.
class EngineView {
public:
    virtual ~EngineView() = default;
    // The caption telling what the switch last received ("NEW MESSAGE 42", "CLIENT READY s02").
    virtual void lbComchannelState(const QString &caption) = 0;
    // The queue size caption ("Input Queue Size = 50").
    virtual void lbQueSize(const QString &caption) = 0;
    // The count of data packets sent to clients.
    virtual void txbOutgoingPkts(const QString &text) = 0;
    // Lists the message of queue entry `index` in the queue view.
    virtual void AddActivityEntry(int index) = 0;
};

} // namespace zax
