// SPDX-License-Identifier: GPL-3.0-or-later
// The window in the user's language, offscreen. CTest runs this with LANGUAGE=es and
// LANG=C.UTF-8 (the language from LANGUAGE, numbers in the C locale's format), and its first
// case again with only LANG=es_ES.UTF-8.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <chrono>
#include <memory>

#include <gmock/gmock.h>

#include "app/MainWindow.h"
#include "app/SettingsDialog.h"
#include "app/SidebarView.h"
#include "app/WharvelApp.h"
#include "models/PortFiltering.h"
#include "settings/Preferences.h"
#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/QtWait.h"
#include "translations/Translations.h"
#include "viewmodels/LocalPortsViewModel.h"
#include "viewmodels/RemoteScanViewModel.h"
#include "viewmodels/SocketOwnerTexts.h"
#include "views/ModelTexts.h"
#include "views/PortGroupedModel.h"
#include "views/PortTableModel.h"
#include "views/ProcessDetailView.h"
#include "views/ProcessFigureTexts.h"
#include "views/RemoteScanView.h"
#include "views/ScanResultsModel.h"

namespace wharvel {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

const QLocale english(QLocale::English, QLocale::UnitedStates);

// Every text a screen shows or names a control with.
void collectTexts(QWidget* root, QSet<QString>& texts)
{
    auto add = [&texts](const QString& text) {
        if (!text.trimmed().isEmpty())
            texts.insert(text);
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        add(w->accessibleName());
        add(w->accessibleDescription());
        add(w->toolTip());
        if (auto* label = qobject_cast<QLabel*>(w))
            add(label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            add(button->text());
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            add(edit->placeholderText());
        if (auto* box = qobject_cast<QGroupBox*>(w))
            add(box->title());
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i));
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                add(combo->itemText(i));
        }
        if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i) {
                add(list->item(i)->text());
                add(list->item(i)->data(Qt::AccessibleTextRole).toString());
            }
        }
        if (auto* header = qobject_cast<QHeaderView*>(w); header && header->model()) {
            for (int i = 0; i < header->count(); ++i)
                add(header->model()->headerData(i, header->orientation()).toString());
        }
        for (QAction* action : w->actions()) {
            add(action->text());
            if (action->menu())
                add(action->menu()->title());
        }
    }
}

class TranslatedWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_scanner = std::make_shared<NiceMock<test::MockPortScanner>>();
        ON_CALL(*m_scanner, scanLocalPorts())
            .WillByDefault(Return(PortScanOutcome{std::vector<PortInfo>{}}));
        m_remote = std::make_shared<NiceMock<test::MockRemoteScanner>>();
    }

    void TearDown() override
    {
        closeWindow();
        QLocale::setDefault(QLocale::system());
        installTranslations(*qApp);
    }

    // The application with one shown window, built after the translation is in place, the
    // way main() does it.
    MainWindow& openWindow()
    {
        AppServices services;
        services.portScanner = m_scanner;
        services.remoteScanner = m_remote;
        m_app = std::make_unique<WharvelApp>(
            services, std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("w.ini"))));
        m_window.reset(m_app->newWindow());
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window->show();
        LocalPortsViewModel* vm = m_app->context().localPorts;
        EXPECT_TRUE(test::waitUntil([&] { return vm->isTimerActive() && !vm->isRefreshing(); }));
        return *m_window;
    }

    void closeWindow()
    {
        m_window.reset();
        m_app.reset();
    }

    // The texts of the local ports screen, the remote scan screen and the settings window.
    QSet<QString> everyScreensTexts()
    {
        QSet<QString> texts;
        MainWindow& window = openWindow();
        collectTexts(&window, texts);
        window.sidebar()->setSelection(SidebarItem::remoteScan);
        EXPECT_NE(window.remoteScanView(), nullptr);
        m_app->context().remoteScan->setShowAdvancedOptions(true);
        collectTexts(&window, texts);
        m_app->showSettings();
        collectTexts(m_app->settingsDialog(), texts);
        m_app->settingsDialog()->close();
        closeWindow();
        return texts;
    }

    WharvelApp& app() { return *m_app; }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<NiceMock<test::MockPortScanner>> m_scanner;
    std::shared_ptr<NiceMock<test::MockRemoteScanner>> m_remote;
    std::unique_ptr<WharvelApp> m_app;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(TranslatedWindowTest, TheEnvironmentPicksSpanishForOurTextsAndQtsOwn)
{
    ASSERT_TRUE(qgetenv("LANGUAGE") == "es" || qgetenv("LANG").startsWith("es_"))
        << "run through CTest, which sets LANGUAGE or LANG";
    installTranslations(*qApp);
    EXPECT_EQ(translationLanguage().language(), QLocale::Spanish);

    MainWindow& window = openWindow();
    QStringList menus;
    for (QAction* action : window.menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus, (QStringList{QStringLiteral("&Archivo"), QStringLiteral("&Ver"),
                                  QStringLiteral("Ay&uda")}));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Puertos locales — Wharvel"));
    auto* search = window.findChild<QLineEdit*>(QStringLiteral("searchField"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->accessibleName(), QStringLiteral("Filtrar puertos"));
    QStringList headers;
    const PortTableModel model;
    for (int column = 0; column < PortTableModel::columnCount_; ++column)
        headers << model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_THAT(headers, ::testing::IsSupersetOf(
                             {QStringLiteral("Puerto"), QStringLiteral("Estado"),
                              QStringLiteral("Proceso"), QStringLiteral("Dirección local")}));
    closeWindow();

    // Qt's own texts (standard buttons, the line edit's menu) come in the same language.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&'),
              QStringLiteral("Cancelar"));
}

TEST_F(TranslatedWindowTest, NoTextOfTheWindowStaysEnglishInSpanish)
{
    installTranslations(*qApp, english);
    const QSet<QString> englishTexts = everyScreensTexts();
    ASSERT_TRUE(englishTexts.contains(QStringLiteral("Local Ports")));
    installTranslations(*qApp, QLocale(QLocale::Spanish, QLocale::Spain));
    const QSet<QString> spanishTexts = everyScreensTexts();
    ASSERT_TRUE(spanishTexts.contains(QStringLiteral("Puertos locales")));

    // Names, shortcuts and texts that read the same in both languages.
    const QSet<QString> same = {
        QStringLiteral("Wharvel"),
        QStringLiteral("General"),
        QStringLiteral("Ctrl+,"),
        QStringLiteral("Ctrl+R"),
        QStringLiteral("Ctrl+?"),
        QStringLiteral("support@wharvel.app"),
        QStringLiteral("CPU"),
        QStringLiteral("PID 0"),
        // The inspector's pid line as its tooltip (for when it is cut).
        Qt::convertFromPlainText(QStringLiteral("PID 0"), Qt::WhiteSpacePre),
    };
    QSet<QString> untranslated = englishTexts;
    untranslated.intersect(spanishTexts);
    untranslated.subtract(same);
    // Numbers (the default port range, timeout and concurrency) are not words.
    untranslated.removeIf([](const QString& text) {
        return !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
    });
    EXPECT_TRUE(untranslated.isEmpty())
        << untranslated.values().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(TranslatedWindowTest, StatesServicesAndPluralsInBothLanguages)
{
    struct Case
    {
        QLocale language;
        QString oneSocket, twoSockets, oneSecond, threeSeconds, oneGroupPort, listen, dhcp;
    };
    const Case cases[] = {
        {english, QStringLiteral("1 socket belongs to another user's process."),
         QStringLiteral("2 sockets belong to other users' processes."), QStringLiteral("1 second"),
         QStringLiteral("3 seconds"), QStringLiteral("(1 port)"), QStringLiteral("Listen"),
         QStringLiteral("DHCP Server")},
        {QLocale(QLocale::Spanish, QLocale::Spain),
         QStringLiteral("1 socket pertenece a procesos de otros usuarios."),
         QStringLiteral("2 sockets pertenecen a procesos de otros usuarios."),
         QStringLiteral("1 segundo"), QStringLiteral("3 segundos"), QStringLiteral("(1 puerto)"),
         QStringLiteral("Escuchando"), QStringLiteral("Servidor DHCP")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.name().toStdString());
        installTranslations(*qApp, c.language);
        EXPECT_EQ(SocketOwnerTexts::otherUsersNotice(1), c.oneSocket);
        EXPECT_EQ(SocketOwnerTexts::otherUsersNotice(2), c.twoSockets);
        const auto choices = SettingsDialog::intervalChoices();
        ASSERT_GE(choices.size(), 2);
        EXPECT_EQ(choices[0].first, c.oneSecond);
        EXPECT_EQ(choices[1].first, c.threeSeconds);
        EXPECT_EQ(
            QCoreApplication::translate("wharvel::PortGroupedView", "(%Ln port(s))", nullptr, 1),
            c.oneGroupPort);
        EXPECT_EQ(socketStateText(SocketState::listen), c.listen);
        EXPECT_EQ(serviceText("DHCP Server"), c.dhcp);
        // A name that is the same in every language passes through.
        EXPECT_EQ(serviceText("PostgreSQL"), QStringLiteral("PostgreSQL"));
    }
    // Every state the table can show has its Spanish name.
    installTranslations(*qApp, QLocale(QLocale::Spanish, QLocale::Spain));
    for (SocketState state : allSocketStates) {
        EXPECT_NE(socketStateText(state).toStdString(), std::string(displayName(state)))
            << displayName(state);
    }
}

// Counts and figures follow the locale's number format; ports are plain digits everywhere.
TEST_F(TranslatedWindowTest, CountsTakeTheLocalesFormatPortsNever)
{
    installTranslations(*qApp, QLocale(QLocale::Spanish, QLocale::Spain));
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    EXPECT_EQ(SocketOwnerTexts::otherUsersNotice(12345),
              QStringLiteral("12.345 sockets pertenecen a procesos de otros usuarios."));

    PortInfo port = test::makePort(7, "db", 50000);
    PortTableModel table;
    table.setPorts({port});
    ASSERT_TRUE(test::waitUntil([&] { return !table.isUpdating(); }));
    EXPECT_EQ(table.index(0, PortTableModel::portColumn).data().toString(),
              QStringLiteral("50000"));
    EXPECT_EQ(table.index(0, PortTableModel::portColumn).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("50000 TCP"));
    PortGroupedModel grouped;
    grouped.setGroups(groupPorts({port}));
    EXPECT_EQ(grouped.index(0, 0, grouped.index(0, 0)).data(PortGroupedModel::portTextRole),
              QStringLiteral("50000/TCP"));
    ScanResultsModel results;
    ScanResult open;
    open.port = 50000;
    open.isOpen = true;
    open.latency = std::chrono::microseconds(45600);
    results.setResults({open});
    EXPECT_EQ(results.index(0, 0).data().toString(), QStringLiteral("50000"));
    EXPECT_EQ(results.index(0, 2).data().toString(), QStringLiteral("45,6 ms"));
    EXPECT_EQ(cpuText(12.5), QStringLiteral("12,5 %"));

    // The remote scan's port range reads and takes plain digits.
    MainWindow& window = openWindow();
    window.sidebar()->setSelection(SidebarItem::remoteScan);
    RemoteScanViewModel* vm = app().context().remoteScan;
    vm->setShowAdvancedOptions(true);
    vm->setPortRangeStart(10000);
    vm->setPortRangeEnd(20000);
    QLineEdit* start = nullptr;
    QLineEdit* end = nullptr;
    for (auto* field : window.findChildren<QLineEdit*>()) {
        if (field->accessibleName() == QStringLiteral("Puerto inicial"))
            start = field;
        if (field->accessibleName() == QStringLiteral("Puerto final"))
            end = field;
    }
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(start->text(), QStringLiteral("10000"));
    EXPECT_EQ(end->text(), QStringLiteral("20000"));
    end->setText(QStringLiteral("30000"));
    EXPECT_EQ(vm->portRangeEnd(), 30000);
}

} // namespace
} // namespace wharvel
