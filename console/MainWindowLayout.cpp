/*
 * Computes the places and sizes of the main window's controls from its current geometry, without
 * touching a control. Each size derives from one set before it, so the order of the assignments
 * matters.
 */
#include "console/MainWindowLayout.h"

#include <algorithm>

namespace zax {

namespace {

int size(int twips)
{
    return std::max(twips, 0);
}

} // namespace

MainWindowLayout layOutMainWindow(const MainWindowGeometry &current)
{
    MainWindowLayout l;
    // A window 5000 high is laid out as if 6000 high, which gives a tabHeight of 4700.
    l.windowHeight = std::max(current.height, MainWindowLayout::kMinimumHeight);

    l.tabWidth = size(current.width - 300);
    l.lbTCPProgressWidth = size(l.tabWidth / 2 - 20);
    l.lbComchannelStateWidth = l.lbTCPProgressWidth;
    l.lbComchannelStateLeft = l.lbTCPProgressWidth + 60;
    l.frameWidth = size(l.tabWidth - 300);
    l.listWidth = size(l.frameWidth - 150);
    l.txbStatusWidth = size(l.tabWidth - 150);

    l.tabHeight = size(l.windowHeight - 1300);
    l.frmeQueHeight = size(l.tabHeight - current.lbxSystemLogHeight - 1150);
    l.lbxSystemLogTop = current.frmeQueTop + l.frmeQueHeight + 50;
    // 550 is the frame's top of 400, the gap of 50 and 100 left free: unless clamped, frmeTCPInput
    // ends 100 above the tab's bottom.
    l.frmeWatchdogHeight = size(l.tabHeight - current.frmeTCPInputHeight - 550);
    l.frmeTCPInputTop = l.frmeWatchdogTop + l.frmeWatchdogHeight + 50;
    l.fgWatchdogHeight = size(l.frmeWatchdogHeight - 300);
    l.lstTCPLOGHeight = size(current.frmeTCPInputHeight - 200);
    l.txbStatusHeight = size(l.tabHeight - 900);

    l.queueRowWidth = size(l.frameWidth - 100);
    return l;
}

} // namespace zax
