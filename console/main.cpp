// zax-switch: the message switch. Its settings file comes from ZAX_CONFIG (else
// /etc/zax/zax.ini). Without a display it runs unattended on the offscreen platform.
#include "console/SwitchProgram.h"
#include "platform/SettingsFile.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char **argv)
{
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (noDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool unattended = QApplication::platformName() == QLatin1String("offscreen");

    const zax::SettingsFile settings;
    zax::SwitchProgram program(settings, unattended);
    zax::routeTerminationSignals(program);
    return program.run();
}
