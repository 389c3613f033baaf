// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace wharvel {

class Preferences;
class RemoteScanViewModel;

// The settings window. The General tab holds the refresh interval, the clearing of the
// scan history and the support contact; further tabs (updates) are added with addTab().
class SettingsDialog final : public QDialog
{
    Q_OBJECT

public:
    SettingsDialog(std::shared_ptr<Preferences> preferences, RemoteScanViewModel* remoteScan,
                   QString supportEmail, QWidget* parent = nullptr);

    // Adds a tab after General.
    void addTab(QWidget* page, const QIcon& icon, const QString& title);

    QTabWidget* tabs() const { return m_tabs; }
    QComboBox* refreshIntervalPicker() const { return m_interval; }
    // System, Light or Dark; stored under SettingsKeys::appearance().
    QComboBox* appearancePicker() const { return m_appearance; }
    // Marks the rows that came and went at each refresh.
    QCheckBox* highlightChangesBox() const { return m_highlightChanges; }
    QPushButton* clearHistoryButton() const { return m_clearHistory; }
    QLabel* emailLabel() const { return m_email; }
    QPushButton* openMailButton() const { return m_openMail; }

    // The choices of the picker: label and stored seconds.
    static QList<std::pair<QString, double>> intervalChoices();

private:
    void showStoredInterval();

    std::shared_ptr<Preferences> m_preferences;
    RemoteScanViewModel* m_remoteScan;
    QString m_supportEmail;
    QTabWidget* m_tabs;
    QComboBox* m_interval;
    QCheckBox* m_highlightChanges;
    QComboBox* m_appearance;
    QPushButton* m_clearHistory;
    QLabel* m_email;
    QPushButton* m_openMail;
};

} // namespace wharvel
