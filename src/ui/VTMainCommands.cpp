// The main window's commands beyond the view list's own: Delete, File > New and Print, the View
// menu that puts every command on a key, refusals, and showing a project afresh.
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>

#include "Error.h"
#include "FormKit.h"
#include "Graph.h"
#include "ModeBtn.h"
#include "Platform.h"
#include "SpanText.h"
#include "VTMain.h"

namespace vt {

// Turns down a command that cannot run now: one beep plus the reason as a message. DeleteClick and
// PrintClick call it and then return, so a refused command changes nothing.
void TfrmVTMain::Refuse(const QString& why) {
  platform_.Beep();
  // The beep alone says nothing on a desktop without a bell.
  Say(why, Topic::Command);
}

// Rebuilds the window from project_ after the whole project has been replaced. No view is chosen
// at the end, which also takes down the series of the project that was there before.
void TfrmVTMain::ShowProject() {
  ShowCounts(CountProjectVisits(project_, Now()));
  FillViewList();
  ChooseView(-1);
  UpdateFollowing();
}

// Any index outside 0 to ViewCount - 1 means no view: the selection, the series and both texts are
// cleared and the Command message is withdrawn. A valid index selects its row and then runs
// ViewListClick directly, as if the user had clicked it. fillingList_ is true only while the row
// is being set, which marks that change as the program's own.
void TfrmVTMain::ChooseView(int index) {
  if (index < 0 || index >= project_.ViewCount) {
    fillingList_ = true;
    SelectRow(viewList_, -1);
    fillingList_ = false;
    animate_->stop();
    view_->SetSeries(Series());
    view_->Redraw();
    spanText_->clear();
    totalText_->clear();
    Unsay(Topic::Command);
    return;
  }
  fillingList_ = true;
  SelectRow(viewList_, index);
  fillingList_ = false;
  ViewListClick();
}

void TfrmVTMain::DeleteClick() {
  Guarded([this] {
    const int i = SelectedView();
    if (i < 0) {
      Refuse(tr("Select the view to delete first"));
      return;
    }
    // The name is copied now because the message at the end needs it after the view is gone.
    const QString name = QString::fromStdString(project_.Views[i].Name);
    if (!platform_.Confirm(this, tr("Delete View"), tr("Delete the view \"%1\"?").arg(name))) {
      return;
    }
    // With three views, deleting index 1 leaves two and selects index 1 again; deleting index 2
    // selects 1. Deleting the only view gives -1, which ChooseView treats as no view.
    DeleteView(project_, i);
    MarkModified();
    FillViewList();
    // The view that took its place is shown, or the one before when the last one went.
    ChooseView(i < project_.ViewCount ? i : project_.ViewCount - 1);
    // Said after ChooseView, which withdraws the Command message when no view is left and would
    // take this one with it.
    Say(tr("Deleted the view \"%1\"").arg(name), Topic::Command);
  });
}

// The close question comes first: when it returns false, the current project is left as it is.
void TfrmVTMain::NewFileClick() {
  if (!FormCloseQuery()) return;
  ClearProject(project_);
  // The stamp belongs to the file of the project just cleared, and saving compares it with the
  // file on disk.
  diskStamp_.reset();
  setWindowModified(false);
  ShowCaption();
  ShowProject();
  Say(tr("New project"), Topic::Project);
}

void TfrmVTMain::PrintClick() {
  const int i = SelectedView();
  if (i < 0) {
    Refuse(tr("Select the view to print first"));
    return;
  }
  QPrinter printer;
  printer.setDocName(QString::fromStdString(project_.Views[i].Name));
  if (!platform_.ChoosePrinter(this, printer)) return;
  QString title = QString::fromStdString(project_.Views[i].Name) + " \u2014 " +
                  DescribeSpan(project_.Views[i], view_->GetSeries().Layout());
  if (!project_.TimeZone.empty()) title += " (" + QString::fromStdString(project_.TimeZone) + ")";
  // What is shown: the whole chart or list when it fits a picture, else the part in sight.
  constexpr int kLargestPicture = 16384;
  const bool whole = view_->width() <= kLargestPicture && view_->height() <= kLargestPicture;
  const QImage picture = view_->Picture(whole ? view_->rect() : view_->AreaInSight(), 2.0);
  QPainter painter;
  if (!painter.begin(&printer)) throw Error("The printer could not be started");
  const QRect page = painter.viewport();
  QFont font = painter.font();
  font.setPointSize(14);
  painter.setFont(font);
  // Two lines of the title font, so a long title can wrap once; text beyond that is clipped.
  const QRect titleBox(page.left(), page.top(), page.width(), painter.fontMetrics().height() * 2);
  painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
  // QRect::bottom() is the last row inside the box, hence the + 1: a box of 40 rows from 0 ends at
  // 39 and the picture starts at 40.
  const QRect room(page.left(), titleBox.bottom() + 1, page.width(),
                   page.height() - titleBox.height());
  if (!picture.isNull()) {
    // The picture grows or shrinks until it meets one side of the room: 2000 by 1000 in a room of
    // 800 by 1000 becomes 800 by 400.
    const QSize fitted = picture.size().scaled(room.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(room.topLeft(), fitted), picture);
  }
  // The page is finished here, so success is reported only after the printer has accepted it.
  if (!painter.end()) throw Error("The printer did not take the page");
  Say(tr("Printed \"%1\"").arg(QString::fromStdString(project_.Views[i].Name)), Topic::Command);
}

void TfrmVTMain::BuildViewMenu() {
  QMenu* menu = new QMenu(tr("&View"), this);
  // value(2) gives null when the bar has fewer than three menus, and the new menu then goes to the
  // end.
  menuBar()->insertMenu(menuBar()->actions().value(2), menu);
  const auto add = [this, menu](const QString& text, const QKeySequence& key, auto command) {
    QAction* action = menu->addAction(text);
    action->setShortcut(key);
    connect(action, &QAction::triggered, this, command);
    return action;
  };
  refreshKey_ = add(tr("&Refresh"), QKeySequence(Qt::Key_F5), &TfrmVTMain::RefreshClick);
  menu->addSeparator();
  newViewKey_ = add(tr("&New View..."), QKeySequence(QKeySequence::New), &TfrmVTMain::NewClick);
  editViewKey_ = add(tr("&Edit View..."), QKeySequence(Qt::Key_F2), &TfrmVTMain::EditClick);
  deleteViewKey_ =
      add(tr("&Delete View..."), QKeySequence(QKeySequence::Delete), &TfrmVTMain::DeleteClick);
  // Enter on the list edits its view, as a double click does.
  editViewKey_->setShortcuts({QKeySequence(Qt::Key_F2)});
  auto* enter = new QAction(viewList_);
  enter->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  // The keys work only while the list itself has the focus, so Enter keeps its usual meaning in
  // other widgets.
  enter->setShortcutContext(Qt::WidgetShortcut);
  viewList_->addAction(enter);
  connect(enter, &QAction::triggered, this, &TfrmVTMain::EditClick);
  menu->addSeparator();
  chartOrListKey_ =
      add(tr("&Chart, List or Summary"), QKeySequence("Ctrl+L"), &TfrmVTMain::GraphTextClick);
  summaryKey_ = add(tr("&Summary"), QKeySequence("Ctrl+U"), &TfrmVTMain::SummaryClick);
  navModeKey_ = add(tr("Next &Mode (Shift, Expand, Contract)"), QKeySequence("Alt+M"),
                    &TfrmVTMain::NavModeClick);
  // The four step keys are stored from left to right: whole span left, one period left, one period
  // right, whole span right.
  stepKeys_[0] =
      add(tr("By the Whole Span, Left"), QKeySequence("Alt+Shift+Left"), &TfrmVTMain::BigLeftClick);
  stepKeys_[1] = add(tr("By One Period, Left"), QKeySequence("Alt+Left"), &TfrmVTMain::LeftClick);
  stepKeys_[2] =
      add(tr("By One Period, Right"), QKeySequence("Alt+Right"), &TfrmVTMain::RightClick);
  stepKeys_[3] = add(tr("By the Whole Span, Right"), QKeySequence("Alt+Shift+Right"),
                     &TfrmVTMain::BigRightClick);
}

void TfrmVTMain::SetTabOrder() {
  QWidget* order[] = {viewList_, refresh_, new_,      edit_, delete_, graphText_,
                      navMode_,  bigLeft_, bigRight_, left_, right_,  scrollBox_};
  for (QWidget* w : order) {
    // Tab would pass over a widget without a focus policy. TabFocus lets the keyboard reach it,
    // while a click still does not move the focus to it.
    if (w->focusPolicy() == Qt::NoFocus) w->setFocusPolicy(Qt::TabFocus);
  }
  // Each call links one neighbouring pair, so the twelve widgets need eleven calls, made from the
  // front of the chain to its end.
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

}  // namespace vt
