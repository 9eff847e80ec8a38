// The hub setup dialog offscreen: it shows the three values and its texts whole, "&Ok" takes
// the boxes as they stand, "&Cancel" takes nothing, and a port that is not 1 to 65535 keeps
// it open.
#include "hublink/HubSetup.h"
#include "hublink/windows/frmHubSetup.h"
#include "platform/Prompt.h"
#include "tests/support/WindowTexts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace zax;
using zax::test::textRoom;

namespace {

struct Values final : HubSetupValues {
    QString id = QStringLiteral("s01");
    QString address = QStringLiteral("10.1.2.3");
    std::int32_t port = 7001;

    QString SetupUserId() const override { return id; }
    void setSetupUserId(const QString &v) override { id = v; }
    QString RemoteAddress() const override { return address; }
    void setRemoteAddress(const QString &v) override { address = v; }
    std::int32_t RemotePort() const override { return port; }
    void setRemotePort(std::int32_t v) override { port = v; }
};

// The dialog open over the values above.
struct OpenDialog {
    Values v;
    ScriptedPrompt prompt;
    frmHubSetup d{v, prompt};

    OpenDialog() { d.show(); }
    QLineEdit *box(int i) { return d.findChild<QLineEdit *>(QStringLiteral("txtHubSetup_%1").arg(i)); }
    QPushButton *button(int i) { return d.findChild<QPushButton *>(QStringLiteral("cmdControl_%1").arg(i)); }
    void type(const QString &id, const QString &address, const QString &port)
    {
        box(0)->setText(id);
        box(1)->setText(address);
        box(2)->setText(port);
    }
    void click(int i) { QTest::mouseClick(button(i), Qt::LeftButton); }
    bool unchanged() const
    {
        return v.id == QStringLiteral("s01") && v.address == QStringLiteral("10.1.2.3") && v.port == 7001;
    }
};

} // namespace

class TestHubSetup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheValues()
    {
        OpenDialog o;
        QCOMPARE(o.d.windowTitle(), QStringLiteral("Form1"));
        QCOMPARE(o.box(0)->text(), QStringLiteral("s01"));
        QCOMPARE(o.box(1)->text(), QStringLiteral("10.1.2.3"));
        QCOMPARE(o.box(2)->text(), QStringLiteral("7001"));
        QCOMPARE(o.button(0)->text(), QStringLiteral("&Ok"));
        QCOMPARE(o.button(1)->text(), QStringLiteral("&Cancel"));
        // The layout's places and sizes, the boxes and buttons moved right by as much as the
        // labels beside them needed and the dialog wider by the same.
        QCOMPARE(o.box(1)->size(), QSize(116, 19));
        QCOMPARE(o.box(1)->y(), 24);
        QCOMPARE(o.button(1)->pos() - o.box(1)->pos(), QPoint(154 - 98, 71 - 24));
        QCOMPARE(o.d.size() - QSize(o.box(1)->x(), 0), QSize(218 - 98, 100));
    }

    // Every caption shows whole in its font and the boxes hold the longest values they take
    // (an address of 15 characters, a port of 5 digits) without scrolling; every control lies
    // inside the dialog and none runs into another.
    void textsShowWhole()
    {
        OpenDialog o;
        o.type(QStringLiteral("s99"), QStringLiteral("255.255.255.255"), QStringLiteral("65535"));
        for (const QLabel *l : o.d.findChildren<QLabel *>())
            QVERIFY2(l->contentsRect().width() >= l->fontMetrics().horizontalAdvance(l->text()),
                     qPrintable(l->objectName()));
        for (const QPushButton *b : o.d.findChildren<QPushButton *>())
            QVERIFY2(textRoom(b) >= b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width(),
                     qPrintable(b->objectName()));
        for (const QLineEdit *e : o.d.findChildren<QLineEdit *>())
            QVERIFY2(textRoom(e) >= e->fontMetrics().horizontalAdvance(e->text()), qPrintable(e->objectName()));

        const QList<QWidget *> controls = o.d.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        QCOMPARE(controls.size(), 9);
        for (const QWidget *c : controls) {
            QVERIFY2(o.d.rect().contains(c->geometry()), qPrintable(c->objectName()));
            for (const QWidget *other : controls)
                QVERIFY2(other == c || !other->geometry().intersects(c->geometry()),
                         qPrintable(c->objectName() + QStringLiteral(" runs into ") + other->objectName()));
        }
    }

    // The texts are taken as they stand, blanks and all.
    void okTakesTheBoxes()
    {
        OpenDialog o;
        o.type(QStringLiteral(" x9"), QStringLiteral("hub.example "), QStringLiteral("65535"));
        o.click(0);
        QCOMPARE(o.v.id, QStringLiteral(" x9"));
        QCOMPARE(o.v.address, QStringLiteral("hub.example "));
        QCOMPARE(o.v.port, 65535);
        QVERIFY(!o.d.isVisible());
        QCOMPARE(o.d.result(), int(QDialog::Accepted));
        QVERIFY(o.prompt.shown().isEmpty());
    }

    void okWithUnchangedBoxesKeepsTheValues()
    {
        OpenDialog o;
        o.click(0);
        QVERIFY(o.unchanged());
        QVERIFY(!o.d.isVisible());
    }

    void cancelTakesNothing()
    {
        OpenDialog o;
        o.type(QStringLiteral("x99"), QStringLiteral("elsewhere"), QStringLiteral("9000"));
        o.click(1);
        QVERIFY(o.unchanged());
        QVERIFY(!o.d.isVisible());
        QCOMPARE(o.d.result(), int(QDialog::Rejected));
    }

    // A port that is not a whole number from 1 to 65535: a message, the dialog stays open
    // with the boxes as typed, and none of the three values changes.
    void badPortIsRefused_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("empty") << QString();
        QTest::newRow("letters") << QStringLiteral("hub");
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("negative") << QStringLiteral("-1");
        QTest::newRow("above 65535") << QStringLiteral("65536");
        QTest::newRow("beyond 32 bits") << QStringLiteral("4294967297");
        QTest::newRow("fraction") << QStringLiteral("7001.5");
        QTest::newRow("trailing text") << QStringLiteral("7001x");
    }
    void badPortIsRefused()
    {
        QFETCH(QString, port);
        OpenDialog o;
        o.type(QStringLiteral("x99"), QStringLiteral("elsewhere"), port);
        o.click(0);
        QCOMPARE(o.prompt.shown(),
                 QStringList{QStringLiteral("Form1: Server Port must be a whole number from 1 to 65535")});
        QVERIFY(o.d.isVisible());
        QCOMPARE(o.box(1)->text(), QStringLiteral("elsewhere"));
        QVERIFY(o.unchanged());

        // Mended, the same dialog takes all three.
        o.box(2)->setText(QStringLiteral(" 7002 "));
        o.click(0);
        QVERIFY(!o.d.isVisible());
        QCOMPARE(o.v.port, 7002);
        QCOMPARE(o.v.id, QStringLiteral("x99"));
    }
};

QTEST_MAIN(TestHubSetup)
#include "tst_hubsetup.moc"
