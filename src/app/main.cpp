// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>
#include <cstdio>
#include <optional>

#include "app/MainWindow.h"
#include "app/WharvelApp.h"
#include "settings/Preferences.h"
#include "translations/Translations.h"
#if WHARVEL_ENABLE_UPDATER
#include "updates/widgets/UpdaterController.h"
#endif
#include "views/Icons.h"

namespace {

// --help and --version are answered by a QCoreApplication, before any window system is
// touched, so they work over SSH, in a container, and when the man page is made at build time.
// Returns the exit code when one of them was asked for.
std::optional<int> answerInformationRequest(int argc, char** argv)
{
    QCoreApplication core(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Wharvel: what is listening on this port, and can I stop it?"));
    // Qt's own options (-platform, -stylesheet, ...) are single-dash words; read as clusters of
    // short options, -stylesheet would contain -h.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Unknown options are the window system's to read, so a failed parse is not an error here.
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(core); // prints the help with Qt's own options and exits
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Wharvel"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(WHARVEL_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral("wharvel"));
    if (const std::optional<int> code = answerInformationRequest(argc, argv))
        return *code;

    QApplication app(argc, argv);
    wharvel::installTranslations(app);
    QApplication::setDesktopFileName(QStringLiteral("org.wharvel.Wharvel"));
    wharvel::configureIconTheme();
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.wharvel.Wharvel"),
                                                 QIcon(QStringLiteral(":/wharvel.svg"))));

    wharvel::AppServices services = wharvel::systemServices();

    auto preferences = std::make_shared<wharvel::Preferences>();
#if WHARVEL_ENABLE_UPDATER
    // The updater keeps its settings (the two switches of its tab, the last check time, the
    // skipped version and the first-launch mark) in the application's preferences, the one
    // writer of the settings file.
    services.makeUpdaterController = [preferences](wharvel::UpdaterDelegate& delegate,
                                                   QObject* parent) {
        auto configuration = wharvel::UpdaterConfiguration::fromBuild();
        configuration.preferences = preferences;
        return new wharvel::UpdaterController(true, delegate, std::move(configuration), parent);
    };
#endif

    wharvel::WharvelApp wharvelApp(std::move(services), std::move(preferences));
    wharvelApp.newWindow()->show();
    return app.exec();
}
