#pragma once

#include <QRect>
#include <QSize>
#include <QString>

namespace zax {

// The queue view on the main window's "Queue" tab: the rows txbQueue(0) (the header) to
// txbQueue(25), in the frame frmeQue, and the counter boxes in the frame frmeQueStatus.
// Places and sizes are in twips; the window turns them into pixels.
class QueueViewDisplay {
public:
    static constexpr int kRows = 26; // txbQueue(0) to txbQueue(25)

    virtual ~QueueViewDisplay() = default;
    // Writes `text` into txbQueue(index): 0 the header, 1 to 25 the message rows.
    virtual void txbQueue(int index, const QString &text) = 0;
    // Shows txbQueue(1) to txbQueue(count) and hides txbQueue(count + 1) to txbQueue(25). Each
    // refresh of the view starts with it.
    virtual void showQueueRows(int count) = 0;
    // The current sizes of frmeQue and frmeQueStatus; the layout works its widths out of them.
    struct Frames {
        QSize frmeQue;
        QSize frmeQueStatus;
    };
    virtual Frames queueViewFrames() const = 0;
    // Places the control named `objectName` ("frmeQue", "txbQueue_3", "txbDatabaseHits_1"):
    // the frames within the tab, every other control within its frame.
    virtual void placeQueueControl(const QString &objectName, const QRect &twips) = 0;
    // The width in twips that the label `objectName` needs to show `caption` whole, or its
    // own caption when `caption` is empty; 0 from a display that has no fonts to measure.
    virtual int captionTwips(const QString & /*objectName*/, const QString & /*caption*/) const { return 0; }
};

// What the engine shows on the main window. The window implements it; the engine never
// reads a control's text back. Method names are the names of the controls they write.
class EngineView : public QueueViewDisplay {
public:
    virtual ~EngineView() = default;
    // The caption telling what the switch last received ("NEW MESSAGE 42", "CLIENT READY s02").
    virtual void lbComchannelState(const QString &caption) = 0;
    // The queue size caption ("Input Queue Size = 50").
    virtual void lbQueSize(const QString &caption) = 0;
    // The count of data packets sent to clients.
    virtual void txbOutgoingPkts(const QString &text) = 0;
    // The live entries counted so far in the routing pass.
    virtual void txbInQSize(const QString &text) = 0;
    // The highest live count, and its caption ("MaxQ " and the time it was reached).
    virtual void txbMaxInQ(const QString &text) = 0;
    virtual void lbMaxInQ(const QString &caption) = 0;
};

} // namespace zax
