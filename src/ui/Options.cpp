/*
 * Builds the tabs of the options dialog and carries settings between plain values and the controls
 * that hold them. The constructor makes the pages, then OK and Cancel; LayOut later shifts that
 * arrangement by what the dialog has grown. The log set goes in through SetLiteralPaths,
 * SetMoreLogTexts and SetEntryFormats, in that order, as each relies on the one before. One format
 * row serves all the logs in turn: formatTarget_ says whose format it shows, ShowFormatOf fills it
 * and KeepFormat writes edits back. OkClick checks formats, hosts and the secret file, and accepts
 * only when none has a fault.
 */
#include "Options.h"

#include "Pattern.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "AddressBook.h"
#include "AgentRules.h"
#include "AppSettings.h"
#include "Error.h"
#include "FormKit.h"
#include "LineFormat.h"
#include "LoadTypes.h"
#include "Platform.h"
#include "ZoneClock.h"

namespace vt {
namespace {

QString Lines(const std::vector<std::string>& entries) {
  QStringList lines;
  for (const std::string& e : entries) lines << QString::fromStdString(e);
  return lines.join('\n');
}

// The way back from Lines, but not an exact one: each line is trimmed and blank ones are dropped,
// so "a.org", an empty line and " b.org " come back as the two entries "a.org" and "b.org".
std::vector<std::string> Entries(const QPlainTextEdit* edit) {
  std::vector<std::string> out;
  for (const QString& line : edit->toPlainText().split('\n')) {
    QString entry = line.trimmed();
    if (!entry.isEmpty()) out.push_back(entry.toStdString());
  }
  return out;
}

QPlainTextEdit* MakeList(QWidget* parent, const QRect& place, const QString& tip) {
  auto* edit = new QPlainTextEdit(parent);
  edit->setGeometry(place);
  // Without wrapping, a long entry stays on one visible line, which matters where a line is an
  // entry.
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab moves to the next control instead of typing a tab character into the list.
  edit->setTabChangesFocus(true);
  edit->setToolTip(tip);
  return edit;
}

}  // namespace

TfrmOptions::TfrmOptions(Platform& platform, QWidget* parent)
    : QDialog(parent), platform_(platform) {
  setWindowTitle(tr("Options"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setMinimumSize(417, 301);
  // LayOut subtracts this same 417 by 301 to find the growth, and its positions repeat those given
  // here and in the Build methods; a change to one has to be made in the other.
  resize(417, 301);
  setFont(FormFont(11));

  optionPages_ = new QTabWidget(this);
  optionPages_->setGeometry(0, 0, 417, 263);
  optionPages_->setFont(FormFont(13));
  // The pages start without a parent; addTab gives them to the tab widget, which then owns them.
  logFilePage_ = new QWidget;
  domainPage_ = new QWidget;
  optionPages_->addTab(logFilePage_, tr("Log File"));
  optionPages_->addTab(domainPage_, tr("Domain"));
  loadingPage_ = new QWidget;
  optionPages_->addTab(loadingPage_, tr("Loading"));
  addressesPage_ = new QWidget;
  optionPages_->addTab(addressesPage_, tr("Addresses"));
  optionPages_->setCurrentWidget(logFilePage_);

  label1_ = MakeHeading(logFilePage_, {8, 136, 57, 19}, tr("Log File"), FormFont(16));
  logFile_ = new QLineEdit(logFilePage_);
  logFile_->setGeometry(72, 136, 249, 23);
  button1_ = MakePageButton(tr("&Browse..."), 136);

  // The log set's further entries: rotated files, other servers' logs, shell patterns.
  moreLabel_ = MakeHeading(logFilePage_, {8, 8, 57, 38}, tr("More\nLogs"), FormFont(16));
  moreLogs_ = new QListWidget(logFilePage_);
  moreLogs_->setGeometry(72, 8, 249, 120);
  moreLogs_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::SelectedClicked);
  addLog_ = MakePageButton(tr("&Add"), 8);
  removeLog_ = MakePageButton(tr("&Remove"), 38);
  browseLog_ = MakePageButton(tr("Bro&wse..."), 68);
  followLog_ = new QCheckBox(tr("&Follow the log"), logFilePage_);
  followLog_->setGeometry(72, 166, 249, 20);
  followLog_->setToolTip(
      tr("Read what the log gains as the server writes it, without pressing Refresh"));

  BuildFormatRow();
  BuildDomainPage();
  BuildLoadingPage();
  BuildAddressesPage();

  ok_ = new QPushButton(tr("&OK"), this);
  ok_->setGeometry(240, 270, 81, 25);
  ok_->setDefault(true);
  cancel_ = new QPushButton(tr("&Cancel"), this);
  cancel_->setGeometry(328, 270, 81, 25);
  // A push button in a QDialog is auto-default unless told otherwise, and would take Enter from OK
  // while it has the focus.
  cancel_->setAutoDefault(false);

  connect(button1_, &QPushButton::clicked, this, &TfrmOptions::Button1Click);
  connect(addLog_, &QPushButton::clicked, this, &TfrmOptions::AddLogClick);
  connect(removeLog_, &QPushButton::clicked, this, &TfrmOptions::RemoveLogClick);
  connect(browseLog_, &QPushButton::clicked, this, &TfrmOptions::BrowseLogClick);
  connect(ok_, &QPushButton::clicked, this, &TfrmOptions::OkClick);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  logFile_->setFocus();
}

void TfrmOptions::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayOut();
}

// At the smallest size every control is where the form places it; what the dialog grows by goes
// to the tabs, and on the Domain page to the three lists, a third of the width each.
void TfrmOptions::LayOut() {
  // A resize may arrive while the constructor is still running. OK is made after all the pages, so
  // once it exists, the page controls moved below exist too.
  if (!ok_) return;
  const int wider = width() - 417;
  const int taller = height() - 301;
  optionPages_->setGeometry(0, 0, 417 + wider, 263 + taller);
  ok_->move(240 + wider, 270 + taller);
  cancel_->move(328 + wider, 270 + taller);
  // The division drops a remainder, and the third list takes it through wider - 2 * share. Growing
  // by 100 gives a share of 33: the first two lists become 161 wide and the third 162, starting at
  // 342 and ending at 504, still 13 short of the dialog's right edge as at the smallest size.
  const int share = wider / 3;
  ownHeading_->resize(128 + share, 17);
  ownDomains_->setGeometry(8, 22, 128 + share, 138 + taller);
  hostsHeading_->setGeometry(142 + share, 4, 128 + share, 17);
  excludedHosts_->setGeometry(142 + share, 22, 128 + share, 138 + taller);
  leaveOutRobots_->move(276 + 2 * share, 2);
  robotAgents_->setGeometry(276 + 2 * share, 22, 128 + wider - 2 * share, 138 + taller);
  defaultAgents_->move(276 + 2 * share, 166 + taller);
  robotsByRules_->move(342 + 2 * share, 166 + taller);
  domainNote_->move(8, 164 + taller);
  leftOutNote_->setGeometry(8, 198 + taller, 396 + wider, 34);
}

void TfrmOptions::BuildLoadingPage() {
  auto* label = new QLabel(tr("Load on &threads:"), loadingPage_);
  label->setGeometry(8, 12, 150, 23);
  loadThreads_ = new QSpinBox(loadingPage_);
  loadThreads_->setGeometry(164, 12, 120, 23);
  // 0 stands for the cores free when a Refresh starts.
  loadThreads_->setRange(0, kMaxLoadThreads);
  // Qt shows this text in place of the number when the box is at its minimum, so it stands for 0
  // only as long as the range starts there.
  loadThreads_->setSpecialValueText(tr("Automatic"));
  loadThreads_->setValue(0);
  label->setBuddy(loadThreads_);
  auto* note = new QLabel(tr("A Refresh shares the lines of the log among this many threads, by "
                             "host; the visits are the same for any number. Automatic takes the "
                             "cores free when it starts. Cores of this computer: %1. Kept for "
                             "this computer, not in the project.")
                              .arg(platform_.Cores().allowed),
                          loadingPage_);
  note->setGeometry(8, 44, 396, 68);
  note->setWordWrap(true);
  note->setFont(FormFont(11));

  auto* kindsLabel = new QLabel(tr("&Not pages:"), loadingPage_);
  kindsLabel->setGeometry(8, 124, 150, 23);
  staticKinds_ = new QLineEdit(loadingPage_);
  staticKinds_->setGeometry(164, 124, 240, 23);
  staticKinds_->setToolTip(
      tr("Extensions of requests that count as hits but not as pages "
         "(images, scripts, styles, fonts, media), apart by spaces"));
  kindsLabel->setBuddy(staticKinds_);

  auto* timesLabel = new QLabel(tr("T&imes:"), loadingPage_);
  timesLabel->setGeometry(8, 154, 150, 23);
  timeZone_ = new QComboBox(loadingPage_);
  timeZone_->setObjectName("TimeZone");
  timeZone_->setGeometry(164, 154, 240, 23);
  timeZone_->setToolTip(
      tr("The clock the project's times are on: as the logs write them, or a time zone's wall "
         "clock, with its summer time, for logs of servers in other zones or in UTC"));
  // The item data, not the label, is what StoreTimeZone returns, so the empty string here means
  // "as written". LoadTimeZone counts on the order: this item at index 0, this computer's zone at
  // 1, the named zones from 2 on.
  timeZone_->addItem(tr("As written"), QString());
  const QString local = QString::fromStdString(LocalZoneName());
  timeZone_->addItem(tr("This computer's zone (%1)").arg(local), local);
  for (const std::string& name : ZoneNames())
    timeZone_->addItem(QString::fromStdString(name), QString::fromStdString(name));
  timesLabel->setBuddy(timeZone_);

  // The note is made once, when the dialog is built; it does not follow later changes to the rules
  // or the database.
  dataNote_ = new QLabel(DataNote(), loadingPage_);
  dataNote_->setObjectName("DataNote");
  dataNote_->setGeometry(8, 184, 396, 44);
  dataNote_->setWordWrap(true);
  dataNote_->setFont(FormFont(11));
}

void TfrmOptions::BuildAddressesPage() {
  auto* label = new QLabel(tr("&Keep addresses:"), addressesPage_);
  label->setGeometry(8, 12, 150, 23);
  addressMode_ = new QComboBox(addressesPage_);
  addressMode_->setGeometry(164, 12, 240, 23);
  // Each item carries its mode as data, and both LoadAddresses and StoreAddressMode go by that, so
  // the items can be reordered or reworded without changing what is stored.
  addressMode_->addItem(tr("as the log has them"), int(AddressMode::Kept));
  addressMode_->addItem(tr("masked (IPv4 /24, IPv6 /48)"), int(AddressMode::Masked));
  addressMode_->addItem(tr("hashed with the secret"), int(AddressMode::Hashed));
  label->setBuddy(addressMode_);

  auto* fileLabel = new QLabel(tr("S&ecret file:"), addressesPage_);
  fileLabel->setGeometry(8, 44, 150, 23);
  secretFile_ = new QLineEdit(addressesPage_);
  secretFile_->setGeometry(164, 44, 158, 23);
  secretFile_->setToolTip(
      tr("Any file of random bytes, such as one made by "
         "head -c 32 /dev/urandom; give every server the same one"));
  fileLabel->setBuddy(secretFile_);
  chooseSecret_ = new QPushButton(tr("C&hoose..."), addressesPage_);
  chooseSecret_->setGeometry(328, 43, 75, 25);
  chooseSecret_->setFont(FormFont(13));
  chooseSecret_->setAutoDefault(false);

  addressNote_ = new QLabel(addressesPage_);
  addressNote_->setObjectName("AddressNote");
  addressNote_->setGeometry(8, 78, 396, 130);
  addressNote_->setWordWrap(true);
  addressNote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  addressNote_->setFont(FormFont(11));
  connect(addressMode_, &QComboBox::currentIndexChanged, this, &TfrmOptions::ShowAddressMode);
  connect(chooseSecret_, &QPushButton::clicked, this, &TfrmOptions::ChooseSecretClick);
  // Gives the page its note text and enabled states at once, so it is consistent even before the
  // owner loads the project's values.
  LoadAddresses(AddressMode::Kept, false, QString());
}

// Only the mode is locked while the project holds visits. A project that already hashes still
// needs its secret, so the file field and its button follow the mode alone and stay usable beside
// the disabled box.
void TfrmOptions::LoadAddresses(AddressMode mode, bool holdsVisits, const QString& secretFile) {
  addressMode_->setCurrentIndex(addressMode_->findData(int(mode)));
  addressMode_->setEnabled(!holdsVisits);
  secretFile_->setText(secretFile);
  QString note =
      tr("A masked or hashed address is changed before its line enters the visits, "
         "so two hosts may make one visitor, and a hashed host matches no country, "
         "network or address block. The secret file is kept for this computer, never "
         "in the project; servers that hash with the same secret make the same hashes, "
         "so their projects join.");
  if (holdsVisits) {
    note = tr("The project holds visits, so its handling stays: visits read one way would not "
              "join those read another; a new project may keep addresses otherwise.") +
           " " + note;
  }
  addressNote_->setText(note);
  // currentIndexChanged is not sent when the mode set is the one already chosen, so the enabled
  // states are brought up to date here in any case.
  ShowAddressMode();
}

AddressMode TfrmOptions::StoreAddressMode() const {
  return static_cast<AddressMode>(addressMode_->currentData().toInt());
}

void TfrmOptions::ShowAddressMode() {
  const bool hashed = StoreAddressMode() == AddressMode::Hashed;
  secretFile_->setEnabled(hashed);
  chooseSecret_->setEnabled(hashed);
}

// Returns the text to show the user, or an empty string when there is nothing to object to. The
// file matters only to hashing, so a bad path left in the disabled field does not block OK in the
// other modes.
QString TfrmOptions::SecretFault() const {
  if (StoreAddressMode() != AddressMode::Hashed) return {};
  const QString file = secretFile_->text().trimmed();
  if (file.isEmpty()) return tr("Hashed addresses need the file of a secret: choose one");
  try {
    // The secret read is thrown away: the call is made only to learn now, while the user can still
    // choose another file, whether it throws. encodeName gives the path in the encoding the system
    // uses for file names.
    ReadAddressSecret(QFile::encodeName(file).toStdString());
  } catch (const Error& e) {
    return QString::fromStdString(e.what());
  }
  return {};
}

// Opens in the folder of the file already typed if that folder exists, else in the application's
// folder under .config if there is one, else in the home folder.
void TfrmOptions::ChooseSecretClick() {
  FileDialogSetup dialogSetup;
  dialogSetup.title = tr("Select Address Secret");
  const QFileInfo current(secretFile_->text().trimmed());
  const QString config = QDir::home().filePath(".config/vantrel");
  dialogSetup.initialDir = !current.filePath().isEmpty() && current.dir().exists()
                               ? current.absolutePath()
                               : (QFileInfo(config).isDir() ? config : QDir::homePath());
  if (const std::optional<QString> chosen = platform_.OpenFileName(this, dialogSetup))
    secretFile_->setText(QFileInfo(*chosen).absoluteFilePath());
}

// Which user-agent rules and location database the Browser and Country bases read, and the
// database's date; or why they cannot be read.
QString TfrmOptions::DataNote() {
  QString rules, places;
  // Rules and database are tried separately, so a failure of one puts its error text in the note
  // and the other is still reported.
  try {
    AgentRules::Installed();
    rules = tr("User-agent rules: %1.").arg(QString::fromUtf8(kAgentRulesPath));
  } catch (const Error& e) {
    rules = QString::fromStdString(e.what());
  }
  try {
    places = tr("Location database of %1.")
                 .arg(QString::fromStdString(AddressBook::Installed().MadeOn()));
  } catch (const Error& e) {
    places = QString::fromStdString(e.what());
  }
  return rules + " " + places;
}

// The search begins after the two fixed items. If this computer's zone is Europe/Berlin, items 1
// and the named one hold the same data, and loading "Europe/Berlin" picks the named one. A name
// added below is found by the search the next time, so loading it again adds no second item.
void TfrmOptions::LoadTimeZone(const std::string& zone) {
  if (zone.empty()) {
    timeZone_->setCurrentIndex(0);
    return;
  }
  const QString name = QString::fromStdString(zone);
  // The zone by its name rather than as this computer's: the choice says what is kept.
  for (int i = 2; i < timeZone_->count(); ++i) {
    if (timeZone_->itemData(i).toString() == name) {
      timeZone_->setCurrentIndex(i);
      return;
    }
  }
  timeZone_->addItem(name, name);  // a zone this computer's database lacks
  timeZone_->setCurrentIndex(timeZone_->count() - 1);
}

std::string TfrmOptions::StoreTimeZone() const {
  return timeZone_->currentData().toString().toStdString();
}

void TfrmOptions::LoadStaticKinds(const std::vector<std::string>& kinds) {
  QStringList words;
  for (const std::string& kind : kinds) words << QString::fromStdString(kind);
  staticKinds_->setText(words.join(' '));
}

std::vector<std::string> TfrmOptions::StoreStaticKinds() const {
  std::vector<std::string> kinds;
  for (const QString& word : staticKinds_->text().split(' ', Qt::SkipEmptyParts)) {
    QString kind = word.trimmed();
    if (kind.startsWith('.')) kind.remove(0, 1);
    if (!kind.isEmpty()) kinds.push_back(kind.toStdString());
  }
  return kinds;
}

void TfrmOptions::BuildDomainPage() {
  const QFont headingFont = FormFont(13);
  ownHeading_ = MakeHeading(domainPage_, {8, 4, 128, 17}, tr("Own domains"), headingFont);
  ownDomains_ = MakeList(domainPage_, {8, 22, 128, 138},
                         tr("The site's own domains, one a line: referrers from them or their "
                            "subdomains count as none."));
  hostsHeading_ = MakeHeading(domainPage_, {142, 4, 128, 17}, tr("Leave out hosts"), headingFont);
  excludedHosts_ = MakeList(domainPage_, {142, 22, 128, 138},
                            tr("Hosts whose visits are not counted, one a line: a name with its "
                               "subdomains, a prefix such as 10.0., a block such as "
                               "192.168.0.0/16, or a pattern with * and ?."));
  leaveOutRobots_ = new QCheckBox(tr("Leave out &robots"), domainPage_);
  leaveOutRobots_->setGeometry(276, 2, 128, 20);
  robotAgents_ = MakeList(domainPage_, {276, 22, 128, 138},
                          tr("Agents that mark a robot, one a line (matched without regard to "
                             "case); visits that ask for nothing but /robots.txt are left out "
                             "too."));
  defaultAgents_ = new QPushButton(tr("De&faults"), domainPage_);
  defaultAgents_->setGeometry(276, 166, 62, 25);
  defaultAgents_->setAutoDefault(false);
  robotsByRules_ = new QCheckBox(tr("R&ules"), domainPage_);
  robotsByRules_->setObjectName("RobotsByRules");
  robotsByRules_->setGeometry(342, 166, 62, 25);
  robotsByRules_->setToolTip(
      tr("Also leave out the agents the user-agent rules call robots (their device family "
         "Spider)."));
  domainNote_ = new QLabel(tr("One entry a line. Left-out visits stay in the project and count "
                              "again when the entry goes."),
                           domainPage_);
  domainNote_->setGeometry(8, 164, 262, 34);
  domainNote_->setWordWrap(true);
  domainNote_->setFont(FormFont(11));
  leftOutNote_ = new QLabel(domainPage_);
  leftOutNote_->setObjectName("LeftOutNote");
  leftOutNote_->setGeometry(8, 198, 396, 34);
  leftOutNote_->setWordWrap(true);
  leftOutNote_->setFont(FormFont(11));
  // Empty counts give the label its "no visit" wording until the window reports a real count.
  ShowLeftOut({});
  connect(leaveOutRobots_, &QCheckBox::toggled, this, &TfrmOptions::LeaveOutRobotsClick);
  connect(defaultAgents_, &QPushButton::clicked, this, &TfrmOptions::DefaultAgentsClick);
  // The box sends toggled only on a change, so its starting state has to be applied to the robot
  // controls by hand.
  LeaveOutRobotsClick();
}

// A rule that left nothing out is not mentioned: with 3 by the robot list, 2 of left-out hosts and
// the others at 0, the text ends "3 by the robot list, 2 of left-out hosts."
void TfrmOptions::ShowLeftOut(const VisitFilter::LeftOut& left) {
  QStringList parts;
  if (left.robotList > 0) parts << tr("%n by the robot list", nullptr, int(left.robotList));
  if (left.robotRules > 0) parts << tr("%n by the rules", nullptr, int(left.robotRules));
  if (left.robotsFile > 0)
    parts << tr("%n asking only for /robots.txt", nullptr, int(left.robotsFile));
  if (left.hosts > 0) parts << tr("%n of left-out hosts", nullptr, int(left.hosts));
  leftOutNote_->setText(parts.isEmpty()
                            ? tr("The last count left no visit out.")
                            : tr("The last count left out visits: %1.").arg(parts.join(", ")));
}

void TfrmOptions::LoadExclusions(const Exclusions& exclusions) {
  ownDomains_->setPlainText(Lines(exclusions.OwnDomains));
  excludedHosts_->setPlainText(Lines(exclusions.ExcludedHosts));
  leaveOutRobots_->setChecked(exclusions.LeaveOutRobots);
  robotsByRules_->setChecked(exclusions.RobotsByRules);
  robotAgents_->setPlainText(Lines(exclusions.RobotAgents));
  // setChecked sends no signal when the box already had that value; this call sets the enabled
  // states either way.
  LeaveOutRobotsClick();
}

// Checks stop at the first fault: its tab is brought to the front, so the user sees the control to
// correct, the error is shown and the dialog stays open with everything typed.
void TfrmOptions::OkClick() {
  // Takes the format row as it stands into its entry first, so the check below judges what is on
  // the screen.
  KeepFormat();
  // EntryFormats skips further logs with a blank name, so a wrong format on such an entry does not
  // hold up OK.
  for (const LogEntryFormat& f : EntryFormats()) {
    if (std::string fault = FormatProblem(f.format); !fault.empty()) {
      optionPages_->setCurrentWidget(logFilePage_);
      platform_.ShowError(this, QString::fromStdString(fault));
      return;
    }
  }
  // The loop's reference to the member keeps the whole returned Exclusions alive until the loop
  // ends.
  for (const std::string& host : StoreExclusions().ExcludedHosts) {
    if (std::string fault = HostPatternFault(host); !fault.empty()) {
      optionPages_->setCurrentWidget(domainPage_);
      platform_.ShowError(this, QString::fromStdString(fault));
      return;
    }
  }
  if (const QString fault = SecretFault(); !fault.isEmpty()) {
    optionPages_->setCurrentWidget(addressesPage_);
    platform_.ShowError(this, fault);
    return;
  }
  accept();
}

// The robot list and the rules box are read even while they are disabled, so turning "Leave out
// robots" off does not lose the list, and turning it on again brings it back.
Exclusions TfrmOptions::StoreExclusions() const {
  Exclusions ex;
  ex.OwnDomains = Entries(ownDomains_);
  ex.ExcludedHosts = Entries(excludedHosts_);
  ex.LeaveOutRobots = leaveOutRobots_->isChecked();
  ex.RobotsByRules = robotsByRules_->isChecked();
  ex.RobotAgents = Entries(robotAgents_);
  return ex;
}

void TfrmOptions::LeaveOutRobotsClick() {
  robotAgents_->setEnabled(leaveOutRobots_->isChecked());
  defaultAgents_->setEnabled(leaveOutRobots_->isChecked());
  robotsByRules_->setEnabled(leaveOutRobots_->isChecked());
}

// Replaces the whole text, entries the user added included. Nothing is kept beyond the dialog
// unless its values are taken after OK.
void TfrmOptions::DefaultAgentsClick() {
  robotAgents_->setPlainText(Lines(DefaultRobotAgents()));
}

// Places the button in the column right of the log fields; logFilePage_ has to exist before the
// call.
QPushButton* TfrmOptions::MakePageButton(const QString& text, int top) {
  auto* button = new QPushButton(text, logFilePage_);
  button->setGeometry(328, top, 75, 25);
  button->setFont(FormFont(13));
  // Enter belongs to OK, also while an entry of the list is being typed.
  button->setAutoDefault(false);
  return button;
}

std::optional<QString> TfrmOptions::ChooseLogFile(const QString& near) {
  FileDialogSetup dialogSetup;
  dialogSetup.title = tr("Select Log File");
  dialogSetup.fileName = lastChosen_;
  const QFileInfo current(near);
  dialogSetup.initialDir = !near.isEmpty() && current.dir().exists()
                               ? current.absolutePath()
                               : AppSettings().StartFolder(FileKind::Log);
  const std::optional<QString> chosen = platform_.OpenFileName(this, dialogSetup);
  if (!chosen) return std::nullopt;
  lastChosen_ = QFileInfo(*chosen).absoluteFilePath();
  return lastChosen_;
}

namespace {

// A further entry: edited in place, its check box on while it is a pattern.
QListWidgetItem* NewEntryItem(const QString& text, bool pattern, QListWidget* list) {
  // Passing the list to the constructor appends the item and hands it to the list, which deletes
  // it. No format is stored on it, so FormatOfItem reads it as the default until SetItemFormat is
  // called.
  auto* item = new QListWidgetItem(text, list);
  item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
  item->setCheckState(pattern ? Qt::Checked : Qt::Unchecked);
  item->setToolTip(
      TfrmOptions::tr("Checked: a shell pattern (*, ?, [...]); "
                      "unchecked: the name of one file"));
  return item;
}

}  // namespace

void TfrmOptions::Button1Click() {
  if (std::optional<QString> chosen = ChooseLogFile(logFile_->text())) {
    // The log file has no check box, so literal_ is what records that this text names one file. It
    // is matched by the exact text: once the user edits the field, the new text is no longer in
    // the set and counts as a pattern again.
    literal_.insert(*chosen);
    logFile_->setText(*chosen);
  }
}

// Replaces the set rather than adding to it, so paths of an earlier log set do not linger.
void TfrmOptions::SetLiteralPaths(const QStringList& paths) {
  literal_ = QSet<QString>(paths.begin(), paths.end());
}

// Two sources are joined: the log file is looked up in literal_, while a further entry goes by its
// check box alone, so a box the user changed overrides what was set at the start.
QStringList TfrmOptions::LiteralPaths() const {
  QStringList paths;
  if (literal_.contains(logFile_->text())) paths << logFile_->text();
  for (int i = 0; i < moreLogs_->count(); ++i) {
    const QListWidgetItem* item = moreLogs_->item(i);
    if (item->checkState() == Qt::Unchecked && !item->text().trimmed().isEmpty())
      paths << item->text();
  }
  return paths;
}

void TfrmOptions::SetMoreLogTexts(const QStringList& entries) {
  moreLogs_->clear();
  // The box is the reverse of the set: an entry not listed as literal is checked, that is, a
  // pattern.
  for (const QString& entry : entries) NewEntryItem(entry, !literal_.contains(entry), moreLogs_);
}

QStringList TfrmOptions::MoreLogTexts() const {
  QStringList entries;
  for (int i = 0; i < moreLogs_->count(); ++i) {
    const QString text = moreLogs_->item(i)->text();
    if (!text.trimmed().isEmpty()) entries << text;
  }
  return entries;
}

void TfrmOptions::AddLogClick() {
  auto* item = NewEntryItem(QString(), true, moreLogs_);
  // Making the item current fires currentRowChanged, which points the format row at the new entry
  // before the user starts typing its name.
  moreLogs_->setCurrentItem(item);
  moreLogs_->setFocus();
  moreLogs_->editItem(item);
}

void TfrmOptions::RemoveLogClick() {
  // Deleting an item takes it out of its list, together with the format stored on it. With no
  // current item the pointer is null and delete does nothing.
  delete moreLogs_->currentItem();
}

// The current entry only decides where the file dialog starts; the chosen file becomes a new entry
// at the end, unchecked because it names one file.
void TfrmOptions::BrowseLogClick() {
  const QListWidgetItem* current = moreLogs_->currentItem();
  std::optional<QString> chosen = ChooseLogFile(current ? current->text() : logFile_->text());
  if (!chosen) return;
  auto* item = NewEntryItem(*chosen, false, moreLogs_);
  moreLogs_->setCurrentItem(item);
}

namespace {

// A further log's format lives on its list item, so it stays with that entry when rows before it
// are added or removed.
constexpr int kFormatRole = Qt::UserRole + 7;
constexpr int kForwardedRole = Qt::UserRole + 8;

LogEntryFormat FormatOfItem(const QListWidgetItem* item) {
  const QVariant words = item->data(kFormatRole);
  if (!words.isValid()) return LogEntryFormat();  // a new entry: auto
  return {words.toString().toStdString(),
          item->data(kForwardedRole).toBool() ? HostChoice::Forwarded : HostChoice::Client};
}

void SetItemFormat(QListWidgetItem* item, const LogEntryFormat& f) {
  item->setData(kFormatRole, QString::fromStdString(f.format));
  item->setData(kForwardedRole, f.host == HostChoice::Forwarded);
}

}  // namespace

// Below the log file: the format of the entry chosen last, typed or picked from the presets, and
// whether its visitor is the forwarded address.
void TfrmOptions::BuildFormatRow() {
  formatLabel_ = MakeHeading(logFilePage_, {8, 192, 57, 19}, tr("Fo&rmat"), FormFont(16));
  entryFormat_ = new QComboBox(logFilePage_);
  entryFormat_->setGeometry(72, 192, 140, 23);
  entryFormat_->setEditable(true);
  // Pressing Enter in the field does not add the typed format to the presets.
  entryFormat_->setInsertPolicy(QComboBox::NoInsert);
  entryFormat_->addItem(QString::fromUtf8(kAutoFormat.data(), int(kAutoFormat.size())));
  for (std::string_view name : PresetNames())
    entryFormat_->addItem(QString::fromUtf8(name.data(), int(name.size())));
  entryFormat_->setToolTip(
      tr("The format of the log chosen last (the log file, or the further log selected): auto, a "
         "preset, or apache:STRING, nginx:STRING, json:MAPPING"));
  formatLabel_->setBuddy(entryFormat_);
  forwardedHost_ = new QCheckBox(tr("Visitor is X-Forwarded-For"), logFilePage_);
  forwardedHost_->setGeometry(220, 192, 192, 22);
  forwardedHost_->setToolTip(
      tr("Behind a proxy: count the first address of X-Forwarded-For as the visitor"));
  // Connected after the presets are in, because adding the first one already changes the edit text
  // and would otherwise be kept as the log file's format.
  connect(entryFormat_, &QComboBox::editTextChanged, this, [this] { KeepFormat(); });
  connect(forwardedHost_, &QCheckBox::toggled, this, [this] { KeepFormat(); });
  connect(moreLogs_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row -1 means the list has no current row, for example after it is cleared. It must not be
    // passed on, since ShowFormatOf takes -1 as the log file.
    if (row >= 0) ShowFormatOf(row);
  });
  // Entering the log file's field or its Browse button turns the format row back to the log file.
  // With `this` as context the connection ends with the dialog, though the application object
  // lives on.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now == logFile_ || now == button1_) ShowFormatOf(-1);
  });
  ShowFormatOf(-1);
}

void TfrmOptions::ShowFormatOf(int target) {
  formatTarget_ = target;
  const QListWidgetItem* item = target >= 0 ? moreLogs_->item(target) : nullptr;
  const LogEntryFormat f = item ? FormatOfItem(item) : logFileFormat_;
  // Filling the two controls sends their change signals one by one. Without the flag, going from
  // an entry with the forwarded box on to one with it off would call KeepFormat after the text is
  // set but before the box is, and the new entry would be stored as forwarded.
  showingFormat_ = true;
  entryFormat_->setEditText(QString::fromStdString(f.format));
  forwardedHost_->setChecked(f.host == HostChoice::Forwarded);
  showingFormat_ = false;
}

// Runs on every edit of the row, so the entry's format is up to date before another entry is
// selected. A target row that is not in the list gives a null item and nothing is stored.
void TfrmOptions::KeepFormat() {
  if (showingFormat_) return;
  const LogEntryFormat f{entryFormat_->currentText().trimmed().toStdString(),
                         forwardedHost_->isChecked() ? HostChoice::Forwarded : HostChoice::Client};
  if (formatTarget_ < 0) {
    logFileFormat_ = f;
  } else if (QListWidgetItem* item = moreLogs_->item(formatTarget_)) {
    SetItemFormat(item, f);
  }
}

void TfrmOptions::SetEntryFormats(const std::vector<LogEntryFormat>& formats) {
  // Format 0 belongs to the log file and format i + 1 to further row i. With two formats and three
  // rows, row 0 takes formats[1] and rows 1 and 2 fall back to CombinedEntry().
  logFileFormat_ = formats.empty() ? CombinedEntry() : formats[0];
  for (int i = 0; i < moreLogs_->count(); ++i) {
    const size_t at = static_cast<size_t>(i) + 1;
    SetItemFormat(moreLogs_->item(i), at < formats.size() ? formats[at] : CombinedEntry());
  }
  // The row may still show an old format; refilling it from the log file keeps a later KeepFormat
  // from writing that old text over the formats just set.
  ShowFormatOf(-1);
}

std::vector<LogEntryFormat> TfrmOptions::EntryFormats() const {
  std::vector<LogEntryFormat> formats{logFileFormat_};
  for (int i = 0; i < moreLogs_->count(); ++i) {
    const QListWidgetItem* item = moreLogs_->item(i);
    // The same test for blank names as in MoreLogTexts, which keeps the two lists in step: the
    // entry at index i there has its format at i + 1 here.
    if (!item->text().trimmed().isEmpty()) formats.push_back(FormatOfItem(item));
  }
  return formats;
}

}  // namespace vt
