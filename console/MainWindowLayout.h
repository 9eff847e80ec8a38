#pragma once

namespace zax {

// What the layout reads of the main window as it stands, in twips.
struct MainWindowGeometry {
    int width = 0;
    int height = 0;
    int frmeQueTop = 0;
    int lbxSystemLogHeight = 0;
    int frmeTCPInputHeight = 0;
};

// Where the resize puts the main window's controls, in twips. Sizes that would come out
// below 0 in a very small window are 0.
struct MainWindowLayout {
    static constexpr int kMinimumHeight = 6000;

    int windowHeight = 0; // at least kMinimumHeight; there is no minimum width
    int tabWidth = 0;     // SSTab1
    int tabHeight = 0;
    int lbTCPProgressLeft = 40;
    int lbTCPProgressWidth = 0;
    int lbComchannelStateLeft = 0;
    int lbComchannelStateWidth = 0;
    int frameWidth = 0; // frmeQue, lbxSystemLog, frmeWatchdog, frmeTCPInput, frmeQueStatus
    int listWidth = 0;  // fgWatchdog, lstTCPLOG
    int txbStatusWidth = 0;
    int txbStatusHeight = 0;
    int frmeQueHeight = 0;
    int lbxSystemLogTop = 0;
    int frmeWatchdogTop = 400;
    int frmeWatchdogHeight = 0;
    int frmeTCPInputTop = 0;
    int fgWatchdogTop = 200;
    int fgWatchdogHeight = 0;
    int lstTCPLOGTop = 200;
    int lstTCPLOGHeight = 0;
    int queueRowLeft = 50; // txbQueue(0) to txbQueue(25)
    int queueRowWidth = 0;
    int queueRowHeight = 290;
};

// The layout that follows the window's size (the window not minimised).
MainWindowLayout layOutMainWindow(const MainWindowGeometry &current);

} // namespace zax
