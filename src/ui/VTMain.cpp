/*
 * Builds the main window, connects its controls to commands and keeps the chart, list, summary and
 * counters in step with the project. Most commands run inside Guarded, which takes the visit tree
 * back from a quiet Refresh and turns exceptions into message boxes. A chosen view goes through
 * ComputeSelected, which computes its series, hands it to the graph and fills the summary if that
 * is shown; ShowSpan then reads its texts back from the graph, so it has to come last. The rows of
 * the view list are the indexes of project_.Views, and the picture on the mode button is the one
 * record of which display is on.
 */
#include "VTMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>

#include <exception>
#include <set>

#include "AppSettings.h"
#include "Error.h"
#include "FormKit.h"
#include "Glyphs.h"
#include "Graph.h"
#include "ModeBtn.h"
#include "Navigation.h"
#include "Options.h"
#include "Platform.h"
#include "ProjectFile.h"
#include "ProjectLock.h"
#include "ProjectZone.h"
#include "RefreshSummary.h"
#include "Series.h"
#include "SpanText.h"
#include "StatusBar.h"
#include "Summary.h"
#include "SummaryView.h"
#include "ViewEdit.h"

namespace vt {
namespace {

const char* const kTitle = "Quorvane Vantrel";
// Marked here for the translators and looked up with tr() where used, so the context has to match
// this class. Indexed by the mode button's picture less one.
const char* const kModeHints[3] = {QT_TRANSLATE_NOOP("vt::TfrmVTMain", "Shift"),
                                   QT_TRANSLATE_NOOP("vt::TfrmVTMain", "Expand"),
                                   QT_TRANSLATE_NOOP("vt::TfrmVTMain", "Contract")};

// The parent owns the button. A count of glyphs above one is for a button that steps through
// several pictures, numbered from 1, and so doubles as a mode switch.
TModeButton* MakeButton(QWidget* parent, const QRect& place, TModeButton::GlyphMaker picture,
                        const QString& hint, int glyphs = 1) {
  auto* button = new TModeButton(parent);
  button->setGeometry(place);
  button->SetGlyphMaker(std::move(picture));
  button->SetGlyphNum(glyphs);
  button->setToolTip(hint);
  return button;
}

}  // namespace

// The order matters: the panels are children of body_, WireCommands connects controls and the
// timer that must exist by then, and LayOutPanels touches all the panels.
TfrmVTMain::TfrmVTMain(Platform& platform, QWidget* parent)
    : QMainWindow(parent), platform_(platform) {
  ShowCaption();
  setFont(FormFont(11));
  body_ = new QWidget(this);
  setCentralWidget(body_);
  BuildMenu();
  BuildTopPanel();
  BuildLeftPanel();
  BuildGraphPanel();
  setStatusBar(new TvtStatusBar(this));
  statusBar()->setFixedHeight(19);
  statusBar()->setSizeGripEnabled(true);
  // The span text stays while passing messages come and go (a menu's hints clear them).
  spanText_ = new QLabel(statusBar());
  spanText_->setObjectName("spanText");
  statusBar()->addPermanentWidget(spanText_);
  // Beside it, the span's total (and the previous span's, for a view that compares).
  totalText_ = new QLabel(statusBar());
  totalText_->setObjectName("totalText");
  statusBar()->addPermanentWidget(totalText_);
  // And the zone whose clock the times are on, unless they are as written.
  zoneText_ = new QLabel(statusBar());
  zoneText_->setObjectName("zoneText");
  zoneText_->setToolTip(tr("The project's times are on this zone's wall clock (Options > Times)"));
  statusBar()->addPermanentWidget(zoneText_);
  zoneText_->hide();
  BuildLoadBar();
  animate_ = new QTimer(this);
  // A tick each 10 ms moves the drawing 5 steps of 100, so a chart grows in about 200 ms.
  animate_->setInterval(10);
  WireCommands();
  BuildViewMenu();
  SetTabOrder();
  // Installed after the panels are built, because a resize of body_ runs LayOutPanels, which
  // dereferences them.
  body_->installEventFilter(this);
  // Small enough for a small screen, large enough to keep every control in sight.
  body_->setMinimumSize(481, 289);
  // The client height is the 105 of the top panel plus 184 below it, 289 in all, with the menu bar
  // and the 19 of the status bar added. The menu bar is asked for its hint since it has not been
  // laid out yet.
  resize(719, menuBar()->sizeHint().height() + 289 + 19);
  move(199, 110);
  LayOutPanels();
  setAcceptDrops(true);
  RestoreWindowGeometry();
}

TfrmVTMain::~TfrmVTMain() {
  // The worker may be holding the project's visit tree, so it has to stop here, before project_ is
  // destroyed with the other members.
  StopRefreshNow();
}

// Creates the actions and their shortcuts; WireCommands connects them later, except for the recent
// files, which AddRecentMenu puts between Open and Append.
void TfrmVTMain::BuildMenu() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  newFile_ = file->addAction(tr("&New"));
  open_ = file->addAction(tr("&Open..."));
  AddRecentMenu(file);
  append_ = file->addAction(tr("Append..."));
  file->addSeparator();
  save_ = file->addAction(tr("&Save"));
  saveAs_ = file->addAction(tr("Save &As..."));
  newFile_->setShortcut(QKeySequence("Ctrl+Shift+N"));  // Ctrl+N makes a new view
  open_->setShortcut(QKeySequence::Open);
  save_->setShortcut(QKeySequence::Save);
  saveAs_->setShortcut(QKeySequence("Ctrl+Shift+S"));
  QMenu* exportMenu = file->addMenu(tr("&Export"));
  export_ = exportMenu->addAction(tr("&Series or chart..."));
  htmlReport_ = exportMenu->addAction(tr("&HTML report..."));
  file->addSeparator();
  print_ = file->addAction(tr("&Print..."));
  print_->setShortcut(QKeySequence::Print);
  file->addSeparator();
  exit_ = file->addAction(tr("E&xit"));
  exit_->setShortcut(QKeySequence("Ctrl+Q"));
  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  copy_ = edit->addAction(tr("&Copy"));
  copy_->setShortcut(QKeySequence::Copy);
  QMenu* options = menuBar()->addMenu(tr("&Options"));
  general_ = options->addAction(tr("&General..."));
}

// Places are for the opening width of 719. LayOutPanels later widens the panel itself, while the
// controls in it keep their place and size.
void TfrmVTMain::BuildTopPanel() {
  panel2_ = MakePanel(body_, {0, 0, 719, 105}, Bevel::Raised);
  QFrame* panel3 = MakePanel(panel2_, {8, 8, 89, 89}, Bevel::DoubleLowered);
  UseWindowColour(panel3);
  refresh_ = MakeButton(panel3, {8, 8, 72, 72}, glyphs::Refresh, tr("Read the log"));

  auto* image1 = new QLabel(panel2_);
  image1->setGeometry(112, 8, 33, 89);
  image1->setPixmap(QPixmap::fromImage(glyphs::Logo(devicePixelRatioF())));

  viewList_ = new QListWidget(panel2_);
  viewList_->setGeometry(152, 8, 217, 89);
  viewList_->setFont(FormFont(13, true));
  viewList_->setSelectionMode(QAbstractItemView::SingleSelection);

  QFrame* panel4 = MakePanel(panel2_, {376, 8, 97, 89}, Bevel::Lowered);
  new_ = MakeButton(panel4, {9, 5, 80, 20}, glyphs::NewView, tr("New view"));
  edit_ = MakeButton(panel4, {9, 33, 80, 20}, glyphs::EditView, tr("Edit the selected view"));
  delete_ = MakeButton(panel4, {9, 61, 80, 20}, glyphs::DeleteView, tr("Delete"));
}

void TfrmVTMain::BuildLeftPanel() {
  panel1_ = MakePanel(body_, {0, 105, 105, 184}, Bevel::Raised);
  const QFont font = FormFont(13, true);
  QFrame* panel5 = MakePanel(panel1_, {8, 8, 89, 57}, Bevel::Groove);
  MakeHeading(panel5, {7, 8, 74, 19}, tr("Visits Total"), font);
  visitsTotal_ = MakeLabel(panel5, {8, 30, 73, 19}, "0", font);
  QFrame* panel6 = MakePanel(panel1_, {8, 72, 89, 57}, Bevel::Groove);
  MakeHeading(panel6, {8, 6, 73, 19}, tr("Visits Today"), font);
  visitsToday_ = MakeLabel(panel6, {8, 30, 73, 19}, "0", font);
  // The picture is the display mode: 1 chart, 2 list, 3 summary. SummaryShown and GraphTextClick
  // read it back from the button, so it should change through ShowDisplay alone, which switches
  // the widgets along with it.
  graphText_ =
      MakeButton(panel1_, {8, 136, 89, 41}, glyphs::GraphText, tr("Chart, list or summary"), 3);
}

// The scroll box with the graph and the summary share one rectangle above the navigation strip;
// ShowDisplay shows one and hides the other.
void TfrmVTMain::BuildGraphPanel() {
  panel7_ = MakePanel(body_, {105, 105, 614, 184}, Bevel::None);
  panel8_ = MakePanel(panel7_, {0, 159, 614, 25}, Bevel::None);
  BuildNavigation(panel8_);
  scrollBox_ = new QScrollArea(panel7_);
  scrollBox_->setGeometry(0, 0, 614, 159);
  scrollBox_->setFrameStyle(QFrame::NoFrame);
  UseWindowColour(scrollBox_->viewport());
  // Made without a parent: setWidget below hands it to the scroll box, which then owns it.
  view_ = new TvtGraph;
  view_->resize(610, 155);
  scrollBox_->setWidget(view_);
  view_->SetAlign(TvtGraph::Align::Client);
  view_->SetMode(0);
  summary_ = new TSummaryView(panel7_);
  summary_->setGeometry(scrollBox_->geometry());
  summary_->hide();
}

void TfrmVTMain::BuildNavigation(QWidget* strip) {
  // Its picture, 1 to 3, is the navigation mode itself; Navigate casts it to NavMode.
  navMode_ = MakeButton(strip, {1, 0, 25, 25}, glyphs::NavMode, tr(kModeHints[0]), 3);
  bigLeft_ = MakeButton(strip, {28, 0, 41, 25}, glyphs::BigLeft, tr("By the whole span, left"));
  bigRight_ = MakeButton(strip, {70, 0, 41, 25}, glyphs::BigRight, tr("By the whole span, right"));
  left_ = MakeButton(strip, {112, 0, 41, 25}, glyphs::Left, tr("By one period, left"));
  right_ = MakeButton(strip, {154, 0, 41, 25}, glyphs::Right, tr("By one period, right"));
}

void TfrmVTMain::WireCommands() {
  connect(refresh_, &TModeButton::clicked, this, &TfrmVTMain::RefreshClick);
  connect(new_, &TModeButton::clicked, this, &TfrmVTMain::NewClick);
  connect(edit_, &TModeButton::clicked, this, &TfrmVTMain::EditClick);
  connect(navMode_, &TModeButton::clicked, this, &TfrmVTMain::NavModeClick);
  connect(bigLeft_, &TModeButton::clicked, this, &TfrmVTMain::BigLeftClick);
  connect(bigRight_, &TModeButton::clicked, this, &TfrmVTMain::BigRightClick);
  connect(left_, &TModeButton::clicked, this, &TfrmVTMain::LeftClick);
  connect(right_, &TModeButton::clicked, this, &TfrmVTMain::RightClick);
  connect(graphText_, &TModeButton::clicked, this, &TfrmVTMain::GraphTextClick);
  connect(summary_, &TSummaryView::rowChosen, this, &TfrmVTMain::SummaryRowChosen);
  connect(animate_, &QTimer::timeout, this, &TfrmVTMain::AnimateTimer);
  connect(general_, &QAction::triggered, this, &TfrmVTMain::GeneralClick);
  connect(delete_, &TModeButton::clicked, this, &TfrmVTMain::DeleteClick);
  // Goes through closeEvent, so leaving by the menu asks the same questions as closing the window.
  connect(exit_, &QAction::triggered, this, &QWidget::close);
  // The project commands come from another unit and may throw: guard them here.
  const auto guard = [this](void (TfrmVTMain::*command)()) {
    // Copies this and the member pointer, because the connection outlives both guard and this
    // method.
    return [this, command] { Guarded([this, command] { (this->*command)(); }); };
  };
  connect(open_, &QAction::triggered, this, guard(&TfrmVTMain::OpenClick));
  connect(append_, &QAction::triggered, this, guard(&TfrmVTMain::AppendClick));
  connect(save_, &QAction::triggered, this, guard(&TfrmVTMain::SaveClick));
  connect(saveAs_, &QAction::triggered, this, guard(&TfrmVTMain::SaveAsClick));
  connect(export_, &QAction::triggered, this, guard(&TfrmVTMain::ExportClick));
  connect(htmlReport_, &QAction::triggered, this, guard(&TfrmVTMain::HtmlReportClick));
  connect(copy_, &QAction::triggered, this, guard(&TfrmVTMain::CopyClick));
  connect(newFile_, &QAction::triggered, this, guard(&TfrmVTMain::NewFileClick));
  connect(print_, &QAction::triggered, this, guard(&TfrmVTMain::PrintClick));

  // The mouse events of a list arrive at its viewport, not at the list itself, so the filter goes
  // there.
  viewList_->viewport()->installEventFilter(this);
  connect(viewList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // A click with Ctrl on the chosen line would leave no line chosen while its chart shows:
    // a click on a line always chooses it.
    if (!item->isSelected()) item->setSelected(true);
    ViewListClick();
  });
  connect(viewList_, &QListWidget::itemDoubleClicked, this, &TfrmVTMain::EditClick);
  // Keyboard moves in the list choose a view as a click does. A move selects its line before
  // the current row changes; the focus coming to the list makes the first line current without
  // selecting it, and that chooses nothing.
  connect(viewList_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Four cases choose nothing: the program is changing the list, a mouse press is under way and
    // itemClicked will follow, the list has become empty (row -1, which has no item to ask), or
    // the row is current without being selected.
    if (fillingList_ || mouseOnList_ || row < 0 || !viewList_->item(row)->isSelected()) return;
    ViewListClick();
  });
}

bool TfrmVTMain::eventFilter(QObject* watched, QEvent* event) {
  // Lays the panels out and lets the event go on to the base class; for the list's viewport the
  // result decides whether the list sees the event at all.
  if (watched == body_ && event->type() == QEvent::Resize) LayOutPanels();
  if (watched == viewList_->viewport()) return ViewListMouseEvent(event);
  return QMainWindow::eventFilter(watched, event);
}

// Returns true to keep the event from the list. Tells currentRowChanged, through mouseOnList_,
// that a change of row comes from the mouse, so that one click does not show the view twice.
bool TfrmVTMain::ViewListMouseEvent(QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
      type != QEvent::MouseButtonRelease) {
    return false;
  }
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const bool onLine = viewList_->indexAt(mouse->position().toPoint()).isValid();
  if (type == QEvent::MouseButtonRelease) {
    // The filter runs before the list handles the release, so the flag is down again when
    // itemClicked arrives. The press has moved the current row by then.
    mouseOnList_ = false;
    return false;
  }
  if (!onLine) {
    // An empty line chooses nothing: a beep, and the selection stays.
    if (type == QEvent::MouseButtonPress) Refuse(tr("No view on that line"));
    // The list would clear its selection on such a press if it got it. The second press of a
    // double click is swallowed too, without another beep.
    return true;
  }
  mouseOnList_ = true;
  return false;
}

// The top panel is 105 high, the left one 105 wide and the navigation strip 25 high; the graph
// takes the rest. A body of 719 by 289 gives panel7_ 614 by 184 and the scroll box 614 by 159. The
// lower bound of 0 keeps sizes from going negative in a small body.
void TfrmVTMain::LayOutPanels() {
  const int width = body_->width();
  const int height = body_->height();
  panel2_->setGeometry(0, 0, width, 105);
  panel1_->setGeometry(0, 105, 105, std::max(0, height - 105));
  panel7_->setGeometry(105, 105, std::max(0, width - 105), std::max(0, height - 105));
  panel8_->setGeometry(0, panel7_->height() - 25, panel7_->width(), 25);
  scrollBox_->setGeometry(0, 0, panel7_->width(), std::max(0, panel7_->height() - 25));
  summary_->setGeometry(scrollBox_->geometry());
}

CivilTime TfrmVTMain::Now() const {
  const CivilTime local = platform_.Now();
  try {
    return NowInZone(local, project_.TimeZone);
  } catch (const std::exception&) {
    return local;  // a zone this computer's database lacks: its Refresh says so
  }
}

void TfrmVTMain::Guarded(const std::function<void()>& command) {
  // A quiet Refresh may hold the visit tree while the commands stay enabled, so it is taken back
  // before the command can read or change it.
  TakeTreeBack();
  try {
    command();
  } catch (const Error& error) {
    // Caught apart from other exceptions so that its details reach the message box as well.
    platform_.ShowError(this, QString::fromStdString(error.what()),
                        QString::fromStdString(error.Details()));
  } catch (const std::exception& error) {
    platform_.ShowError(this, QString::fromStdString(error.what()));
  }
}

void TfrmVTMain::FillViewList() {
  // Clearing and selecting change the current row, which would otherwise be taken for a keyboard
  // move and show a view.
  fillingList_ = true;
  viewList_->clear();
  // The second bound keeps the index inside the table whatever ViewCount says.
  for (int i = 0; i < project_.ViewCount && i < kMaxViews; ++i) {
    AddViewLine(QString::fromStdString(project_.Views[i].Name));
  }
  SelectRow(viewList_, -1);
  fillingList_ = false;
}

void TfrmVTMain::AddViewLine(const QString& name) {
  // A name far longer than the list is wide is cut before it is measured: measuring a name of
  // a million characters would take seconds.
  constexpr int kLongestShown = 200;
  const QString shown = name.size() > kLongestShown ? name.left(kLongestShown) : name;
  // Measured once per line, which is enough because the list keeps its width when the window is
  // resized.
  const int room = viewList_->viewport()->width() - 2 * viewList_->frameWidth() - 4;
  auto* item =
      new QListWidgetItem(viewList_->fontMetrics().elidedText(shown, Qt::ElideRight, room));
  // Compared with the full name, so a name cut at 200 characters gets a tip as well as one elided
  // to fit; the tip holds at most those 200.
  if (item->text() != name) item->setToolTip(shown);
  item->setSizeHint({0, 15});
  viewList_->addItem(item);
}

void TfrmVTMain::ShowCaption() {
  if (project_.ProjectFileName.empty()) {
    // Qt replaces the [*] with its mark while the window is flagged as modified, so both titles
    // need it for MarkModified to show.
    setWindowTitle(QString(kTitle) + "[*]");
  } else {
    setWindowTitle(QString(kTitle) + " - " +
                   QFile::decodeName(QByteArray::fromStdString(project_.ProjectFileName)) + "[*]");
  }
}

void TfrmVTMain::MarkModified() {
  setWindowModified(true);
}

void TfrmVTMain::OpenProjectFile(const QString& path) {
  const std::string file = QFile::encodeName(path).toStdString();
  {
    // Held over the read and the stamp together, so that the stamp belongs to the content just
    // read and no save by another holder of the lock falls between them. The block ends before the
    // window is updated, which needs no lock.
    ProjectLock reading(file, kWindowLockWait);
    OpenProject(project_, file, RefreshThreads());
    diskStamp_ = StampOf(file);
  }
  // Reached only when the file was read: an exception above leaves the caption, the modified mark
  // and the list as they were.
  setWindowModified(false);
  ShowCaption();
  ShowProject();
  RememberProjectFile();
  // Said after ShowProject, since the count of visits is taken from the label that it has just
  // filled.
  Say(tr("Opened %1: %2 views, %3 visits")
          .arg(path)
          .arg(project_.ViewCount)
          .arg(visitsTotal_->text()),
      Topic::Project);
}

int TfrmVTMain::SelectedView() const {
  const int row = SelectedRow(viewList_);
  // A row at or past ViewCount has no view behind it and counts as none. With nothing selected the
  // row is already -1 and passes through.
  return row < project_.ViewCount ? row : -1;
}

QString TfrmVTMain::statusText() const {
  // QMainWindow::statusBar() is not const, as it creates a bar when there is none; the constructor
  // has set one, so nothing changes here.
  return const_cast<TfrmVTMain*>(this)->statusBar()->currentMessage();
}

void TfrmVTMain::Say(const QString& text, Topic topic) {
  // Kept apart from the bar's own message, which a menu hint overwrites; event() puts it back from
  // here.
  said_ = text;
  saidTopic_ = topic;
  statusBar()->showMessage(text);
}

void TfrmVTMain::Unsay(Topic topic) {
  // A message on another topic stays, so a caller can name the topic that has just gone stale
  // without checking what is shown.
  if (said_.isEmpty() || saidTopic_ != topic) return;
  said_.clear();
  statusBar()->clearMessage();
}

// A menu item's hint shows while the pointer is on it; the empty hint a menu sends as the pointer
// leaves its items (or for an item without a hint) brings the message back instead of erasing
// what the last command said.
bool TfrmVTMain::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    statusBar()->showMessage(tip.isEmpty() ? said_ : tip);
    // Handled here in full: the base class would show the empty tip and so wipe the message.
    return true;
  }
  return QMainWindow::event(event);
}

QString TfrmVTMain::spanText() const {
  return spanText_->text();
}

QString TfrmVTMain::totalText() const {
  return totalText_->text();
}

QString TfrmVTMain::zoneText() const {
  // isVisibleTo answers for the label's own state, even while the window itself is not shown yet,
  // where isVisible would be false.
  return zoneText_->isVisibleTo(statusBar()) ? zoneText_->text() : QString();
}

void TfrmVTMain::ShowCounts(const VisitCounts& counts) {
  // Kept for the Options dialog, which shows what the last count left out.
  leftOut_ = counts.leftOut;
  visitsTotal_->setText(QString::number(counts.total));
  visitsToday_->setText(QString::number(counts.today));
  zoneText_->setText(QString::fromStdString(project_.TimeZone));
  zoneText_->setVisible(!project_.TimeZone.empty());
}

// In place: no animation, and the chart keeps its scroll position.
void TfrmVTMain::ShowVisits(const VisitCounts& counts) {
  ShowCounts(counts);
  const int i = SelectedView();
  if (i < 0) return;
  // Taken once, so that the series, the previous series and the summary are all counted from the
  // same moment.
  const LogTime now = Compose(Now());
  view_->SetSeries(ViewSeries(project_, project_.Views[i], now),
                   PreviousViewSeries(project_, project_.Views[i], now));
  view_->Redraw();
  ShowSpan(i);
  ShowSummary(i, now);
}

// Gives the graph new data without redrawing it or updating the span texts: ViewListClick follows
// with the animation, RefreshView with Redraw, and both with ShowSpan. The scrolling comes after
// SetSeries because it reads the layout of the new series.
void TfrmVTMain::ComputeSelected(int index) {
  const LogTime now = Compose(Now());
  view_->SetSeries(ViewSeries(project_, project_.Views[index], now),
                   PreviousViewSeries(project_, project_.Views[index], now));
  ScrollToOpening(now);
  ShowSummary(index, now);
}

bool TfrmVTMain::SummaryShown() const {
  return graphText_->CurrentGlyph() == 3;
}

// Counted only while shown: the chart and list need none of it.
void TfrmVTMain::ShowSummary(int index, LogTime now) {
  if (!SummaryShown()) return;
  if (index < 0) {
    summary_->Clear(tr("Select a view to see the summary of its span"));
    return;
  }
  const AViews& view = project_.Views[index];
  summary_->SetSummary(
      SummarizeSpan(view, project_.VisitTree, now, project_.Exclude, project_.Pages), view.Count);
}

void TfrmVTMain::ShowDisplay(int glyph) {
  // Set before anything else, since ShowSummary below does nothing unless the button already shows
  // the summary's picture.
  graphText_->SetCurrentGlyph(glyph);
  const bool summary = glyph == 3;
  // Chart and list are modes 0 and 1 of the same graph, so picture 2 gives mode 1. The summary
  // leaves the graph in the mode it had.
  if (!summary) {
    view_->SetAlign(glyph == 1 ? TvtGraph::Align::Client : TvtGraph::Align::None);
    view_->SetMode(glyph - 1);
  }
  scrollBox_->setVisible(!summary);
  summary_->setVisible(summary);
  const LogTime now = Compose(Now());
  if (summary) {
    // The summary is not kept up to date while hidden, so it is counted afresh on each switch to
    // it.
    ShowSummary(SelectedView(), now);
  } else {
    ScrollToOpening(now);
  }
}

// A chart wider than its box opens at the period nearest now; the list reads from its first line
// and its left edge, wherever the chart was scrolled to.
void TfrmVTMain::ScrollToOpening(LogTime now) {
  if (view_->Mode() == 0) {
    view_->ScrollToBucket(view_->GetSeries().Layout().Nearest(now.Seconds()));
    return;
  }
  scrollBox_->horizontalScrollBar()->setValue(0);
  scrollBox_->verticalScrollBar()->setValue(0);
}

void TfrmVTMain::ShowSpan(int index) {
  // Both texts come from the series the graph holds, so a caller must have set that of the same
  // view first.
  spanText_->setText(DescribeSpan(project_.Views[index], view_->GetSeries().Layout()));
  totalText_->setText(SpanTotalText(view_->GetSeries(), view_->GetPrevious()));
}

void TfrmVTMain::ViewListClick() {
  Guarded([this] {
    const int i = SelectedView();
    if (i < 0) {
      Refuse(tr("No view is selected"));
      return;
    }
    // Done on choosing a view but not in RefreshView, which Navigate calls just after it has moved
    // the span.
    RestoreEnteredSpan(project_.Views[i]);
    ComputeSelected(i);
    // A chart starts at 0 and needs 20 ticks of 5 to reach 100. The list starts at 95, so the
    // first tick completes it and stops the timer.
    view_->SetStep(view_->Mode() == 0 ? 0 : 95);
    animate_->start();
    ShowSpan(i);
    Unsay(Topic::Command);  // a refusal spoke of the moment before this view was shown
  });
}

void TfrmVTMain::RefreshView() {
  const int i = SelectedView();
  if (i < 0) return;
  ComputeSelected(i);
  view_->Redraw();
  ShowSpan(i);
}

void TfrmVTMain::NewClick() {
  Guarded([this] {
    // Asked before the dialog opens, so that nobody fills in a view that has no room.
    if (project_.ViewCount >= kMaxViews) {
      Refuse(tr("A project holds at most %1 views: delete one first").arg(kMaxViews));
      return;
    }
    TfrmViewEdit dialog(project_, platform_, this);
    dialog.FillCategories();
    dialog.name()->setText(QString::fromStdString(UnusedViewName(project_)));
    const bool accepted = platform_.ShowModal(dialog) == QDialog::Accepted;
    // Tested before the answer, because changes to the categories stay in the project even when
    // the dialog is cancelled.
    if (dialog.CategoriesChanged()) MarkModified();
    if (!accepted) return;
    AViews view;
    dialog.StoreView(view);
    AddView(project_, view);
    // Added to the end of the list as the view is to the table, which keeps rows and indexes
    // equal. The new view is not selected.
    AddViewLine(QString::fromStdString(view.Name));
    MarkModified();
  });
}

void TfrmVTMain::EditClick() {
  Guarded([this] {
    const int i = SelectedView();
    if (i < 0) {
      Refuse(tr("Select the view to edit first"));
      return;
    }
    TfrmViewEdit dialog(project_, platform_, this);
    dialog.LoadView(project_.Views[i]);
    const bool accepted = platform_.ShowModal(dialog) == QDialog::Accepted;
    if (dialog.CategoriesChanged()) MarkModified();
    if (!accepted) return;
    dialog.StoreView(project_.Views[i]);
    MarkModified();
    // The name may have changed, so the lines are made anew. That leaves nothing selected and the
    // flag down, so the flag is raised again to select the row without it counting as a click.
    FillViewList();
    fillingList_ = true;
    SelectRow(viewList_, i);
    fillingList_ = false;
  });
}

void TfrmVTMain::NavModeClick() {
  // Steps 1, 2, 3 and back to 1: 1 % 3 + 1 is 2, and 3 % 3 + 1 is 1.
  const int next = navMode_->CurrentGlyph() % 3 + 1;
  navMode_->SetCurrentGlyph(next);
  navMode_->setToolTip(tr(kModeHints[next - 1]));
}

void TfrmVTMain::Navigate(NavSide side, NavStep step) {
  Guarded([this, side, step] {
    const int i = SelectedView();
    const auto mode = static_cast<NavMode>(navMode_->CurrentGlyph());
    if (i < 0) {
      Refuse(tr("Select a view to move its span"));
      return;
    }
    // The qualifier is needed because this method hides the function of the same name. It changes
    // the view in the project and returns false when the step is refused; the mode tells which
    // reason to give.
    if (!vt::Navigate(project_.Views[i], mode, side, step)) {
      Refuse(mode == NavMode::Contract ? tr("The span cannot contract any further")
                                       : tr("This view has no periods to move"));
      return;
    }
    RefreshView();
  });
}

void TfrmVTMain::BigLeftClick() {
  Navigate(NavSide::Left, NavStep::WholeSpan);
}

void TfrmVTMain::LeftClick() {
  Navigate(NavSide::Left, NavStep::Unit);
}

void TfrmVTMain::RightClick() {
  Navigate(NavSide::Right, NavStep::Unit);
}

void TfrmVTMain::BigRightClick() {
  Navigate(NavSide::Right, NavStep::WholeSpan);
}

void TfrmVTMain::GraphTextClick() {
  Guarded([this] { ShowDisplay(graphText_->CurrentGlyph() % 3 + 1); });
}

void TfrmVTMain::SummaryClick() {
  Guarded([this] { ShowDisplay(3); });
}

void TfrmVTMain::SummaryRowChosen(int table, int row) {
  Guarded([this, table, row] {
    const int i = SelectedView();
    const SpanSummary& s = summary_->Summary();
    if (i < 0 || table < 0 || table >= int(s.tables.size()) || row < 0 ||
        row >= int(s.tables[table].rows.size())) {
      Refuse(tr("No row of a summary is there"));
      return;
    }
    // Tested before the category is looked up, so that a full table of views does not leave a new
    // category behind with no view using it.
    if (project_.ViewCount >= kMaxViews) {
      Refuse(tr("A project holds at most %1 views: delete one first").arg(kMaxViews));
      return;
    }
    const ACats cat = RowCategory(s.tables[table], s.tables[table].rows[row]);
    // A category of that name is used again, so a second double click on the same row adds a view
    // but no second category.
    int32_t category = FindCategory(project_, cat.Name);
    if (category < 0) {
      AddCategory(project_, cat);  // throws when every slot is taken, before anything changed
      category = project_.CatCount - 1;
    }
    // A copy of the selected view, so its span and measure carry over and the view it came from
    // stays as it is.
    AViews view = project_.Views[i];
    view.Name = cat.Name;
    view.UseCat = true;
    view.Category = category;
    view.WhichEles = AllRows;
    AddView(project_, view);
    AddViewLine(QString::fromStdString(view.Name));
    MarkModified();
    fillingList_ = true;
    SelectRow(viewList_, project_.ViewCount - 1);
    fillingList_ = false;
    // Switched first, so that the click below finds the graph in chart mode and animates from 0.
    // The row was selected with the flag up, so the view is shown once, by this call.
    // ViewListClick has its own guard and shows its own errors.
    ShowDisplay(1);
    ViewListClick();
  });
}

void TfrmVTMain::AnimateTimer() {
  view_->SetStep(view_->Step() + 5);
  // Stops at 100, the finished drawing; ViewListClick starts the timer again for the next view.
  if (view_->Step() >= 100) animate_->stop();
}

// Fills the dialog from the project and this computer's settings, then on OK stores the parts one
// by one, marking the project as modified only where a value differs. Cancel returns before
// anything is stored.
void TfrmVTMain::GeneralClick() {
  Guarded([this] {
    TfrmOptions dialog(platform_, this);
    dialog.logFile()->setText(QFile::decodeName(QByteArray::fromStdString(project_.LogFileName)));
    dialog.LoadExclusions(project_.Exclude);
    dialog.ShowLeftOut(leftOut_);
    dialog.loadThreads()->setValue(AppSettings().LoadThreads());
    dialog.followLog()->setChecked(project_.FollowLog);
    dialog.LoadStaticKinds(project_.Pages.StaticKinds);
    dialog.LoadAddresses(project_.Addresses, !project_.VisitTree.empty(),
                         AppSettings().AddressSecretFile());
    QStringList literal;
    for (const std::string& path : project_.LiteralLogPaths)
      literal << QFile::decodeName(QByteArray::fromStdString(path));
    dialog.SetLiteralPaths(literal);
    QStringList more;
    for (const std::string& entry : project_.MoreLogFiles) {
      more << QFile::decodeName(QByteArray::fromStdString(entry));
    }
    dialog.SetMoreLogTexts(more);
    std::vector<LogEntryFormat> formats;
    // Runs one past the further logs, as the project's own log has a format too: with two further
    // logs, i is 0, 1 and 2.
    for (size_t i = 0; i <= project_.MoreLogFiles.size(); ++i)
      formats.push_back(EntryFormatOf(project_, i));
    dialog.SetEntryFormats(formats);
    dialog.LoadTimeZone(project_.TimeZone);
    if (platform_.ShowModal(dialog) != QDialog::Accepted) return;
    // The Times first: a change the user cancels, or one refused, leaves every setting as it was.
    if (!ChangeTimes(dialog.StoreTimeZone())) return;
    // These two belong to this computer and not to the project, so they do not mark it as
    // modified.
    AppSettings().SetLoadThreads(dialog.loadThreads()->value());
    AppSettings().SetAddressSecretFile(dialog.secretFile()->text().trimmed());
    if (dialog.StoreAddressMode() != project_.Addresses) {
      project_.Addresses = dialog.StoreAddressMode();
      MarkModified();
    }
    const std::string logFile = QFile::encodeName(dialog.logFile()->text()).toStdString();
    std::vector<std::string> moreLogs;
    for (const QString& entry : dialog.MoreLogTexts()) {
      moreLogs.push_back(QFile::encodeName(entry).toStdString());
    }
    std::set<std::string> literalPaths;
    // Only paths with pattern characters are kept, since the others read the same either way;
    // listing one of those does not mark the project as modified.
    for (const QString& path : dialog.LiteralPaths())
      if (HasPatternCharacters(QFile::encodeName(path).toStdString()))
        literalPaths.insert(QFile::encodeName(path).toStdString());
    // Compared before SetLogSet, because moreLogs is moved away there.
    if (logFile != project_.LogFileName || moreLogs != project_.MoreLogFiles ||
        literalPaths != project_.LiteralLogPaths)
      MarkModified();
    SetLogSet(project_, logFile, std::move(moreLogs));
    if (dialog.EntryFormats() != project_.LogFormats) MarkModified();
    project_.LogFormats = dialog.EntryFormats();
    project_.LiteralLogPaths = std::move(literalPaths);
    RememberLogFolder(dialog.logFile()->text());
    if (dialog.followLog()->isChecked() != project_.FollowLog) MarkModified();
    project_.FollowLog = dialog.followLog()->isChecked();
    // Comes after both the logs and the flag are stored, so that it acts on the new ones.
    UpdateFollowing();
    PageRule pages{dialog.StoreStaticKinds()};
    Exclusions exclusions = dialog.StoreExclusions();
    // Leaves early when neither rule changed, which spares a count of all the visits.
    if (exclusions == project_.Exclude && pages == project_.Pages) return;
    project_.Exclude = std::move(exclusions);
    project_.Pages = std::move(pages);
    MarkModified();
    // Every count follows at once: the visits left out, or back in, are all still there.
    ShowVisits(CountProjectVisits(project_, Now()));
  });
}

bool TfrmVTMain::ChangeTimes(const std::string& zone) {
  // Decides the course: no change returns at once, Convert asks and then moves the visits,
  // ReadAgain asks and hands the work to the worker, and anything else is applied without a
  // question. True lets GeneralClick go on to store the other settings.
  const ZoneChange change = ZoneChangeOf(project_, zone);
  if (change == ZoneChange::None) return true;
  // Both names are taken before the change, as the message at the end still needs the old one.
  const QString from = QString::fromStdString(TimesText(project_.TimeZone));
  const QString to = QString::fromStdString(TimesText(zone));
  if (change == ZoneChange::Convert &&
      !platform_.Confirm(
          this, "Vantrel",
          tr("Move the project's visits from the clock of %1 to that of %2?").arg(from, to))) {
    return false;
  }
  if (change == ZoneChange::ReadAgain) {
    // Refused before the question: there is nothing to ask.
    if (const std::string problem = ReadAgainProblem(project_); !problem.empty())
      throw Error(problem);
    // Fetched before the question, because it throws when the secret is needed and cannot be had;
    // the user is not asked about something that would then fail.
    std::string secret = AddressSecret();
    if (!platform_.Confirm(this, "Vantrel",
                           tr("The times change from %1 to %2: the logs are read again whole "
                              "into fresh visits. Go on?")
                               .arg(from, to))) {
      return false;
    }
    // On the worker; the fresh visits take the old ones' place when it is done (FinishReadAgain).
    StartReadAgain(zone, std::move(secret));
    return true;
  }
  // Now() would still use the old zone here, so the new one is passed directly. A zone that cannot
  // be used throws while the arguments are computed, before the project is touched. The count
  // below can use Now(), as the project is on the new clock by then.
  ChangeTimeZone(project_, zone, NowInZone(platform_.Now(), zone));
  MarkModified();
  ShowVisits(CountProjectVisits(project_, Now()));
  if (change == ZoneChange::Convert)
    Say(tr("Times: %1; the visits moved from the clock of %2").arg(to, from), Topic::Visits);
  return true;
}

void TfrmVTMain::closeEvent(QCloseEvent* event) {
  // Starts as false, so that an exception in the query, shown by Guarded, keeps the window open.
  bool mayClose = false;
  Guarded([&] { mayClose = FormCloseQuery(); });
  if (mayClose) {
    // Saved only once the close is certain, while the window still has its final place and size.
    SaveWindowGeometry();
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace vt
