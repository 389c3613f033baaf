// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "views/ExportFile.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace wharvel {

class RemoteScanViewModel;
class ScanResultsModel;
class StateView;

// The "Remote Scan" screen: host field, Scan / Cancel, advanced options, progress, and the
// table of open ports. All state is the shared view model's.
class RemoteScanView final : public QWidget
{
    Q_OBJECT

public:
    explicit RemoteScanView(RemoteScanViewModel* viewModel, QWidget* parent = nullptr);

    QLineEdit* hostField() const { return m_host; }
    QPushButton* scanButton() const { return m_scan; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* errorLabel() const { return m_error; }
    QToolButton* advancedToggle() const { return m_advancedToggle; }
    QWidget* advancedOptions() const { return m_advanced; }
    QLineEdit* startPortField() const { return m_startPort; }
    QLineEdit* endPortField() const { return m_endPort; }
    QSlider* timeoutSlider() const { return m_timeout; }
    QSlider* concurrencySlider() const { return m_concurrency; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* statusLabel() const { return m_status; }
    StateView* emptyState() const { return m_empty; }
    QTableView* resultsTable() const { return m_table; }
    ScanResultsModel* resultsModel() const { return m_results; }
    QWidget* currentResultsArea() const;
    QPushButton* exportButton() const { return m_export; }

    // Asks where, then saves the open ports found; exportFinished() tells how it went.
    void exportResults();
    void exportTo(const QString& path, ExportFormat format);

Q_SIGNALS:
    // An export ended: `error` is empty when the file was written.
    void exportFinished(const QString& path, const QString& error);

private:
    void updateScanning();
    void updateError();
    void updateAdvanced();
    void updateProgress();
    void updateResultsArea();
    void updateTimeout();
    void updateConcurrency();

    RemoteScanViewModel* m_vm;
    QLineEdit* m_host;
    QPushButton* m_scan;
    QPushButton* m_cancel;
    QLabel* m_error;
    QToolButton* m_advancedToggle;
    QWidget* m_advanced;
    QLineEdit* m_startPort;
    QLineEdit* m_endPort;
    QSlider* m_timeout;
    QLabel* m_timeoutText;
    QSlider* m_concurrency;
    QLabel* m_concurrencyText;
    QWidget* m_progressArea;
    QProgressBar* m_progress;
    QLabel* m_progressLabel;
    QStackedWidget* m_resultsStack;
    StateView* m_empty;
    QWidget* m_resultsPanel;
    QLabel* m_status;
    QPushButton* m_export;
    QTableView* m_table;
    ScanResultsModel* m_results;
};

} // namespace wharvel
