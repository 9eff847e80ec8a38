// zax-switch: the message switch. Its settings file comes from ZAX_CONFIG (else
// /etc/zax/zax.ini). Without a display it runs unattended on the offscreen platform.
#include "console/SwitchProgram.h"
#include "console/log/QtMessageRoute.h"
#include "platform/Clock.h"
#include "platform/SettingsFile.h"
#include "platform/StandardError.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char **argv)
{
    // A settings file that cannot be read is refused before anything starts.
    const zax::SettingsFile settings;
    if (const QString refusal = settings.refusal(); !refusal.isEmpty()) {
        zax::writeToStandardError(refusal);
        return EXIT_FAILURE;
    }
    // Qt's messages wait for the switch log from the making of the application on.
    const zax::SystemClock clock;
    zax::QtMessageRoute qtMessages(clock);
    qtMessages.install();

    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (noDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool unattended = QApplication::platformName() == QLatin1String("offscreen");

    zax::SwitchProgram program(settings, unattended);
    program.routeQtMessages(qtMessages);
    zax::routeTerminationSignals(program);
    return program.run();
}
