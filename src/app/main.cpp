#include <QApplication>
#include <QIcon>

#include "app/MainWindow.h"
#include "app/WharvelApp.h"
#include "services/HostnameResolver.h"
#include "services/PortScanner.h"
#include "services/ProcessManager.h"
#include "services/ProcessReader.h"
#include "services/RemoteScanner.h"
#include "updates/widgets/UpdaterController.h"
#include "viewmodels/Preferences.h"
#include "views/Icons.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wharvel"));
    QApplication::setApplicationVersion(QString::fromLatin1(WHARVEL_VERSION));
    QApplication::setOrganizationName(QStringLiteral("wharvel"));
    QApplication::setDesktopFileName(QStringLiteral("org.wharvel.Wharvel"));
    wharvel::configureIconTheme();
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.wharvel.Wharvel"),
                                                 QIcon(QStringLiteral(":/wharvel.svg"))));

    auto processManager = std::make_shared<wharvel::ProcessManager>();
    wharvel::AppServices services;
    services.portScanner = std::make_shared<wharvel::PortScanner>();
    services.processManager = processManager;
    services.statsReader = processManager;
    services.processReader = std::make_shared<wharvel::ProcessReader>();
    services.remoteScanner = std::make_shared<wharvel::RemoteScanner>();
    services.makeHostnameResolver = [] { return std::make_shared<wharvel::HostnameResolver>(); };

    auto preferences = std::make_shared<wharvel::Preferences>();
    // The updater keeps its settings (the two switches of its tab, the last check time, the
    // skipped version and the first-launch mark) in the application's preferences file.
    services.makeUpdaterController =
        [file = preferences->filePath()](wharvel::UpdaterDelegate& delegate, QObject* parent) {
            auto configuration = wharvel::UpdaterConfiguration::fromBuild();
            configuration.settingsPath = file;
            return new wharvel::UpdaterController(true, delegate, std::move(configuration), parent);
        };

    wharvel::WharvelApp wharvelApp(std::move(services), std::move(preferences));
    wharvelApp.newWindow()->show();
    return app.exec();
}
