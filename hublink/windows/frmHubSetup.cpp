/*
 * Builds a small fixed-size dialog from coordinates in twips, fills its three boxes from the
 * values and hands the edited texts back when the user confirms. The constructor makes the
 * controls, lets showCaptionsWhole() shift them and then calls Form_Load(), so both find every
 * control in place. Box 0 holds the identifier, 1 the address and 2 the port, and takeHubSetup()
 * gets the texts in that order. The dialog changes the values through that call only, and
 * cancelling skips it.
 */
#include "hublink/windows/frmHubSetup.h"

#include "hublink/HubSetup.h"
#include "hublink/windows/CaptionFit.h"
#include "platform/Prompt.h"
#include "platform/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace zax {

namespace {

QLabel *label(QWidget *parent, const char *name, const QString &text, QRect place)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    return l;
}

} // namespace

frmHubSetup::frmHubSetup(HubSetupValues &values, Prompt &prompt, QWidget *parent)
    : QDialog(parent), values_(values), prompt_(prompt)
{
    setObjectName(QStringLiteral("frmHubSetup"));
    setWindowTitle(QStringLiteral("Form1"));
    // 3270 by 1500 twips come out as 218 by 100 pixels; showCaptionsWhole() may widen this
    // afterwards.
    setFixedSize(twips::toPixels(3270), twips::toPixels(1500));

    const std::array<QRect, 3> boxes = {twips::rect(1470, 0, 1755, 285), twips::rect(1470, 360, 1740, 285),
                                        twips::rect(1470, 720, 1740, 285)};
    for (int i = 0; i < 3; ++i) {
        txtHubSetup[i] = new QLineEdit(this);
        txtHubSetup[i]->setObjectName(QStringLiteral("txtHubSetup_%1").arg(i));
        txtHubSetup[i]->setGeometry(boxes[i]);
    }
    Label3 = label(this, "Label3", QStringLiteral("Client Identifer"), twips::rect(165, 45, 1275, 255));
    Label1 = label(this, "Label1", QStringLiteral("Server Address"), twips::rect(105, 375, 1305, 255));
    Label2 = label(this, "Label2", QStringLiteral("Server Port"), twips::rect(420, 750, 1005, 255));
    Image1 = label(this, "Image1", QString(), twips::rect(120, 1020, 480, 480));
    // The label needs its place first, because its size, 32 by 32 pixels, is the size asked of the
    // icon.
    Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(Image1->size()));

    const std::array<QString, 2> captions = {QStringLiteral("&Ok"), QStringLiteral("&Cancel")};
    const std::array<QRect, 2> places = {twips::rect(1455, 1065, 810, 375), twips::rect(2310, 1065, 885, 375)};
    for (int i = 0; i < 2; ++i) {
        cmdControl[i] = new QPushButton(captions[i], this);
        cmdControl[i]->setObjectName(QStringLiteral("cmdControl_%1").arg(i));
        cmdControl[i]->setGeometry(places[i]);
        // An exception must not travel back through Qt's event dispatch, so it ends inside the
        // handler.
        connect(cmdControl[i], &QPushButton::clicked, this, [this, i] {
            try {
                cmdControl_Click(i);
            } catch (...) {
                // the dialog stays as it is
            }
        });
    }
    showCaptionsWhole();
    Form_Load();
}

void frmHubSetup::showCaptionsWhole()
{
    // Starting from 0 keeps the boxes from moving left. If the labels grow by 0, 12 and 5 pixels,
    // the boxes, the buttons and the right edge all move by 12.
    int grown = 0;
    for (QLabel *l : {Label1, Label2, Label3}) {
        const int before = l->width();
        fitCaption(l);
        grown = std::max(grown, l->width() - before);
    }
    for (QWidget *w :
         std::initializer_list<QWidget *>{txtHubSetup[0], txtHubSetup[1], txtHubSetup[2], cmdControl[0], cmdControl[1]})
        w->move(w->x() + grown, w->y());
    setFixedSize(width() + grown, height());
}

void frmHubSetup::Form_Load()
{
    const HubSetupTexts texts = hubSetupTexts(values_);
    txtHubSetup[1]->setText(texts.address);
    txtHubSetup[2]->setText(texts.port);
    txtHubSetup[0]->setText(texts.userId);
}

void frmHubSetup::cmdControl_Click(int Index)
{
    if (Index == 0) {
        const auto refused =
            takeHubSetup(values_, {txtHubSetup[0]->text(), txtHubSetup[1]->text(), txtHubSetup[2]->text()});
        // A result here is the text of the refusal, and returning early keeps the dialog open with
        // what was typed.
        if (refused) {
            prompt_.inform(windowTitle(), *refused);
            txtHubSetup[2]->setFocus();
            return;
        }
        accept();
        return;
    }
    reject();
}

} // namespace zax
