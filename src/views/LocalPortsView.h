// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "models/PortInfo.h"
#include "views/ExportFile.h"
#include "views/ProcessQuitFlow.h"

class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace wharvel {

class ElevationBar;
class ElevationViewModel;
class LocalPortsViewModel;
class PortGroupedView;
class PortTableView;
class Preferences;
class ProcessDetailView;
class ProcessDetailViewModel;
class StateView;
class ToastView;

// Makes the inspector's view model (each screen gets a fresh one, with a fresh resolver).
using DetailViewModelFactory = std::function<ProcessDetailViewModel*(QObject* parent)>;

// The "Local Ports" screen: search, the flat table or the grouped view, empty and error
// states, the toast, the pause and view-mode controls, the inspector and the quit dialogs.
// It holds only view state: the list's state and every quit request are the shared view
// model's, what the inspector shows is the detail view model's.
class LocalPortsView final : public QWidget
{
    Q_OBJECT

public:
    LocalPortsView(LocalPortsViewModel* viewModel, std::shared_ptr<Preferences> preferences,
                   const DetailViewModelFactory& makeDetailViewModel, QWidget* parent = nullptr);
    ~LocalPortsView() override;

    // Its pieces carry object names, for tests and tools that look inside: searchField,
    // clearSearch, closeInspector, flatListButton, groupedListButton, serviceGroupedListButton,
    // pauseButton, screenTitle, subtitle, content (the stack of list and states, with noOpenPorts,
    // scanError and noMatches), otherUsersNotice with otherUsersNoticeText, portTableView,
    // portGroupedView, inspector, toast, quitFlow, and, with elevation,
    // elevationBar and showAllProcessesButton.

    // Offers "Show All Processes…" in the notice and shows the elevation bar over the list.
    // Without it (or when it is not available) the notice only points at the terminal.
    void setElevation(ElevationViewModel* elevation);

    // Toast display time (3 seconds).
    void setToastDuration(int milliseconds);

    // File > Export…: asks where, then saves the list as it is filtered now.
    void exportList();
    // Saves the filtered list to `path` off the GUI thread; exportFinished() tells how it went.
    void exportTo(const QString& path, ExportFormat format);

    // Keeps the table's columns and the inspector's width in the preferences now (they are
    // also kept shortly after each change, and when the screen goes).
    void saveViewState();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // An export ended: `error` is empty when the file was written.
    void exportFinished(const QString& path, const QString& error);

private:
    void buildHeader(QWidget* header);
    void updateContent();
    void updateSubtitle();
    void updatePauseButton();
    void updateViewModeButtons();
    void updateInspector();
    void updateToast();
    void updateNotice();
    void bindQuitFlow();
    std::optional<QuitSubject> quitSubject(std::optional<qint32> pid) const;
    // The pending quit's subject, with what quitting it would really do.
    std::optional<QuitSubject> pendingQuitSubject() const;
    void onSelectedPortChanged(const QString& id);
    void onFilteredPortsChanged();
    void onDetailSubjectChanged();
    // Selects the inspected row again once the table lists it under its current id.
    void selectFollowedRow();
    void closeInspector();
    void deleteSelected();
    void restoreViewState();
    void setTabOrder();
    // Down from the search field: into the list shown, onto its first row when none is
    // current.
    void enterList();
    bool reduceMotion() const;

    LocalPortsViewModel* m_vm;
    std::shared_ptr<Preferences> m_preferences;
    ProcessDetailViewModel* m_detailVM;

    QString m_selectedPortID;
    // The inspected row's id, to select once the table has it (the row's id changes when
    // the scan starts or stops seeing its process).
    QString m_followedRow;
    // The search the table's current rows were filtered with: a list filtered differently
    // is no refresh of it, and its rows are not marked as new or closed.
    QString m_tableSearch;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLineEdit* m_search;
    QAction* m_clearSearch;
    QAction* m_deleteAction;
    QAction* m_findAction;
    QToolButton* m_closeInspector;
    QWidget* m_viewMode;
    QButtonGroup* m_viewModeGroup;
    QToolButton* m_flatButton;
    QToolButton* m_groupedButton;
    QToolButton* m_serviceGroupedButton;
    QToolButton* m_pauseButton;
    QSplitter* m_splitter;
    QWidget* m_contentArea;
    QStackedWidget* m_stack;
    StateView* m_empty;
    StateView* m_error;
    StateView* m_noMatches;
    // The search the shown list was filtered with (the field may be ahead of it).
    QString m_filteredSearch;
    QWidget* m_notice;
    QLabel* m_noticeText;
    QPushButton* m_showAll = nullptr;
    QPointer<ElevationViewModel> m_elevation;
    ElevationBar* m_elevationBar = nullptr;
    PortTableView* m_table;
    PortGroupedView* m_grouped;
    ProcessDetailView* m_inspector;
    ToastView* m_toast;
    QTimer* m_toastTimer;
    QTimer* m_saveTimer;
    ProcessQuitFlow* m_quitFlow;
};

} // namespace wharvel
