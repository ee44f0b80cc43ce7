// Refresh in the main window: the log is read on a worker thread (BackgroundRefresh) while the
// window keeps drawing and taking input. Meanwhile the worker owns the visit tree, so every
// command that reads or changes it is disabled; the status bar shows a progress bar with a
// Cancel button, and Escape cancels too. A cancelled Refresh keeps every line it read.
//
// With "Follow the log" on, a change of the log's files starts a quiet Refresh: no sound, nothing
// disabled, no progress bar; when it ends, the counters, the status line and the selected view's
// chart are updated in place. A command that comes meanwhile first waits for it (the reading of
// what a log gained takes moments) and takes the tree back.
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <string>
#include <utility>
#include <vector>

#include "Addresses.h"
#include "AppSettings.h"
#include "BackgroundRefresh.h"
#include "Error.h"
#include "Graph.h"
#include "LogFollower.h"
#include "LogSet.h"
#include "ModeBtn.h"
#include "Platform.h"
#include "ProjectZone.h"
#include "RefreshSummary.h"
#include "SpanText.h"
#include "VTMain.h"

namespace vt {

void TfrmVTMain::BuildLoadBar() {
  refreshRun_ = new BackgroundRefresh(this);
  connect(refreshRun_, &BackgroundRefresh::Ended, this, &TfrmVTMain::FinishRefresh);
  loadBar_ = new QProgressBar(this);
  loadBar_->setFixedSize(160, 13);
  loadBar_->setTextVisible(false);
  loadBar_->setRange(0, 1000);
  cancelLoad_ = new QToolButton(this);
  cancelLoad_->setText(tr("Cancel"));
  cancelLoad_->setAutoRaise(true);
  cancelLoad_->setFixedHeight(17);
  cancelLoad_->setToolTip(tr("Stop reading the log (Esc); what was read stays"));
  connect(cancelLoad_, &QToolButton::clicked, this, &TfrmVTMain::CancelRefresh);
  statusBar()->addPermanentWidget(loadBar_);
  statusBar()->addPermanentWidget(cancelLoad_);
  loadBar_->hide();
  cancelLoad_->hide();
  // The bar follows the worker's counters a few times a second instead of the worker posting
  // every block it reads.
  loadTimer_ = new QTimer(this);
  loadTimer_->setInterval(50);
  connect(loadTimer_, &QTimer::timeout, this, &TfrmVTMain::ShowLoadProgress);
  follower_ = new LogFollower(this);
  connect(follower_, &LogFollower::Changed, this, &TfrmVTMain::FollowRefresh);
  followText_ = new QLabel(this);
  followText_->setObjectName("followText");
  statusBar()->addPermanentWidget(followText_);
  followText_->hide();
  escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape_->setEnabled(false);
  connect(escape_, &QShortcut::activated, this, &TfrmVTMain::CancelRefresh);
}

bool TfrmVTMain::Loading() const {
  return refreshRun_->Running();
}

void TfrmVTMain::RefreshClick() {
  Guarded([this] {
    if (Loading()) {
      platform_.Beep();
      return;
    }
    if (project_.LogFileName.empty()) {
      Refuse(tr("No log to read: choose one in Options > General"));
      return;
    }
    StartRefresh(false);
  });
}

std::string TfrmVTMain::AddressSecret() const {
  if (project_.Addresses != AddressMode::Hashed) return {};
  const QString file = AppSettings().AddressSecretFile();
  if (file.isEmpty()) {
    throw Error(tr("The project hashes addresses: choose the file of its secret in Options > "
                   "General, on the Addresses tab")
                    .toStdString());
  }
  return ReadAddressSecret(QFile::encodeName(file).toStdString());
}

void TfrmVTMain::StartRefresh(bool quiet) {
  std::string secret;
  try {
    secret = AddressSecret();
  } catch (const Error& error) {
    if (!quiet) throw;
    SayFollowProblem(error.what());
    return;
  }
  quietLoad_ = quiet;
  if (!quiet) {
    platform_.PlaySound("LoadLog");
    ShowLoadStarted(tr("Reading the log..."));
  }
  refreshRun_->Start(project_, Now(), RefreshThreads(), std::move(secret));
}

void TfrmVTMain::StartReadAgain(const std::string& zone, std::string secret) {
  // Throws, before anything is shown or changed, when the logs cannot be read again.
  refreshRun_->StartReadAgain(project_, zone, NowInZone(platform_.Now(), zone), RefreshThreads(),
                              std::move(secret));
  quietLoad_ = false;
  ShowLoadStarted(tr("Reading the logs again..."));
}

void TfrmVTMain::ShowLoadStarted(const QString& text) {
  EnableTreeCommands(false);
  loadBar_->setValue(0);
  loadBar_->show();
  cancelLoad_->show();
  escape_->setEnabled(true);
  Say(text, Topic::Visits);
  loadTimer_->start();
}

int TfrmVTMain::RefreshThreads() const {
  const int chosen = AppSettings().LoadThreads();
  return chosen > 0 ? chosen : DefaultThreads(platform_.Cores());
}

void TfrmVTMain::CancelRefresh() {
  if (!Loading() || refreshRun_->Stopping()) return;
  refreshRun_->Stop();
  Say(tr("Stopping..."), Topic::Visits);
}

void TfrmVTMain::ShowLoadProgress() {
  const uint64_t total = refreshRun_->BytesTotal();
  const uint64_t done = std::min(refreshRun_->BytesDone(), total);
  loadBar_->setValue(total == 0 ? 0 : static_cast<int>(done * 1000 / total));
  if (refreshRun_->Stopping()) return;
  const int percent = total == 0 ? 0 : static_cast<int>(done * 100 / total);
  Say(tr("Reading the log... %1%").arg(percent), Topic::Visits);
}

void TfrmVTMain::FinishRefresh() {
  if (!Loading()) return;  // finished already, by a command or a close that needed the tree
  const bool stopped = refreshRun_->Stopping();
  const bool quiet = std::exchange(quietLoad_, false);
  if (!quiet) {
    loadTimer_->stop();
    loadBar_->hide();
    cancelLoad_->hide();
    escape_->setEnabled(false);
    Unsay(Topic::Visits);
    EnableTreeCommands(true);
  }
  if (quiet) {
    FinishFollowedRefresh();
  } else {
    FinishShownRefresh(stopped);
  }
  // A pattern of the set may match other files now.
  if (project_.FollowLog) UpdateFollowing();
  if (std::exchange(followPending_, false)) FollowRefresh();
}

// A Refresh of following is quiet about problems too: a log deleted or unreadable while it is
// followed is said once, in the status bar, not in a box at every change of its folder, and the
// folder is followed on.
void TfrmVTMain::FinishFollowedRefresh() {
  try {
    const RefreshOutcome outcome = refreshRun_->Finish(project_);
    if (outcome.lines.added > 0) MarkModified();
    ShowFollowedRefresh(outcome);
    if (!outcome.problems.empty()) SayFollowProblem(ProblemsError(outcome.problems).what());
  } catch (const std::exception& error) {
    SayFollowProblem(error.what());
  }
}

void TfrmVTMain::SayFollowProblem(const std::string& message) {
  followText_->setText(tr("Following the log: %1").arg(QString::fromStdString(message)));
  followText_->setToolTip(followText_->text());
}

void TfrmVTMain::FinishShownRefresh(bool stopped) {
  if (refreshRun_->ReadingAgain()) {
    FinishReadAgain(stopped);
    return;
  }
  Guarded([this, stopped] {
    const RefreshOutcome outcome = refreshRun_->Finish(project_);
    if (outcome.lines.added > 0) MarkModified();
    ShowVisits(outcome.counts);
    QString text = RefreshSummary(outcome, project_.TimeZone);
    // An old log shows zeros in every recent view: the dates say where its visits are.
    if (outcome.counts.earliest && outcome.counts.latest) {
      text += tr("; visits from %1 to %2")
                  .arg(DayText(*outcome.counts.earliest), DayText(*outcome.counts.latest));
    }
    Say(stopped ? tr("Refresh stopped: %1").arg(text) : text, Topic::Visits);
    if (!outcome.problems.empty()) throw ProblemsError(outcome.problems);
  });
}

// The fresh visits take the old ones' place only when every log was read again in full; a
// stopped read again leaves the project as it was and says so without a message box.
void TfrmVTMain::FinishReadAgain(bool stopped) {
  Guarded([this, stopped] {
    RefreshOutcome outcome;
    try {
      outcome = refreshRun_->Finish(project_);
    } catch (const Error& error) {
      if (!stopped) throw;
      Say(QString::fromStdString(error.what()), Topic::Visits);
      return;
    }
    MarkModified();
    // Counted again: the options may have changed the exclusions since the reading started.
    ShowVisits(CountProjectVisits(project_, Now()));
    Say(tr("Times: %1; the logs read again: %2")
            .arg(QString::fromStdString(TimesText(project_.TimeZone)),
                 RefreshSummary(outcome, project_.TimeZone)),
        Topic::Visits);
  });
}

void TfrmVTMain::TakeTreeBack() {
  if (!refreshRun_ || !quietLoad_ || !Loading()) return;
  refreshRun_->Wait();
  FinishRefresh();
}

namespace {

// What following watches: every file the log set names now, and each entry itself, so that the
// folder of a pattern is watched too and a file that comes to match it (a rotation) is noticed.
QStringList FollowedPaths(const Project& project) {
  const std::vector<LogEntry> entries = LogSetOf(project);
  std::vector<std::string> problems;  // a pattern without a file yet is no problem here
  std::vector<std::string> paths = ExpandLogSet(entries, problems);
  for (const LogEntry& e : entries) paths.push_back(e.path);
  QStringList followed;
  for (const std::string& path : paths) {
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    if (!name.isEmpty() && !followed.contains(name)) followed << name;
  }
  return followed;
}

}  // namespace

void TfrmVTMain::UpdateFollowing() {
  const bool on = project_.FollowLog && !project_.LogFileName.empty();
  follower_->Follow(on ? FollowedPaths(project_) : QStringList{});
  followText_->setVisible(on);
  if (on && followText_->text().isEmpty()) followText_->setText(tr("Following the log"));
  if (!on) followText_->clear();
}

void TfrmVTMain::FollowRefresh() {
  if (!project_.FollowLog || project_.LogFileName.empty()) return;
  if (Loading()) {
    followPending_ = true;  // read again once this Refresh is done
    return;
  }
  StartRefresh(true);
}

// Counters, status line and the selected view's chart change where they are: no animation, no
// sound, the focus and the chart's scroll position stay.
void TfrmVTMain::ShowFollowedRefresh(const RefreshOutcome& outcome) {
  if (outcome.lines.added == 0) {
    ShowCounts(outcome.counts);
    return;
  }
  const CivilTime now = platform_.Now();
  followText_->setText(
      tr("Following the log; last line read at %1")
          .arg(QString::asprintf("%02d:%02d:%02d", now.hour, now.minute, now.second)));
  ShowVisits(outcome.counts);
  // What the last Refresh, Open or Append said of the visits is no longer what is shown.
  Unsay(Topic::Visits);
  Unsay(Topic::Project);
}

bool TfrmVTMain::StopRefreshBeforeClose() {
  if (!Loading()) return true;
  if (!platform_.Confirm(this, "Vantrel",
                         tr("The log is still being read. Do you want to stop reading it?"))) {
    return false;
  }
  refreshRun_->Stop();
  FinishRefresh();
  return true;
}

void TfrmVTMain::StopRefreshNow() {
  if (!refreshRun_) return;
  disconnect(refreshRun_, nullptr, this, nullptr);
  refreshRun_->Stop();
  refreshRun_->Wait();
}

void TfrmVTMain::EnableTreeCommands(bool on) {
  for (QWidget* w :
       std::initializer_list<QWidget*>{refresh_, new_, edit_, delete_, navMode_, bigLeft_,
                                       bigRight_, left_, right_, graphText_, viewList_}) {
    w->setEnabled(on);
  }
  for (QAction* a :
       {newFile_, open_, append_, save_, saveAs_, print_, export_, htmlReport_, copy_, general_})
    a->setEnabled(on);
  recentMenu_->setEnabled(on);
}

}  // namespace vt
