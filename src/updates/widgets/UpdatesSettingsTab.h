// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace wharvel {

class Updater;
class UpdateSettingsViewModel;

// The settings window's "Updates" tab: one "Updates" section with the two automatic-update
// switches. It makes its own UpdateSettingsViewModel from the updater when it is created.
// In a build without an update key the switches are disabled and a note says why.
class UpdatesSettingsTab final : public QWidget
{
    Q_OBJECT

public:
    explicit UpdatesSettingsTab(Updater& updater, QWidget* parent = nullptr);

    UpdateSettingsViewModel& settings() const { return *m_settings; }

private:
    UpdateSettingsViewModel* m_settings;
    QCheckBox* m_checkSwitch;
    QCheckBox* m_downloadSwitch;
    QLabel* m_unavailableNote;
};

} // namespace wharvel
