// TfrmVTMain: the program's main window. It owns the project (log path, views, categories and the
// tree of all visits) for the life of the program, and its controls start every command: Refresh
// loads the log, the view list picks the view the graph shows, New and Edit run the view editor,
// the arrow buttons move the selected view's span, the File menu works on project files and
// Options > General opens the options dialog.
// Every handler may throw vt::Error: the connections to buttons and menu items run it through
// Guarded(), which shows the message through the platform and keeps the window open. Handlers
// act only on views 0..ViewCount-1; with no view selected they beep and change nothing.
#pragma once

#include <QMainWindow>
#include <QString>

#include <functional>
#include <optional>

#include "Navigation.h"
#include "Platform.h"
#include "Project.h"
#include "ProjectLock.h"

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QScrollArea;
class QShortcut;
class QTimer;
class QToolButton;

namespace vt {

class BackgroundRefresh;
class LogFollower;
class Platform;
class TModeButton;
class TSummaryView;
class TvtGraph;

// The folder the project's file dialogs (Open, Save As, Export) open in: its file's folder, or
// for a project never saved AppSettings::StartFolder.
QString ProjectFolder(const Project& project);

class TfrmVTMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmVTMain(Platform& platform, QWidget* parent = nullptr);
  ~TfrmVTMain() override;

  Project& project() { return project_; }
  Platform& platform() { return platform_; }

  // The moment "today" and the views' spans are counted from: the computer's clock, on the wall
  // clock of the project's zone when it has one.
  CivilTime Now() const;
  // Runs one command; a vt::Error or other exception it throws is shown in a message box.
  void Guarded(const std::function<void()>& command);
  // ViewList gets one line per view in use, the view's name, in table order; nothing selected.
  void FillViewList();
  // "Quorvane Vantrel", followed by " - " and the project file's name while it has one; "[*]"
  // marks a project changed since it was last opened or saved.
  void ShowCaption();
  // The project changed since it was last opened or saved; the close question asks only then.
  void MarkModified();
  // Opens the project file (vtq) in place of the current project, then shows its views and its
  // name in the caption. Throws vt::Error, leaving everything as it was, when the file is unusable.
  void OpenProjectFile(const QString& path);
  // Recomputes the selected view's series and redraws the graph at once, without animation.
  void RefreshView();
  // The index of the selected view, or -1 when no line of ViewList is selected.
  int SelectedView() const;
  // Selects the view at `index` and shows it as a click does; -1 selects nothing and empties
  // the chart and the span text.
  void ChooseView(int index);

  QListWidget* viewList() const { return viewList_; }
  TvtGraph* graph() const { return view_; }
  QScrollArea* scrollBox() const { return scrollBox_; }
  QLabel* visitsTotal() const { return visitsTotal_; }
  QLabel* visitsToday() const { return visitsToday_; }
  QTimer* animate() const { return animate_; }
  TModeButton* refreshButton() const { return refresh_; }
  TModeButton* newButton() const { return new_; }
  TModeButton* editButton() const { return edit_; }
  TModeButton* deleteButton() const { return delete_; }
  TModeButton* navMode() const { return navMode_; }
  TModeButton* bigLeft() const { return bigLeft_; }
  TModeButton* bigRight() const { return bigRight_; }
  TModeButton* left() const { return left_; }
  TModeButton* right() const { return right_; }
  TModeButton* graphText() const { return graphText_; }
  QAction* newFileAction() const { return newFile_; }
  QAction* openAction() const { return open_; }
  QAction* appendAction() const { return append_; }
  QAction* saveAction() const { return save_; }
  QAction* saveAsAction() const { return saveAs_; }
  QAction* printAction() const { return print_; }
  QAction* exportAction() const { return export_; }
  QAction* htmlReportAction() const { return htmlReport_; }
  QAction* copyAction() const { return copy_; }
  QAction* exitAction() const { return exit_; }
  QAction* generalAction() const { return general_; }
  // The keyboard's commands of the View menu.
  QAction* refreshAction() const { return refreshKey_; }
  QAction* newViewAction() const { return newViewKey_; }
  QAction* editViewAction() const { return editViewKey_; }
  QAction* deleteViewAction() const { return deleteViewKey_; }
  QAction* chartOrListAction() const { return chartOrListKey_; }
  QAction* summaryAction() const { return summaryKey_; }
  // The summary display mode's tables (shown when the mode key shows "Summary").
  TSummaryView* summaryView() const { return summary_; }
  QAction* navModeAction() const { return navModeKey_; }
  // Alt+Shift+Left, Alt+Left, Alt+Right, Alt+Shift+Right.
  QAction* stepAction(int i) const { return stepKeys_[i]; }
  // The status bar's current message: progress, outcomes of commands and refusals.
  QString statusText() const;
  // What a status message speaks of; a message goes when that changes, so none outlives its
  // moment: a refusal (Command) when another view is shown, what was read or opened (Visits,
  // Project) when the visits change again.
  enum class Topic { Command, Visits, Project };
  void Say(const QString& text, Topic topic);
  // Clears the message when it speaks of the topic.
  void Unsay(Topic topic);
  // The status bar's lasting text: the span of the view shown.
  QString spanText() const;
  // The selected view's total over its span, beside the span.
  QString totalText() const;
  // The zone whose wall clock the project's times are on, beside them; empty as written.
  QString zoneText() const;

  // Refresh on the worker thread (VTMainRefresh.cpp). RefreshClick starts it and returns; while
  // it runs the worker owns the visit tree and the commands that touch the tree are disabled.
  bool Loading() const;
  BackgroundRefresh* refreshRun() const { return refreshRun_; }
  QProgressBar* loadBar() const { return loadBar_; }
  QToolButton* cancelLoadButton() const { return cancelLoad_; }
  // Asks a running Refresh to stop at the next line boundary (Cancel, Escape).
  void CancelRefresh();
  // Follows the log while the project's FollowLog is on: a change of its files starts a quiet
  // Refresh that updates the counters, the status line and the selected view in place.
  void UpdateFollowing();
  LogFollower* follower() const { return follower_; }
  QLabel* followText() const { return followText_; }

  // The desktop's side (VTMainDesktop.cpp): settings kept between runs, recent files, drops.
  QMenu* recentMenu() const { return recentMenu_; }
  // File > Open Recent's item: a file no longer there leaves the list with a message; otherwise
  // the close question, then the file opens.
  void OpenRecentFile(const QString& path);
  // A file dropped on the window: a project (.vtq) opens after the close question; any other file
  // becomes the log, which is then read.
  void OpenDroppedFile(const QString& path);

 public slots:
  void RefreshClick();
  void ViewListClick();
  void NewClick();
  void EditClick();
  void NavModeClick();
  void BigLeftClick();
  void LeftClick();
  void RightClick();
  void BigRightClick();
  // The mode key: chart, list, summary, then chart again.
  void GraphTextClick();
  // View > Summary: the summary display mode.
  void SummaryClick();
  // A double click on a row of the summary: a new view of the selected view's span broken down
  // by that row alone, shown as a chart.
  void SummaryRowChosen(int table, int row);
  void AnimateTimer();
  void GeneralClick();
  // Delete: removes the selected view after asking (VTMainCommands.cpp).
  void DeleteClick();
  // File > New: the close question, then an empty project.
  void NewFileClick();
  // File > Print: the chart or the list as shown, under its view's name and span.
  void PrintClick();
  // The project commands of the File menu (VTMainFile.cpp).
  void OpenClick();
  void AppendClick();
  void SaveClick();
  void SaveAsClick();
  // The series shown, out of the program (VTMainExport.cpp): Edit > Copy puts its lines (period,
  // tab, count) on the clipboard; File > Export > Series or chart... writes it as CSV or the
  // graph as PNG, by the name's suffix. With no view shown they only beep.
  void CopyClick();
  void ExportClick();
  // File > Export > HTML report...: every view of the project in one page to share (Report.h),
  // as the report tool's --html writes it. With no views it only beeps.
  void HtmlReportClick();

 public:
  // Writes the shown series to the file: a name ending in .png gets the graph's picture, any
  // other CSV. Throws vt::Error naming the file when it cannot be written; the old file then
  // stays as it was.
  void ExportTo(const QString& path);
  // Writes the HTML report of the project, counted now, to the file; throws vt::Error naming the
  // file when it cannot be written, and the old file then stays as it was.
  void HtmlReportTo(const QString& path);

 public:
  // True when the window may close; closeEvent asks it.
  bool FormCloseQuery();
  // With a Refresh running, asks whether to stop it; on Yes it stops and hands the tree back.
  // False when the Refresh goes on.
  bool StopRefreshBeforeClose();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenu();
  void BuildLeftPanel();
  void BuildTopPanel();
  void BuildGraphPanel();
  void BuildNavigation(QWidget* strip);
  void WireCommands();
  void LayOutPanels();
  void AddViewLine(const QString& name);
  // A beep and, in the status bar, why the command did nothing.
  void Refuse(const QString& why);
  // After Open, Append, New and start-up: the counters of the project's visits, its views with
  // none chosen, an empty chart and no span text.
  void ShowProject();
  // Saves as Save does; false when the user cancelled the file dialog, or the question about a
  // file changed on disk, or chose to reload it.
  bool SaveForClose();
  bool SaveAsForClose();
  // Before a save over the project's file: Overwrite when the file is as the window last read or
  // wrote it, else what the user chooses.
  DiskChoice ChangedOnDisk(const std::string& path);
  void BuildViewMenu();
  void SetTabOrder();
  bool ViewListMouseEvent(QEvent* event);
  void ShowCounts(const VisitCounts& counts);
  // Options' Times: puts the project on the zone's clock ("" as written) as ChangeTimeZone does,
  // asking first when its visits are moved or its logs read again (which starts on the worker, as
  // a Refresh does); false when the user said no. Throws vt::Error, changing nothing, when the
  // change is refused.
  bool ChangeTimes(const std::string& zone);
  // Reads the logs again onto the zone's clock on the worker (BackgroundRefresh::StartReadAgain).
  void StartReadAgain(const std::string& zone, std::string secret);
  void FinishReadAgain(bool stopped);
  // The load bar, Cancel and the message of a Refresh shown while it runs; the tree's commands off.
  void ShowLoadStarted(const QString& text);
  // The threads a Refresh loads on: Options' choice, else the cores free now.
  int RefreshThreads() const;
  // The visits changed: the counters, and the selected view's chart or list recomputed in place.
  void ShowVisits(const VisitCounts& counts);
  void BuildLoadBar();
  void ShowLoadProgress();
  void FinishRefresh();
  void FinishFollowedRefresh();
  void FinishShownRefresh(bool stopped);
  void SayFollowProblem(const std::string& message);
  void StopRefreshNow();
  void EnableTreeCommands(bool on);
  // Starts the worker; a hashing project whose secret cannot be read starts none and throws, or
  // when quiet says so in the following text.
  void StartRefresh(bool quiet);
  // The secret a Refresh of the project needs: none unless it hashes addresses, then what the
  // file this computer keeps for it holds. Throws vt::Error with what to do when there is none.
  std::string AddressSecret() const;
  void FollowRefresh();
  void ShowFollowedRefresh(const RefreshOutcome& outcome);
  // A quiet Refresh holding the tree is waited for, and its tree taken back, before a command.
  void TakeTreeBack();
  // One arrow button: a step in the mode the mode button shows; a refused step only beeps.
  void Navigate(NavSide side, NavStep step);
  void ComputeSelected(int index);
  void ScrollToOpening(LogTime now);
  void ShowSpan(int index);
  // The summary display: whether it is shown, its tables for view `index` (-1: none), and the
  // display the mode key's picture `glyph` stands for (1 chart, 2 list, 3 summary).
  bool SummaryShown() const;
  void ShowSummary(int index, LogTime now);
  void ShowDisplay(int glyph);
  void AddRecentMenu(QMenu* file);
  void FillRecentMenu();
  // The project file's name goes first in the recent list and its folder is kept.
  void RememberProjectFile();
  void RememberProjectFolder(const QString& projectPath);
  void UseLogFile(const QString& path);
  void RememberLogFolder(const QString& logPath);
  void RestoreWindowGeometry();
  void KeepOnScreen();
  void SaveWindowGeometry();

  Platform& platform_;
  Project project_;
  // The project file as the window last opened or saved it; none before either.
  std::optional<FileStamp> diskStamp_;
  bool fillingList_ = false;  // selection changes made by the program are no clicks
  bool mouseOnList_ = false;  // a mouse press on ViewList is handled as its click

  QWidget* body_ = nullptr;
  QFrame* panel1_ = nullptr;
  QFrame* panel2_ = nullptr;
  QFrame* panel7_ = nullptr;
  QFrame* panel8_ = nullptr;

  QListWidget* viewList_ = nullptr;
  TvtGraph* view_ = nullptr;
  QScrollArea* scrollBox_ = nullptr;
  QLabel* visitsTotal_ = nullptr;
  QLabel* visitsToday_ = nullptr;
  QTimer* animate_ = nullptr;
  TModeButton* refresh_ = nullptr;
  TModeButton* new_ = nullptr;
  TModeButton* edit_ = nullptr;
  TModeButton* delete_ = nullptr;
  TModeButton* navMode_ = nullptr;
  TModeButton* bigLeft_ = nullptr;
  TModeButton* bigRight_ = nullptr;
  TModeButton* left_ = nullptr;
  TModeButton* right_ = nullptr;
  TModeButton* graphText_ = nullptr;
  TSummaryView* summary_ = nullptr;
  VisitFilter::LeftOut leftOut_;  // by the last count, for the Options dialog
  QAction* newFile_ = nullptr;
  QAction* open_ = nullptr;
  QAction* append_ = nullptr;
  QAction* save_ = nullptr;
  QAction* saveAs_ = nullptr;
  QAction* print_ = nullptr;
  QAction* export_ = nullptr;
  QAction* htmlReport_ = nullptr;
  QAction* copy_ = nullptr;
  QAction* exit_ = nullptr;
  QAction* general_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QLabel* spanText_ = nullptr;
  QLabel* totalText_ = nullptr;
  QLabel* zoneText_ = nullptr;
  QAction* refreshKey_ = nullptr;
  QAction* newViewKey_ = nullptr;
  QAction* editViewKey_ = nullptr;
  QAction* deleteViewKey_ = nullptr;
  QAction* chartOrListKey_ = nullptr;
  QAction* summaryKey_ = nullptr;
  QAction* navModeKey_ = nullptr;
  QAction* stepKeys_[4] = {};
  BackgroundRefresh* refreshRun_ = nullptr;
  QProgressBar* loadBar_ = nullptr;
  QToolButton* cancelLoad_ = nullptr;
  QTimer* loadTimer_ = nullptr;
  QShortcut* escape_ = nullptr;
  LogFollower* follower_ = nullptr;
  QLabel* followText_ = nullptr;
  bool quietLoad_ = false;      // the running Refresh follows the log: nothing is disabled
  bool followPending_ = false;  // the log changed during a Refresh
  QString said_;                // the status message, kept while a menu's empty hints pass
  Topic saidTopic_ = Topic::Command;
};

}  // namespace vt
