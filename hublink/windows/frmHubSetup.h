#pragma once

#include <QDialog>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zax {

class HubSetupValues;
class Prompt;

// The hub setup dialog: the link's identifier setting, the hub's address and port. "&Ok"
// takes the three boxes and closes; "&Cancel" (or Escape) closes and changes nothing. A
// port that is not a whole number from 1 to 65535 is refused with a message and the
// dialog stays open. The values and the prompt must outlive the dialog.
class frmHubSetup : public QDialog {
    Q_OBJECT

public:
    frmHubSetup(HubSetupValues &values, Prompt &prompt, QWidget *parent = nullptr);

    // Fills the boxes from the values.
    void Form_Load();
    // 0 "&Ok", 1 "&Cancel".
    void cmdControl_Click(int Index);

private:
    // Widens each label to its caption where the place it was given cuts it; the boxes and
    // buttons move right by the most any label grew, and the dialog widens with them, so
    // that every label keeps its gap to the boxes and the boxes their alignment.
    void showCaptionsWhole();

    HubSetupValues &values_;
    Prompt &prompt_;
    std::array<QLineEdit *, 3> txtHubSetup;
    std::array<QPushButton *, 2> cmdControl;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Image1;
};

} // namespace zax
