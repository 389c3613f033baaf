#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <vector>

#include "models/ScanResult.h"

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
class StateView;

// The open ports of a scan: "Port", "Service", "Latency". Rows come in the view model's
// order (ascending port) until the user sorts by the Port column; then they keep the
// user's order, also for later results.
class ScanResultsModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ScanResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    void setResults(std::vector<ScanResult> results);
    const std::vector<ScanResult>& sortedResults() const { return m_sorted; }
    bool isDefaultSort() const { return m_isDefaultSort; }

private:
    void resort();

    std::vector<ScanResult> m_results;
    std::vector<ScanResult> m_sorted;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    bool m_isDefaultSort = true;
};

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
    QTableView* m_table;
    ScanResultsModel* m_results;
};

} // namespace wharvel
