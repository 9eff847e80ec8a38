// The picture of the main window for the documentation:
//   ZAX_CONFIG=zax.ini zax-screenshot --out main-window.png [--rows N] [--showing TEXT]
// Runs the switch exactly as zax-switch does, always offscreen and unattended. Once the
// queue view shows at least N message rows (default 1) that contain TEXT (say a status
// word the clients answered; default any row) it renders the main window into
// the PNG file, prints "saved PATH" and ends as "Exit" does; SIGTERM and SIGINT end it
// earlier. The exit status is that of the switch, or 3 when the file could not be written.
#include "console/SwitchProgram.h"
#include "console/frmSwitch.h"
#include "platform/SettingsFile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace {

// The message rows the queue view shows now that contain `text` (row 0 is its header).
int shownQueueRows(zax::frmSwitch &window, const QString &text)
{
    int shown = 0;
    for (int k = 1; k < zax::frmSwitch::kQueueRows; ++k) {
        const auto *row = window.findChild<QLineEdit *>(QStringLiteral("txbQueue_%1").arg(k));
        if (row && !row->isHidden() && !row->text().trimmed().isEmpty() && row->text().contains(text))
            ++shown;
    }
    return shown;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the running switch's main window into a PNG file"));
    parser.addHelpOption();
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("The PNG file to write."),
                                       QStringLiteral("path"));
    const QCommandLineOption rowsOption(QStringLiteral("rows"),
                                        QStringLiteral("Queue view rows to wait for before the picture."),
                                        QStringLiteral("count"), QStringLiteral("1"));
    const QCommandLineOption showingOption(
        QStringLiteral("showing"), QStringLiteral("Text each of those rows must contain."), QStringLiteral("text"));
    parser.addOptions({outOption, rowsOption, showingOption});
    parser.process(app);
    bool rowsOk = false;
    const int rows = parser.value(rowsOption).toInt(&rowsOk);
    const QString out = parser.value(outOption);
    const QString showing = parser.value(showingOption);
    if (out.isEmpty() || !rowsOk || rows < 0 || rows >= zax::frmSwitch::kQueueRows) {
        std::fprintf(stderr, "zax-screenshot: bad arguments (see --help)\n");
        return 2;
    }

    const zax::SettingsFile settings;
    zax::SwitchProgram program(settings, true);
    zax::routeTerminationSignals(program);
    bool written = true;
    QTimer watch;
    watch.setInterval(500);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        zax::frmSwitch &window = program.mainWindow();
        if (shownQueueRows(window, showing) < rows)
            return;
        watch.stop();
        written = window.grab().save(out, "PNG");
        std::printf(written ? "saved %s\n" : "zax-screenshot: cannot write %s\n", qPrintable(out));
        std::fflush(stdout);
        program.exit();
    });
    watch.start();
    const int status = program.run();
    return written ? status : 3;
}
