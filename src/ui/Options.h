// TfrmOptions: the modal options dialog, on which the user sets the access logs that Refresh
// reads and what counts as a person's visit. "Log File" holds the first path or pattern of the
// log set with a Browse button, and above it the list of further ones ("More Logs", edited in
// place) with Add, Remove and Browse; "Domain" the site's own domains, the hosts to leave out and
// the robots to leave out, each list one entry a line; "Loading" the threads a Refresh loads on
// (kept for this computer, not in the project), the requests that are not pages and the
// project's Times (the zone whose wall clock its times are on); "Addresses" how the project keeps
// the visitors' addresses and the file of the secret hashing takes (kept for this computer). The
// dialog keeps its values only in its controls: the main window puts the current ones in before
// showing it and takes them back after OK.
#pragma once

#include <QDialog>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "Addresses.h"
#include "Exclusions.h"
#include "LogSet.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QWidget;

namespace vt {

class Platform;

class TfrmOptions : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmOptions(Platform& platform, QWidget* parent = nullptr);

  QTabWidget* optionPages() const { return optionPages_; }
  QWidget* logFilePage() const { return logFilePage_; }
  QWidget* domainPage() const { return domainPage_; }
  QWidget* loadingPage() const { return loadingPage_; }
  QSpinBox* loadThreads() const { return loadThreads_; }
  QWidget* addressesPage() const { return addressesPage_; }
  QComboBox* addressMode() const { return addressMode_; }
  QLineEdit* secretFile() const { return secretFile_; }
  QPushButton* chooseSecret() const { return chooseSecret_; }
  QLabel* addressNote() const { return addressNote_; }
  QLabel* label1() const { return label1_; }
  QLineEdit* logFile() const { return logFile_; }
  QPushButton* button1() const { return button1_; }
  QCheckBox* followLog() const { return followLog_; }
  QPlainTextEdit* ownDomains() const { return ownDomains_; }
  QPlainTextEdit* excludedHosts() const { return excludedHosts_; }
  QCheckBox* leaveOutRobots() const { return leaveOutRobots_; }
  QPlainTextEdit* robotAgents() const { return robotAgents_; }
  QCheckBox* robotsByRules() const { return robotsByRules_; }
  QLabel* dataNote() const { return dataNote_; }
  QPushButton* defaultAgents() const { return defaultAgents_; }
  QListWidget* moreLogs() const { return moreLogs_; }
  QPushButton* addLog() const { return addLog_; }
  QPushButton* removeLog() const { return removeLog_; }
  QPushButton* browseLog() const { return browseLog_; }
  // The format of the entry chosen last (the log file, or the further entry selected), and
  // whether its visitor is X-Forwarded-For's first address.
  QComboBox* entryFormat() const { return entryFormat_; }
  QCheckBox* forwardedHost() const { return forwardedHost_; }
  // The formats of the log file and of the further entries, in the order of SetMoreLogTexts
  // (call it first); an entry without one reads as combined. EntryFormats gives the log file's,
  // then those of the entries MoreLogTexts lists.
  void SetEntryFormats(const std::vector<LogEntryFormat>& formats);
  std::vector<LogEntryFormat> EntryFormats() const;

  // The further entries of the log set, in order; MoreLogTexts leaves out empty ones.
  void SetMoreLogTexts(const QStringList& entries);
  QStringList MoreLogTexts() const;
  // Entries that name one file although they hold *, ? or [, not a pattern: those set here (call
  // it before SetMoreLogTexts) and those Browse chose. A further entry is a pattern while its
  // check box is on; the log file while its text is not one of these.
  void SetLiteralPaths(const QStringList& paths);
  QStringList LiteralPaths() const;
  QPushButton* okButton() const { return ok_; }

  // The Domain tab shows these exclusions.
  void LoadExclusions(const Exclusions& exclusions);
  // Says on the Domain page how many visits each rule left out in the window's last count.
  void ShowLeftOut(const VisitFilter::LeftOut& left);
  QLabel* leftOutNote() const { return leftOutNote_; }
  // The exclusions the Domain tab shows: one entry per line that is not blank, trimmed.
  Exclusions StoreExclusions() const;
  QPushButton* cancelButton() const { return cancel_; }
  // The Loading tab's extensions of requests that are not pages, apart by spaces.
  QLineEdit* staticKinds() const { return staticKinds_; }
  void LoadStaticKinds(const std::vector<std::string>& kinds);
  // The extensions typed, without a leading dot.
  std::vector<std::string> StoreStaticKinds() const;
  // The Loading tab's Times: "As written", "This computer's zone (NAME)", then every zone of the
  // system's database by name.
  QComboBox* timeZone() const { return timeZone_; }
  // Chooses the project's zone ("" for as written); a name the database lacks is added.
  void LoadTimeZone(const std::string& zone);
  // The zone chosen: "" for as written, this computer's zone's name for that choice.
  std::string StoreTimeZone() const;

  // The Addresses tab shows the project's handling, which stays as it is while the project holds
  // visits (visits read one way would not join those read another), and this computer's secret
  // file, which only hashing uses.
  void LoadAddresses(AddressMode mode, bool holdsVisits, const QString& secretFile);
  AddressMode StoreAddressMode() const;

 public slots:
  // Browses for the log file ("Select Log File"); a confirmed file's full name goes into LogFile,
  // a cancel keeps its text.
  void Button1Click();
  // Leave out robots enables the robot list and its Defaults button.
  void LeaveOutRobotsClick();
  static QString DataNote();
  // The robot list goes back to the markers a new project has.
  void DefaultAgentsClick();
  // Adds an empty further entry and opens it for typing.
  void AddLogClick();
  // Removes the selected further entry.
  void RemoveLogClick();
  // Browses for a log file and adds it as a further entry; a cancel adds nothing.
  void BrowseLogClick();
  // Browses for the secret file ("Select Address Secret"); a cancel keeps the text.
  void ChooseSecretClick();
  // Accepts, unless an excluded host is an address block that can never match, an entry's
  // format is wrong, or hashing has no secret file it can read: that is shown.
  void OkClick();

 protected:
  // The dialog may be made larger: the tabs take the room, the Domain page's lists grow with it
  // and OK and Cancel stay at the bottom right.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayOut();
  void BuildDomainPage();
  void BuildLoadingPage();
  void BuildAddressesPage();
  // Secret file and Choose are of use only to hashing.
  void ShowAddressMode();
  // Why the chosen handling cannot be kept: hashing without a secret file it can read.
  QString SecretFault() const;
  // Runs the file dialog for a log; the chosen file's full name.
  std::optional<QString> ChooseLogFile(const QString& near);
  QPushButton* MakePageButton(const QString& text, int top);
  void BuildFormatRow();
  // The format row shows the format of entry `target` (-1: the log file, else a further row).
  void ShowFormatOf(int target);
  void KeepFormat();

  Platform& platform_;
  QString lastChosen_;
  QSet<QString> literal_;

  QTabWidget* optionPages_ = nullptr;
  QLineEdit* staticKinds_ = nullptr;
  QComboBox* timeZone_ = nullptr;
  QWidget* logFilePage_ = nullptr;
  QWidget* domainPage_ = nullptr;
  QWidget* loadingPage_ = nullptr;
  QSpinBox* loadThreads_ = nullptr;
  QWidget* addressesPage_ = nullptr;
  QComboBox* addressMode_ = nullptr;
  QLineEdit* secretFile_ = nullptr;
  QPushButton* chooseSecret_ = nullptr;
  QLabel* addressNote_ = nullptr;
  QLabel* label1_ = nullptr;
  QLineEdit* logFile_ = nullptr;
  QPushButton* button1_ = nullptr;
  QCheckBox* followLog_ = nullptr;
  QPlainTextEdit* ownDomains_ = nullptr;
  QPlainTextEdit* excludedHosts_ = nullptr;
  QCheckBox* leaveOutRobots_ = nullptr;
  QCheckBox* robotsByRules_ = nullptr;
  QLabel* dataNote_ = nullptr;
  QPlainTextEdit* robotAgents_ = nullptr;
  QLabel* ownHeading_ = nullptr;
  QLabel* hostsHeading_ = nullptr;
  QLabel* domainNote_ = nullptr;
  QLabel* leftOutNote_ = nullptr;
  QPushButton* defaultAgents_ = nullptr;
  QLabel* moreLabel_ = nullptr;
  QListWidget* moreLogs_ = nullptr;
  QPushButton* addLog_ = nullptr;
  QPushButton* removeLog_ = nullptr;
  QPushButton* browseLog_ = nullptr;
  QLabel* formatLabel_ = nullptr;
  QComboBox* entryFormat_ = nullptr;
  QCheckBox* forwardedHost_ = nullptr;
  LogEntryFormat logFileFormat_;
  int formatTarget_ = -1;
  bool showingFormat_ = false;  // the row is being filled: its change signals keep nothing
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace vt
