// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SettingsDialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "settings/Preferences.h"
#include "settings/SettingsKeys.h"
#include "settings/StoredValue.h"
#include "viewmodels/RemoteScanViewModel.h"
#include "views/Appearance.h"
#include "views/Contrast.h"
#include "views/Icons.h"
#include "views/LocalPortsView.h"

namespace wharvel {

QList<std::pair<QString, double>> SettingsDialog::intervalChoices()
{
    QList<std::pair<QString, double>> choices;
    for (const int seconds : {1, 3, 5, 10})
        choices.append({tr("%Ln second(s)", nullptr, seconds), double(seconds)});
    return choices;
}

SettingsDialog::SettingsDialog(std::shared_ptr<Preferences> preferences,
                               RemoteScanViewModel* remoteScan, QString supportEmail,
                               QWidget* parent)
    : QDialog(parent), m_preferences(std::move(preferences)), m_remoteScan(remoteScan),
      m_supportEmail(std::move(supportEmail))
{
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(tr("Settings"));
    auto* outer = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    outer->addWidget(m_tabs);
    setMinimumWidth(400);

    auto* general = new QWidget(m_tabs);
    auto* column = new QVBoxLayout(general);

    auto* generalBox = new QGroupBox(tr("General"), general);
    auto* generalForm = new QFormLayout(generalBox);
    m_interval = new QComboBox(generalBox);
    m_interval->setObjectName(QStringLiteral("refreshInterval"));
    m_interval->setAccessibleName(tr("Refresh interval"));
    // The list that drops down is a control of its own to a screen reader.
    m_interval->view()->setAccessibleName(tr("Refresh interval"));
    for (const auto& [label, seconds] : intervalChoices())
        m_interval->addItem(label, seconds);
    generalForm->addRow(tr("Refresh interval"), m_interval);
    m_highlightChanges = new QCheckBox(tr("Highlight new and closed connections"), generalBox);
    m_highlightChanges->setObjectName(QStringLiteral("highlightChanges"));
    m_highlightChanges->setAccessibleDescription(
        tr("New rows are tinted for a few seconds; closed ones stay greyed for one refresh"));
    m_highlightChanges->setChecked(
        !m_preferences ||
        storedBool(*m_preferences, SettingsKeys::highlightChanges()).value_or(true));
    connect(m_highlightChanges, &QCheckBox::toggled, this, [this](bool on) {
        if (m_preferences)
            m_preferences->setValue(SettingsKeys::highlightChanges(), on);
    });
    generalForm->addRow(QString(), m_highlightChanges);
    m_appearance = new QComboBox(generalBox);
    m_appearance->setObjectName(QStringLiteral("appearance"));
    m_appearance->setAccessibleName(tr("Appearance"));
    m_appearance->view()->setAccessibleName(tr("Appearance"));
    m_appearance->setAccessibleDescription(tr("Fully applied the next time Wharvel starts"));
    m_appearance->setToolTip(m_appearance->accessibleDescription());
    m_appearance->addItem(tr("System"), appearanceText(Appearance::system));
    m_appearance->addItem(tr("Light"), appearanceText(Appearance::light));
    m_appearance->addItem(tr("Dark"), appearanceText(Appearance::dark));
    m_appearance->setCurrentIndex(m_appearance->findData(appearanceText(appearanceFromText(
        m_preferences ? m_preferences->value(SettingsKeys::appearance()).toString() : QString()))));
    connect(m_appearance, &QComboBox::activated, this, [this](int index) {
        const Appearance chosen = appearanceFromText(m_appearance->itemData(index).toString());
        if (m_preferences)
            m_preferences->setValue(SettingsKeys::appearance(), appearanceText(chosen));
        applyAppearance(chosen);
    });
    generalForm->addRow(tr("Appearance"), m_appearance);
    column->addWidget(generalBox);

    auto* scanBox = new QGroupBox(tr("Remote Scan"), general);
    auto* scanRow = new QVBoxLayout(scanBox);
    m_clearHistory = new QPushButton(tr("Clear Scan History"), scanBox);
    scanRow->addWidget(m_clearHistory, 0, Qt::AlignLeft);
    column->addWidget(scanBox);

    auto* supportBox = new QGroupBox(tr("Support"), general);
    auto* supportForm = new QFormLayout(supportBox);
    m_email = new QLabel(m_supportEmail, supportBox);
    m_email->setTextFormat(Qt::PlainText);
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTextOpacity(m_email, 0.65);
    supportForm->addRow(tr("Email"), m_email);
    m_openMail = new QPushButton(tr("Open in Mail"), supportBox);
    supportForm->addRow(QString(), m_openMail);
    column->addWidget(supportBox);
    column->addStretch(1);
    m_tabs->addTab(general, symbolIcon(Symbol::settings), tr("General"));

    showStoredInterval();
    connect(m_interval, &QComboBox::activated, this, [this](int index) {
        if (m_preferences && index >= 0)
            m_preferences->setRefreshInterval(m_interval->itemData(index).toDouble());
    });
    if (m_preferences)
        connect(m_preferences.get(), &Preferences::refreshIntervalChanged, this,
                &SettingsDialog::showStoredInterval);
    auto updateClear = [this] {
        m_clearHistory->setEnabled(!m_remoteScan->recentHosts().isEmpty());
    };
    updateClear();
    connect(m_remoteScan, &RemoteScanViewModel::recentHostsChanged, this, updateClear);
    connect(m_clearHistory, &QPushButton::clicked, this,
            [this] { m_remoteScan->clearRecentHosts(); });
    connect(m_openMail, &QPushButton::clicked, this, [this] {
        QUrl url;
        url.setScheme(QStringLiteral("mailto"));
        url.setPath(m_supportEmail);
        QDesktopServices::openUrl(url);
    });
}

void SettingsDialog::addTab(QWidget* page, const QIcon& icon, const QString& title)
{
    m_tabs->addTab(page, icon, title);
}

void SettingsDialog::showStoredInterval()
{
    // A stored value that is none of the choices (2.0, say) selects nothing.
    const double stored = m_preferences ? m_preferences->refreshInterval() : 3.0;
    int index = -1;
    for (int i = 0; i < m_interval->count(); ++i) {
        if (m_interval->itemData(i).toDouble() == stored)
            index = i;
    }
    m_interval->setCurrentIndex(index);
}

} // namespace wharvel
