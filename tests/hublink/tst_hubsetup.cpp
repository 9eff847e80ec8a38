// The hub setup dialog offscreen: it shows the three values, "&Ok" takes the boxes as they
// stand, "&Cancel" takes nothing, and a port that is not 1 to 65535 keeps it open.
#include "hublink/HubSetup.h"
#include "hublink/windows/frmHubSetup.h"
#include "platform/Prompt.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace zax;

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

} // namespace

class TestHubSetup : public QObject {
    Q_OBJECT

    static QLineEdit *box(QWidget &w, int i)
    {
        return w.findChild<QLineEdit *>(QStringLiteral("txtHubSetup_%1").arg(i));
    }
    static void click(QWidget &w, int i)
    {
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("cmdControl_%1").arg(i)), Qt::LeftButton);
    }

private Q_SLOTS:
    void showsTheValues()
    {
        Values v;
        ScriptedPrompt prompt;
        frmHubSetup d(v, prompt);
        QCOMPARE(d.windowTitle(), QStringLiteral("Form1"));
        QCOMPARE(box(d, 0)->text(), QStringLiteral("s01"));
        QCOMPARE(box(d, 1)->text(), QStringLiteral("10.1.2.3"));
        QCOMPARE(box(d, 2)->text(), QStringLiteral("7001"));
        QCOMPARE(box(d, 1)->geometry(), QRect(98, 24, 116, 19));
        QCOMPARE(d.findChild<QPushButton *>(QStringLiteral("cmdControl_0"))->text(), QStringLiteral("&Ok"));
        QCOMPARE(d.findChild<QPushButton *>(QStringLiteral("cmdControl_1"))->text(), QStringLiteral("&Cancel"));
        QCOMPARE(d.size(), QSize(218, 100));
    }

    // The texts are taken as they stand, blanks and all.
    void okTakesTheBoxes()
    {
        Values v;
        ScriptedPrompt prompt;
        frmHubSetup d(v, prompt);
        d.show();
        box(d, 0)->setText(QStringLiteral(" x9"));
        box(d, 1)->setText(QStringLiteral("hub.example "));
        box(d, 2)->setText(QStringLiteral("65535"));
        click(d, 0);
        QCOMPARE(v.id, QStringLiteral(" x9"));
        QCOMPARE(v.address, QStringLiteral("hub.example "));
        QCOMPARE(v.port, 65535);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(prompt.shown().isEmpty());
    }

    void okWithUnchangedBoxesKeepsTheValues()
    {
        Values v;
        ScriptedPrompt prompt;
        frmHubSetup d(v, prompt);
        d.show();
        click(d, 0);
        QCOMPARE(v.id, QStringLiteral("s01"));
        QCOMPARE(v.address, QStringLiteral("10.1.2.3"));
        QCOMPARE(v.port, 7001);
        QVERIFY(!d.isVisible());
    }

    void cancelTakesNothing()
    {
        Values v;
        ScriptedPrompt prompt;
        frmHubSetup d(v, prompt);
        d.show();
        box(d, 0)->setText(QStringLiteral("x99"));
        box(d, 1)->setText(QStringLiteral("elsewhere"));
        box(d, 2)->setText(QStringLiteral("9000"));
        click(d, 1);
        QCOMPARE(v.id, QStringLiteral("s01"));
        QCOMPARE(v.address, QStringLiteral("10.1.2.3"));
        QCOMPARE(v.port, 7001);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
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
        Values v;
        ScriptedPrompt prompt;
        frmHubSetup d(v, prompt);
        d.show();
        box(d, 0)->setText(QStringLiteral("x99"));
        box(d, 1)->setText(QStringLiteral("elsewhere"));
        box(d, 2)->setText(port);
        click(d, 0);
        QCOMPARE(prompt.shown(),
                 QStringList{QStringLiteral("Form1: Server Port must be a whole number from 1 to 65535")});
        QVERIFY(d.isVisible());
        QCOMPARE(box(d, 1)->text(), QStringLiteral("elsewhere"));
        QCOMPARE(v.id, QStringLiteral("s01"));
        QCOMPARE(v.address, QStringLiteral("10.1.2.3"));
        QCOMPARE(v.port, 7001);

        // Mended, the same dialog takes all three.
        box(d, 2)->setText(QStringLiteral(" 7002 "));
        click(d, 0);
        QVERIFY(!d.isVisible());
        QCOMPARE(v.port, 7002);
        QCOMPARE(v.id, QStringLiteral("x99"));
    }
};

QTEST_MAIN(TestHubSetup)
#include "tst_hubsetup.moc"
