// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/widgets/UpdatesSettingsTab.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "updates/UpdateSettingsViewModel.h"

namespace wharvel {

UpdatesSettingsTab::UpdatesSettingsTab(Updater& updater, QWidget* parent)
    : QWidget(parent), m_settings(new UpdateSettingsViewModel(updater, this)),
      m_checkSwitch(new QCheckBox(tr("Automatically check for updates"))),
      m_downloadSwitch(new QCheckBox(tr("Automatically download updates"))),
      m_unavailableNote(new QLabel)
{
    setObjectName(QStringLiteral("updatesSettingsTab"));
    m_checkSwitch->setObjectName(QStringLiteral("automaticallyCheckSwitch"));
    m_downloadSwitch->setObjectName(QStringLiteral("automaticallyDownloadSwitch"));

    auto* section = new QGroupBox(tr("Updates"));
    auto* sectionLayout = new QVBoxLayout(section);
    sectionLayout->addWidget(m_checkSwitch);
    sectionLayout->addWidget(m_downloadSwitch);
    m_unavailableNote->setObjectName(QStringLiteral("updatesUnavailableNote"));
    m_unavailableNote->setTextFormat(Qt::PlainText);
    m_unavailableNote->setWordWrap(true);
    sectionLayout->addWidget(m_unavailableNote);
    // Why updates cannot be installed here, when they cannot: a build without a key, or a
    // copy that was not installed from the AppImage or the Debian package.
    QString note = m_settings->unavailableReason();
    if (note.isEmpty())
        note = m_settings->installationNote();
    m_unavailableNote->setText(note);
    m_unavailableNote->setVisible(!note.isEmpty());
    m_checkSwitch->setEnabled(m_settings->canChangeAutomaticChecks());
    m_downloadSwitch->setEnabled(m_settings->canChangeAutomaticDownloads());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(section);
    layout->addStretch(1);

    m_checkSwitch->setChecked(m_settings->automaticallyChecksForUpdates());
    m_downloadSwitch->setChecked(m_settings->automaticallyDownloadsUpdates());
    connect(m_settings, &UpdateSettingsViewModel::canChangeAutomaticDownloadsChanged,
            m_downloadSwitch, &QCheckBox::setEnabled);
    connect(m_checkSwitch, &QCheckBox::toggled, m_settings,
            &UpdateSettingsViewModel::setAutomaticallyChecksForUpdates);
    connect(m_downloadSwitch, &QCheckBox::toggled, m_settings,
            &UpdateSettingsViewModel::setAutomaticallyDownloadsUpdates);
    connect(m_settings, &UpdateSettingsViewModel::automaticallyChecksForUpdatesChanged,
            m_checkSwitch, &QCheckBox::setChecked);
    connect(m_settings, &UpdateSettingsViewModel::automaticallyDownloadsUpdatesChanged,
            m_downloadSwitch, &QCheckBox::setChecked);
}

} // namespace wharvel
