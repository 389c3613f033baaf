// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/RemoteScanView.h"

#include <QAction>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "formats/ScanResultFormats.h"
#include "viewmodels/RemoteScanViewModel.h"
#include "views/Contrast.h"
#include "views/ScanResultsModel.h"
#include "views/StateView.h"

namespace wharvel {

namespace {

QLabel* captionLabel(QWidget* parent, const QString& text, double alpha)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    label->setFont(f);
    setTextOpacity(label, alpha);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The port fields accept whole numbers from 0 to 65535; anything else leaves the value.
QLineEdit* portField(QWidget* parent, const QString& placeholder, const QString& name)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(name);
    field->setFixedWidth(70);
    field->setValidator(new QIntValidator(0, 65535, field));
    return field;
}

std::optional<quint16> parsePort(const QString& text)
{
    bool ok = false;
    // Ports are plain digits in every language: "1024", never "1.024".
    const int value = QLocale::c().toInt(text.trimmed(), &ok);
    if (!ok || value < 0 || value > 65535)
        return std::nullopt;
    return static_cast<quint16>(value);
}

} // namespace

RemoteScanView::RemoteScanView(RemoteScanViewModel* viewModel, QWidget* parent)
    : QWidget(parent), m_vm(viewModel)
{
    setObjectName(QStringLiteral("remoteScanView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QLabel(tr("Remote Scan"), this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    big.setBold(true);
    title->setFont(big);
    title->setContentsMargins(16, 8, 16, 8);
    column->addWidget(title);
    auto* topLine = new QFrame(this);
    topLine->setFrameShape(QFrame::HLine);
    topLine->setFrameShadow(QFrame::Sunken);
    column->addWidget(topLine);

    // Input area.
    auto* input = new QWidget(this);
    auto* inputColumn = new QVBoxLayout(input);
    inputColumn->setContentsMargins(16, 16, 16, 16);
    inputColumn->setSpacing(12);
    auto* hostRow = new QHBoxLayout;
    m_host = new QLineEdit(input);
    m_host->setObjectName(QStringLiteral("hostField"));
    m_host->setPlaceholderText(tr("Hostname or IP address"));
    m_host->setAccessibleName(tr("Host to scan"));
    m_host->setClearButtonEnabled(true);
    // Qt's clear button is an unnamed push button to a screen reader; its action names it.
    if (auto* clear = m_host->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setText(tr("Clear host"));
    hostRow->addWidget(m_host, 1);
    m_scan = new QPushButton(tr("Scan"), input);
    m_scan->setObjectName(QStringLiteral("scanButton"));
    m_scan->setAccessibleName(tr("Start scan"));
    m_scan->setAccessibleDescription(tr("Scans the host for open ports"));
    m_scan->setDefault(true);
    m_cancel = new QPushButton(tr("Cancel"), input);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAccessibleName(tr("Cancel scan"));
    hostRow->addWidget(m_scan);
    hostRow->addWidget(m_cancel);
    inputColumn->addLayout(hostRow);

    m_error = new QLabel(input);
    m_error->setObjectName(QStringLiteral("scanError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    QFont small = m_error->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_error->setFont(small);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, errorTextColor(red));
    m_error->setPalette(red);
    inputColumn->addWidget(m_error);

    m_advancedToggle = new QToolButton(input);
    m_advancedToggle->setText(tr("Advanced Options"));
    m_advancedToggle->setCheckable(true);
    m_advancedToggle->setAutoRaise(true);
    m_advancedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    inputColumn->addWidget(m_advancedToggle, 0, Qt::AlignLeft);

    m_advanced = new QWidget(input);
    auto* options = new QVBoxLayout(m_advanced);
    options->setContentsMargins(20, 8, 0, 0);
    options->setSpacing(12);
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(new QLabel(tr("Port range:"), m_advanced));
    m_startPort = portField(m_advanced, tr("Start"), tr("Start port"));
    m_endPort = portField(m_advanced, tr("End"), tr("End port"));
    rangeRow->addWidget(m_startPort);
    rangeRow->addWidget(new QLabel(tr("to"), m_advanced));
    rangeRow->addWidget(m_endPort);
    rangeRow->addStretch(1);
    options->addLayout(rangeRow);

    auto* timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(new QLabel(tr("Timeout:"), m_advanced));
    m_timeout = new QSlider(Qt::Horizontal, m_advanced);
    m_timeout->setRange(1, 20); // half seconds: 0.5 to 10
    m_timeout->setFixedWidth(150);
    m_timeout->setAccessibleName(tr("Connection timeout"));
    m_timeoutText = new QLabel(m_advanced);
    m_timeoutText->setFixedWidth(40);
    timeoutRow->addWidget(m_timeout);
    timeoutRow->addWidget(m_timeoutText);
    timeoutRow->addStretch(1);
    options->addLayout(timeoutRow);

    auto* concurrencyRow = new QHBoxLayout;
    concurrencyRow->addWidget(new QLabel(tr("Concurrency:"), m_advanced));
    m_concurrency = new QSlider(Qt::Horizontal, m_advanced);
    m_concurrency->setRange(1, 50); // tens: 10 to 500
    m_concurrency->setFixedWidth(150);
    m_concurrency->setAccessibleName(tr("Maximum concurrent connections"));
    m_concurrencyText = new QLabel(m_advanced);
    m_concurrencyText->setFixedWidth(40);
    concurrencyRow->addWidget(m_concurrency);
    concurrencyRow->addWidget(m_concurrencyText);
    concurrencyRow->addStretch(1);
    options->addLayout(concurrencyRow);
    inputColumn->addWidget(m_advanced);

    m_progressArea = new QWidget(input);
    auto* progressColumn = new QVBoxLayout(m_progressArea);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(m_progressArea);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progressLabel = captionLabel(m_progressArea, QString(), 1.0);
    progressColumn->addWidget(m_progress);
    progressColumn->addWidget(m_progressLabel);
    inputColumn->addWidget(m_progressArea);
    column->addWidget(input);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);

    // Results area.
    m_resultsStack = new QStackedWidget(this);
    m_empty = new StateView(Symbol::search, tr("No Scan Results"),
                            tr("Enter a hostname or IP address and press Scan."), m_resultsStack);
    m_resultsPanel = new QWidget(m_resultsStack);
    auto* panel = new QVBoxLayout(m_resultsPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(4);
    m_status = captionLabel(m_resultsPanel, QString(), 0.65);
    m_status->setObjectName(QStringLiteral("scanStatus"));
    m_status->setContentsMargins(16, 8, 16, 0);
    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 0, 12, 0);
    statusRow->addWidget(m_status, 1);
    m_export = new QPushButton(tr("Export…"), m_resultsPanel);
    m_export->setObjectName(QStringLiteral("exportResults"));
    m_export->setAccessibleName(tr("Export results"));
    m_export->setAccessibleDescription(tr("Saves the open ports found as CSV or JSON"));
    connect(m_export, &QPushButton::clicked, this, &RemoteScanView::exportResults);
    statusRow->addWidget(m_export, 0, Qt::AlignBottom);
    panel->addLayout(statusRow);
    m_table = new QTableView(m_resultsPanel);
    m_table->setObjectName(QStringLiteral("scanResults"));
    m_table->setAccessibleName(tr("Open ports found"));
    m_results = new ScanResultsModel(this);
    m_table->setModel(m_results);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setMinimumSectionSize(60);
    m_table->horizontalHeader()->resizeSection(0, 80);
    m_table->horizontalHeader()->resizeSection(1, 150);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    panel->addWidget(m_table, 1);
    m_resultsStack->addWidget(m_empty);
    m_resultsStack->addWidget(m_resultsPanel);
    column->addWidget(m_resultsStack, 1);

    // Only the Port column sorts; the first click sorts descending (the rows already
    // ascend), later clicks flip.
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
        if (section != 0)
            return;
        const Qt::SortOrder next =
            m_results->isDefaultSort() || header->sortIndicatorOrder() == Qt::AscendingOrder
                ? Qt::DescendingOrder
                : Qt::AscendingOrder;
        header->setSortIndicator(0, next);
        m_results->sort(0, next);
    });

    // Bindings.
    m_host->setText(m_vm->host());
    // textChanged, not textEdited: assistive technologies set the text programmatically.
    connect(m_host, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t != m_vm->host())
            m_vm->setHost(t);
    });
    connect(m_host, &QLineEdit::returnPressed, this, [this] {
        if (!m_vm->isScanning())
            m_vm->startScan();
    });
    connect(m_vm, &RemoteScanViewModel::hostChanged, this, [this] {
        if (m_host->text() != m_vm->host())
            m_host->setText(m_vm->host());
        updateScanning();
    });
    connect(m_scan, &QPushButton::clicked, this, [this] { m_vm->startScan(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_vm->cancelScan(); });
    connect(m_advancedToggle, &QToolButton::toggled, this,
            [this](bool on) { m_vm->setShowAdvancedOptions(on); });
    connect(m_startPort, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (const auto p = parsePort(t))
            m_vm->setPortRangeStart(*p);
    });
    connect(m_endPort, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (const auto p = parsePort(t))
            m_vm->setPortRangeEnd(*p);
    });
    connect(m_timeout, &QSlider::valueChanged, this, [this](int v) { m_vm->setTimeout(v * 0.5); });
    connect(m_concurrency, &QSlider::valueChanged, this,
            [this](int v) { m_vm->setMaxConcurrent(v * 10); });

    connect(m_vm, &RemoteScanViewModel::isScanningChanged, this, [this] {
        updateScanning();
        updateProgress();
        updateResultsArea();
    });
    connect(m_vm, &RemoteScanViewModel::errorMessageChanged, this, &RemoteScanView::updateError);
    connect(m_vm, &RemoteScanViewModel::showAdvancedOptionsChanged, this,
            &RemoteScanView::updateAdvanced);
    connect(m_vm, &RemoteScanViewModel::portRangeStartChanged, this, [this] {
        if (parsePort(m_startPort->text()) != m_vm->portRangeStart())
            m_startPort->setText(QString::number(m_vm->portRangeStart()));
    });
    connect(m_vm, &RemoteScanViewModel::portRangeEndChanged, this, [this] {
        if (parsePort(m_endPort->text()) != m_vm->portRangeEnd())
            m_endPort->setText(QString::number(m_vm->portRangeEnd()));
    });
    connect(m_vm, &RemoteScanViewModel::timeoutChanged, this, &RemoteScanView::updateTimeout);
    connect(m_vm, &RemoteScanViewModel::maxConcurrentChanged, this,
            &RemoteScanView::updateConcurrency);
    connect(m_vm, &RemoteScanViewModel::progressChanged, this, &RemoteScanView::updateProgress);
    connect(m_vm, &RemoteScanViewModel::statusTextChanged, this, [this] {
        updateProgress();
        updateResultsArea();
    });
    connect(m_vm, &RemoteScanViewModel::portsTotalChanged, this,
            &RemoteScanView::updateResultsArea);
    connect(m_vm, &RemoteScanViewModel::resultsChanged, this, [this] {
        m_results->setResults(m_vm->results());
        m_export->setEnabled(!m_vm->results().empty());
    });

    m_startPort->setText(QString::number(m_vm->portRangeStart()));
    m_endPort->setText(QString::number(m_vm->portRangeEnd()));
    m_results->setResults(m_vm->results());
    m_export->setEnabled(!m_vm->results().empty());
    updateScanning();
    updateError();
    updateAdvanced();
    updateTimeout();
    updateConcurrency();
    updateProgress();
    updateResultsArea();
    setFocusProxy(m_host);
}

QWidget* RemoteScanView::currentResultsArea() const
{
    return m_resultsStack->currentWidget();
}

void RemoteScanView::exportResults()
{
    const auto choice = askExportPath(this, tr("Export Scan Results"), tr("scan"));
    if (choice)
        exportTo(choice->path, choice->format);
}

void RemoteScanView::exportTo(const QString& path, ExportFormat format)
{
    writeExportFile(
        this, path,
        [results = m_vm->results(), format] {
            return format == ExportFormat::json ? scanResultsJson(results) + '\n'
                                                : scanResultsCsv(results);
        },
        [this, path](std::optional<QString> error) {
            if (error) {
                showExportFailure(
                    this,
                    tr("The results could not be saved to “%1”.").arg(QFileInfo(path).fileName()),
                    *error);
            }
            Q_EMIT exportFinished(path, error.value_or(QString()));
        });
}

void RemoteScanView::updateScanning()
{
    const bool scanning = m_vm->isScanning();
    m_scan->setVisible(!scanning);
    m_cancel->setVisible(scanning);
    m_scan->setEnabled(!m_vm->host().trimmed().isEmpty());
}

void RemoteScanView::updateError()
{
    const auto message = m_vm->errorMessage();
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
}

void RemoteScanView::updateAdvanced()
{
    const bool open = m_vm->showAdvancedOptions();
    m_advancedToggle->setChecked(open);
    m_advancedToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    m_advanced->setVisible(open);
}

void RemoteScanView::updateTimeout()
{
    const double t = m_vm->timeout();
    {
        QSignalBlocker block(m_timeout);
        m_timeout->setValue(static_cast<int>(std::lround(t * 2)));
    }
    const QString seconds = QLocale().toString(t, 'f', 1);
    m_timeoutText->setText(tr("%1s").arg(seconds));
    m_timeout->setAccessibleDescription(tr("%1 seconds").arg(seconds));
}

void RemoteScanView::updateConcurrency()
{
    const qint64 n = m_vm->maxConcurrent();
    {
        QSignalBlocker block(m_concurrency);
        m_concurrency->setValue(static_cast<int>(std::clamp<qint64>(n / 10, 1, 50)));
    }
    m_concurrencyText->setText(QLocale().toString(n));
    m_concurrency->setAccessibleDescription(tr("%Ln connection(s)", nullptr, static_cast<int>(n)));
}

void RemoteScanView::updateProgress()
{
    const bool scanning = m_vm->isScanning();
    m_progressArea->setVisible(scanning);
    m_progress->setValue(
        static_cast<int>(std::lround(std::clamp(m_vm->progress(), 0.0, 1.0) * 1000)));
    m_progressLabel->setText(m_vm->statusText().value_or(QString()));
    m_progress->setAccessibleName(m_vm->statusText().value_or(tr("Progress")));
    m_progress->setAccessibleDescription(
        tr("%1% complete").arg(static_cast<int>(std::floor(m_vm->progress() * 100))));
}

void RemoteScanView::updateResultsArea()
{
    if (m_vm->portsTotal() == 0 && !m_vm->isScanning()) {
        m_resultsStack->setCurrentWidget(m_empty);
        return;
    }
    m_resultsStack->setCurrentWidget(m_resultsPanel);
    const auto status = m_vm->statusText();
    const bool showStatus = status && !status->isEmpty() && !m_vm->isScanning();
    m_status->setText(showStatus ? *status : QString());
    m_status->setVisible(showStatus);
}

} // namespace wharvel
