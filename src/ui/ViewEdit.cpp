/*
 * Lays out a fixed-size dialog of three tabs by hand and carries the settings of one view into its
 * widgets and back. The constructor builds the tabs first and connects the signals last, so the
 * builders set the starting enabled states themselves; after that the toggle handlers keep them.
 * LoadView writes a view into the widgets, OKClick tests the entries and accepts, and StoreView
 * converts the same entries again and writes them to a view. The widgets hold the whole state in
 * between, and their positions carry the meaning: unit codes are a button's index plus one, while
 * measure, fold and element choices are plain indexes.
 */
#include "ViewEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include "AbsoluteSpan.h"
#include "Error.h"
#include "FormKit.h"
#include "Glyphs.h"
#include "ModeBtn.h"
#include "Navigation.h"
#include "Platform.h"
#include "Project.h"

namespace vt {
namespace {

// Unit codes run from 1 to kUnits, so the button and caption of a code sit at index code - 1. The
// button arrays in the class are sized by the same constant.
constexpr int kUnits = kLastPeriodUnit;
// Only marked for translation here; the text is translated by tr() when the buttons are made. The
// order is that of the unit codes, and both the Groupings box and the Relative panel use it.
const char* const kUnitCaptions[kUnits] = {QT_TRANSLATE_NOOP("vt::TfrmViewEdit", "Hours"),
                                           QT_TRANSLATE_NOOP("vt::TfrmViewEdit", "Days"),
                                           QT_TRANSLATE_NOOP("vt::TfrmViewEdit", "Weeks"),
                                           QT_TRANSLATE_NOOP("vt::TfrmViewEdit", "28 days"),
                                           QT_TRANSLATE_NOOP("vt::TfrmViewEdit", "Calendar months"),
                                           QT_TRANSLATE_NOOP("vt::TfrmViewEdit", "Years")};
// The index of a caption is the Measure code: LoadView and StoreView cast between the combo box
// index and the enum, so a reordered line here would change what a stored view counts.
const char* const kMeasureCaptions[kLastMeasure + 1] = {
    QT_TRANSLATE_NOOP("vt::TfrmViewEdit", "Visits"),
    QT_TRANSLATE_NOOP("vt::TfrmViewEdit", "Visitors"),
    QT_TRANSLATE_NOOP("vt::TfrmViewEdit", "Hits"), QT_TRANSLATE_NOOP("vt::TfrmViewEdit", "Pages"),
    QT_TRANSLATE_NOOP("vt::TfrmViewEdit", "Bytes")};
// Indexed by Fold code, under the same rule as the measures.
const char* const kFoldCaptions[kLastFold + 1] = {
    QT_TRANSLATE_NOOP("vt::TfrmViewEdit", "No fold"),
    QT_TRANSLATE_NOOP("vt::TfrmViewEdit", "Hours of the day"),
    QT_TRANSLATE_NOOP("vt::TfrmViewEdit", "Days of the week")};

QRadioButton* MakeRadio(QWidget* parent, const QRect& place, const QString& caption) {
  auto* button = new QRadioButton(caption, parent);
  PlaceFitting(button, place);
  return button;
}

// A radio button whose caption is only its accessible name and tool tip: the box alone shows, at
// the top left of the panel it switches on, whose own fields say what it chooses.
QRadioButton* MakeBareRadio(QWidget* parent, const QRect& place, const QString& caption) {
  auto* button = new QRadioButton(parent);
  button->setGeometry(place);
  button->setAccessibleName(caption);
  button->setToolTip(caption);
  return button;
}

// A captioned box of radio buttons spread evenly below the caption; ids are the item indexes.
QGroupBox* MakeRadioGroup(QWidget* parent, const QRect& place, const QString& caption,
                          const QStringList& items, QButtonGroup*& group, QRadioButton** buttons) {
  auto* box = new QGroupBox(caption, parent);
  box->setGeometry(place);
  group = new QButtonGroup(box);
  const int top = 16;
  // The room below the caption is shared in whole pixels, so items must not be empty. The box of
  // three elements is 73 high: (73 - 16 - 4) / 3 = 17, which puts the buttons at 16, 33 and 50.
  const int pitch = (place.height() - top - 4) / int(items.size());
  for (int i = 0; i < items.size(); ++i) {
    buttons[i] = MakeRadio(box, {8, top + i * pitch, place.width() - 16, 17}, items[i]);
    // The explicit id lets checkedId() answer the item index; without one, Qt would assign
    // negative ids of its own.
    group->addButton(buttons[i], i);
  }
  return box;
}

QLineEdit* MakeEdit(QWidget* parent, const QRect& place, const QString& text) {
  auto* edit = new QLineEdit(text, parent);
  edit->setGeometry(place);
  return edit;
}

TModeButton* MakeGlyphButton(QWidget* parent, const QRect& place, TModeButton::GlyphMaker picture,
                             const QString& hint) {
  auto* button = new TModeButton(parent);
  button->setGeometry(place);
  button->SetGlyphMaker(std::move(picture));
  button->setToolTip(hint);
  return button;
}

// The first checked of the unit buttons as its code 1..kUnits, or 0 when none is checked.
int CheckedUnit(QRadioButton* const* buttons) {
  for (int i = 0; i < kUnits; ++i) {
    if (buttons[i]->isChecked()) return i + 1;
  }
  return 0;
}

// Code 2 checks buttons[1]. A code outside 1..kUnits is ignored, and the button checked before
// stays checked.
void CheckUnit(QRadioButton* const* buttons, int32_t code) {
  if (code >= 1 && code <= kUnits) buttons[code - 1]->setChecked(true);
}

// Items are added in array order, so the combo box index equals the caption's index.
QComboBox* MakeChoice(QWidget* parent, const QRect& place, const char* const* captions, int n) {
  auto* box = new QComboBox(parent);
  box->setGeometry(place);
  for (int i = 0; i < n; ++i) box->addItem(TfrmViewEdit::tr(captions[i]));
  return box;
}

}  // namespace

TfrmViewEdit::TfrmViewEdit(Project& project, Platform& platform, QWidget* parent)
    : QDialog(parent), project_(project), platform_(platform) {
  setWindowTitle(tr("View Options"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(273, 431);
  setFont(FormFont(13));

  pageControl_ = new QTabWidget(this);
  pageControl_->setGeometry(0, 0, 273, 393);
  // The three captions must fit side by side in the designed width, also in the fallback face.
  pageControl_->tabBar()->setFont(FormFont(12));
  pageControl_->setUsesScrollButtons(false);
  // The builders create every widget that the connections below use, so they must run before them.
  BuildDisplayTab();
  BuildTimeTab();
  BuildCategoryTab();
  pageControl_->setCurrentWidget(tsDisplay_);

  ok_ = new QPushButton(tr("OK"), this);
  ok_->setGeometry(112, 400, 75, 25);
  ok_->setDefault(true);
  cancel_ = new QPushButton(tr("&Cancel"), this);
  cancel_->setGeometry(192, 400, 75, 25);
  // Push buttons in a dialog are auto-default, so with the focus on Cancel the Enter key would
  // press it; this leaves Enter to OK.
  cancel_->setAutoDefault(false);
  name_ = MakeEdit(this, {8, 400, 97, 23}, tr("Untitled1"));

  connect(ok_, &QPushButton::clicked, this, &TfrmViewEdit::OKClick);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Handlers follow every change of a checked state, whether a click or LoadView made it.
  connect(useTime_, &QCheckBox::toggled, this, &TfrmViewEdit::UseTimeClick);
  // A switch between the two toggles both buttons, so the handler runs twice. That does no harm,
  // because it sets both panels from the current states each time.
  connect(relative_, &QRadioButton::toggled, this, &TfrmViewEdit::RelAbsEnable);
  connect(absolute_, &QRadioButton::toggled, this, &TfrmViewEdit::RelAbsEnable);
  connect(useCat_, &QCheckBox::toggled, this, &TfrmViewEdit::UseCatClick);
  // The group reports the button that goes off as well as the one that goes on; only the latter is
  // acted on. Unchecking without a successor therefore calls for WhichElesClick by hand, as
  // SetWhichElesIndex does.
  connect(whichElesButtons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) WhichElesClick();
  });
  connect(new_, &TModeButton::clicked, this, &TfrmViewEdit::NewClick);
  connect(edit_, &TModeButton::clicked, this, &TfrmViewEdit::EditClick);
  connect(delete_, &TModeButton::clicked, this, &TfrmViewEdit::DeleteClick);
  connect(categories_, &QListWidget::itemDoubleClicked, this, &TfrmViewEdit::EditClick);
}

void TfrmViewEdit::BuildDisplayTab() {
  // Made without a parent because addTab hands the page to the tab widget, which then owns it.
  tsDisplay_ = new QWidget;
  pageControl_->addTab(tsDisplay_, tr("Display"));
  // The group needs no member: it is a child of the returned box and lives as long as the box
  // does.
  QButtonGroup* group = nullptr;
  radioGroup1_ = MakeRadioGroup(tsDisplay_, {8, 8, 89, 57}, tr("Dimensions"), {"2D", "3D"}, group,
                                dimensions_);
  dimensions_[1]->setChecked(true);

  const QFont font = FormFont(13);
  MakeLabel(tsDisplay_, {8, 80, 60, 19}, tr("Count"), font, QColor(), Qt::AlignLeft);
  // Measure codes start at 0, so there is one item more than the highest code; the same goes for
  // the folds below.
  count_ = MakeChoice(tsDisplay_, {80, 78, 177, 23}, kMeasureCaptions, kLastMeasure + 1);
  MakeLabel(tsDisplay_, {8, 112, 60, 19}, tr("Fold by"), font, QColor(), Qt::AlignLeft);
  fold_ = MakeChoice(tsDisplay_, {80, 110, 177, 23}, kFoldCaptions, kLastFold + 1);
  compare_ = new QCheckBox(tr("Compare with the previous span"), tsDisplay_);
  PlaceFitting(compare_, {8, 144, 249, 17});
}

void TfrmViewEdit::BuildTimeTab() {
  tsTimeDimension_ = new QWidget;
  pageControl_->addTab(tsTimeDimension_, tr("Time Dimension"));
  useTime_ = new QCheckBox(tr("Use Time Dimension"), tsTimeDimension_);
  PlaceFitting(useTime_, {8, 8, 145, 17});
  useTime_->setChecked(true);

  groupings_ = new QGroupBox(tr("Groupings"), tsTimeDimension_);
  groupings_->setGeometry(8, 32, 249, 81);
  groupings_->setFont(FormFont(16));
  // Two columns of three, in code order: codes 1 to 3 go down the left column, 4 to 6 down the
  // right.
  const QRect places[kUnits] = {{32, 24, 65, 17},   {32, 40, 65, 17},   {32, 56, 65, 17},
                                {120, 24, 121, 17}, {120, 40, 121, 17}, {120, 56, 121, 17}};
  for (int i = 0; i < kUnits; ++i) {
    groupingButtons_[i] = MakeRadio(groupings_, places[i], tr(kUnitCaptions[i]));
    // The buttons would otherwise inherit the larger font of the box's caption.
    groupingButtons_[i]->setFont(FormFont(13));
  }
  grouping(Days)->setChecked(true);

  MakeLabel(tsTimeDimension_, {8, 120, 56, 19}, tr("Domain"), FormFont(16));
  BuildRelativePanel(tsTimeDimension_);
  MakeLabel(tsTimeDimension_, {8, 256, 20, 15}, tr("OR"), FormFont(13, true));
  BuildAbsolutePanel(tsTimeDimension_);

  // The two buttons sit in different panels, and Qt makes radio buttons exclude one another by
  // themselves only under the same parent. This group ties them together across the panels.
  relAbs_ = new QButtonGroup(this);
  relAbs_->addButton(relative_);
  relAbs_->addButton(absolute_);
  relative_->setChecked(true);
}

void TfrmViewEdit::BuildRelativePanel(QWidget* tab) {
  QFrame* panel = MakePanel(tab, {8, 144, 249, 105}, Bevel::Groove);
  relative_ = MakeBareRadio(panel, {8, 8, 17, 17}, tr("Relative"));
  const QFont font = FormFont(13);
  lFromR_ = MakeLabel(panel, {24, 10, 33, 23}, tr("From"), font, QColor(), Qt::AlignRight);
  lToR_ = MakeLabel(panel, {24, 34, 33, 23}, tr("To"), font, QColor(), Qt::AlignRight);
  startR_ = MakeEdit(panel, {64, 10, 49, 23}, "0");
  finishR_ = MakeEdit(panel, {64, 34, 49, 23}, "6");
  // The unit buttons have no button group; sharing this panel as their parent makes them
  // exclusive. Rows are 16 apart and 17 high, so the sixth ends at 16 * 5 + 17 = 97, the panel's
  // height.
  periodRPanel_ = MakePanel(panel, {112, 4, 108, 97}, Bevel::None);
  for (int i = 0; i < kUnits; ++i) {
    periodButtons_[i] = MakeRadio(periodRPanel_, {4, 16 * i, 104, 17}, tr(kUnitCaptions[i]));
  }
  periodR(Days)->setChecked(true);
  lAgoR_ = MakeLabel(panel, {222, 14, 23, 15}, tr("Ago"), font);
}

void TfrmViewEdit::BuildAbsolutePanel(QWidget* tab) {
  QFrame* panel = MakePanel(tab, {8, 280, 249, 57}, Bevel::Groove);
  absolute_ = MakeBareRadio(panel, {8, 8, 17, 17}, tr("Absolute"));
  const QFont font = FormFont(13);
  lFromA_ =
      MakeLabel(panel, {32, 10, 92, 15}, tr("From Start Date"), font, QColor(), Qt::AlignLeft);
  lToA_ = MakeLabel(panel, {136, 10, 71, 15}, tr("To End Date"), font, QColor(), Qt::AlignLeft);
  startA_ = MakeEdit(panel, {32, 26, 97, 23}, "");
  finishA_ = MakeEdit(panel, {136, 26, 97, 23}, "");
  startA_->setPlaceholderText(tr("YYYY-MM-DD"));
  finishA_->setPlaceholderText(tr("YYYY-MM-DD"));
  // Matches the Relative choice made at the end of BuildTimeTab, since no handler is connected yet
  // to do it.
  SetAbsoluteEnabled(false);
}

void TfrmViewEdit::BuildCategoryTab() {
  tsCategory_ = new QWidget;
  pageControl_->addTab(tsCategory_, tr("Category"));
  useCat_ = new QCheckBox(tr("Use Category"), tsCategory_);
  PlaceFitting(useCat_, {8, 8, 113, 17});

  categories_ = new QListWidget(tsCategory_);
  categories_->setGeometry(0, 40, 161, 81);
  categories_->setUniformItemSizes(true);

  QFrame* buttons = MakePanel(tsCategory_, {168, 40, 97, 81}, Bevel::Lowered);
  new_ = MakeGlyphButton(buttons, {8, 5, 80, 20}, glyphs::NewView, tr("New category"));
  edit_ = MakeGlyphButton(buttons, {8, 29, 80, 20}, glyphs::EditView, tr("Edit category"));
  delete_ = MakeGlyphButton(buttons, {8, 53, 80, 20}, glyphs::DeleteView, tr("Delete category"));

  whichEles_ =
      MakeRadioGroup(tsCategory_, {8, 128, 113, 73}, tr("Which Elements"),
                     {tr("All"), tr("Top"), tr("Bottom")}, whichElesButtons_, whichEleButtons_);
  // No handler is connected yet, so the box, the label and the number field are disabled by hand
  // below, to agree with the unchecked Use Category and with "All".
  whichEleButtons_[0]->setChecked(true);
  whichEles_->setEnabled(false);
  lHowMany_ = MakeLabel(tsCategory_, {8, 208, 62, 15}, tr("How Many"), FormFont(13), QColor(),
                        Qt::AlignLeft);
  lHowMany_->setEnabled(false);
  howMany_ = MakeEdit(tsCategory_, {8, 224, 113, 23}, "10");
  categoryNote_ = MakeLabel(tsCategory_, {8, 256, 249, 38}, "", FormFont(12), QColor(),
                            Qt::AlignLeft | Qt::AlignTop);
  categoryNote_->setWordWrap(true);
  howMany_->setEnabled(false);
}

// Row i stands for category i of the project, which is what lets LoadView and StoreView use the
// row as the category's number. Clearing the list also drops the selection, so a caller that needs
// one must select again afterwards.
void TfrmViewEdit::FillCategories() {
  categories_->clear();
  for (int i = 0; i < project_.CatCount && i < kMaxCats; ++i) {
    categories_->addItem(QString::fromStdString(project_.Cats[i].Name));
  }
}

// Setting a check state runs its handler only when the state really changes. The categories are
// listed before a row is selected, because filling the list clears it.
void TfrmViewEdit::LoadView(const AViews& view) {
  name_->setText(QString::fromStdString(view.Name));
  useTime_->setChecked(view.UseTime);
  CheckUnit(groupingButtons_, view.Grouping);
  (view.Relative ? relative_ : absolute_)->setChecked(true);
  // The date fields are filled only for an absolute view; for a relative one they keep the text
  // they had.
  if (!view.Relative) {
    startA_->setText(QString::fromStdString(SpanDateText(view.StartA)));
    finishA_->setText(QString::fromStdString(SpanDateText(view.FinishA)));
  }
  startR_->setText(QString::number(view.StartR));
  finishR_->setText(QString::number(view.FinishR));
  CheckUnit(periodButtons_, view.PeriodR);
  FillCategories();
  useCat_->setChecked(view.UseCat);
  SelectRow(categories_, view.Category);
  SetWhichElesIndex(view.WhichEles);
  howMany_->setText(QString::number(view.HowMany));
  count_->setCurrentIndex(static_cast<int>(view.Count));
  fold_->setCurrentIndex(static_cast<int>(view.FoldBy));
  compare_->setChecked(view.Compare);
}

void TfrmViewEdit::StoreView(AViews& view) const {
  // Every conversion runs before the first field changes.
  const int32_t startR = StrToInt(startR_->text());
  const int32_t finishR = StrToInt(finishR_->text());
  const bool useCat = useCat_->isChecked();
  // Without Use Category the text of the field is not converted, so a bad number in it cannot
  // block the store; 0 is stored instead.
  const int32_t howMany = useCat ? StrToInt(howMany_->text()) : 0;
  const bool absolute = absolute_->isChecked();
  // With Relative chosen the date fields are not read and the view keeps the dates it had.
  const LogTime startA = absolute ? ReadDate(startA_) : view.StartA;
  const LogTime finishA = absolute ? ReadDate(finishA_) : view.FinishA;

  view.Name = name_->text().toStdString();
  view.UseTime = useTime_->isChecked();
  // With no button checked the code is 0 and the view keeps its old grouping; the relative unit
  // below works the same way.
  if (int code = CheckedUnit(groupingButtons_)) view.Grouping = code;
  view.Relative = relative_->isChecked();
  view.SetStartR(startR);
  view.SetFinishR(finishR);
  if (int code = CheckedUnit(periodButtons_)) view.PeriodR = code;
  view.StartA = startA;
  view.FinishA = finishA;
  RestoreEnteredSpan(view);
  view.UseCat = useCat;
  // Without Use Category the choices are reset rather than kept: no category (-1), all elements
  // (0).
  view.Category = useCat ? SelectedRow(categories_) : -1;
  view.WhichEles = useCat ? WhichElesIndex() : 0;
  view.HowMany = howMany;
  // A combo box with nothing selected answers -1, which is stored as code 0.
  view.Count = static_cast<Measure>(std::max(0, count_->currentIndex()));
  view.FoldBy = static_cast<Fold>(std::max(0, fold_->currentIndex()));
  view.Compare = compare_->isChecked();
}

// Tests in turn what StoreView will convert and stops at the first bad entry, so one error is
// shown at a time. Nothing is written to a view here; accept() only closes the dialog with the
// accepted result.
void TfrmViewEdit::OKClick() {
  for (QLineEdit* field : {startR_, finishR_, howMany_}) {
    // StoreView does not convert this field without Use Category either, so the two conditions
    // must stay the same. The relative numbers are tested even with Absolute chosen, because
    // StoreView converts them in both cases.
    if (field == howMany_ && !useCat_->isChecked()) continue;
    // The converted number is thrown away; only whether the conversion throws matters.
    if (!CheckField(field, [field] { StrToInt(field->text()); })) return;
  }
  if (absolute_->isChecked()) {
    for (QLineEdit* field : {startA_, finishA_}) {
      if (!CheckField(field, [field] { ReadDate(field); })) return;
    }
  }
  const int32_t grouping = CheckedUnit(groupingButtons_);
  // Whether a fold is possible depends on the grouping as well, so it is tested here, where both
  // are known, and not field by field. An empty answer means no objection.
  const std::string problem = FoldProblem(grouping, static_cast<Fold>(fold_->currentIndex()));
  if (!problem.empty()) {
    platform_.ShowError(
        this, tr("This view cannot be folded so: %1.").arg(QString::fromStdString(problem)));
    // The fold is on the Display tab, which must be in front before its box can take the focus.
    pageControl_->setCurrentWidget(tsDisplay_);
    fold_->setFocus();
    return;
  }
  accept();
}

// Spaces around the text are dropped first, so " 2024-03-01 " is read as "2024-03-01", and the
// error quotes the trimmed text.
LogTime TfrmViewEdit::ReadDate(const QLineEdit* field) {
  const std::string text = field->text().trimmed().toStdString();
  if (std::optional<LogTime> date = ParseSpanDate(text)) return *date;
  throw Error(tr("'%1' is not a date: type YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS")
                  .arg(QString::fromStdString(text))
                  .toStdString());
}

// Only vt::Error counts as a bad entry; any other exception passes through to the caller.
bool TfrmViewEdit::CheckField(QLineEdit* field, const std::function<void()>& check) const {
  try {
    check();
    return true;
  } catch (const Error& error) {
    // The cast is needed because the method is const while the message box takes the dialog as a
    // non-const parent.
    platform_.ShowError(const_cast<TfrmViewEdit*>(this), QString::fromStdString(error.what()));
    // Every field but "How Many" is taken to be on the Time Dimension tab, so a checked field
    // added to another tab needs a case here. The tab is changed first, so that the field is
    // visible when it gets the focus.
    pageControl_->setCurrentWidget(field == howMany_ ? tsCategory_ : tsTimeDimension_);
    field->setFocus();
    field->selectAll();
    return false;
  }
}

// Only the panel of the chosen domain follows the check box. With Absolute chosen, switching time
// on enables the date fields and leaves the relative ones as they are.
void TfrmViewEdit::UseTimeClick() {
  const bool on = useTime_->isChecked();
  for (QRadioButton* button : groupingButtons_) button->setEnabled(on);
  relative_->setEnabled(on);
  absolute_->setEnabled(on);
  if (relative_->isChecked()) {
    SetRelativeEnabled(on);
  } else if (absolute_->isChecked()) {
    SetAbsoluteEnabled(on);
  }
}

void TfrmViewEdit::RelAbsEnable() {
  SetRelativeEnabled(relative_->isChecked());
  SetAbsoluteEnabled(absolute_->isChecked());
}

void TfrmViewEdit::UseCatClick() {
  const bool on = useCat_->isChecked();
  whichEles_->setEnabled(on);
  // The number has a meaning only for Top and Bottom, so it needs both Use Category and an index
  // other than 0 (All).
  lHowMany_->setEnabled(on && WhichElesIndex() != 0);
  howMany_->setEnabled(on && WhichElesIndex() != 0);
}

// A user's click can reach this only while the box is enabled, that is, with Use Category on, so
// only the index is looked at.
void TfrmViewEdit::WhichElesClick() {
  const bool some = WhichElesIndex() != 0;
  lHowMany_->setEnabled(some);
  howMany_->setEnabled(some);
}

void TfrmViewEdit::SetRelativeEnabled(bool on) {
  // The list's type is spelled out because the controls are of different classes, from which no
  // common element type could be deduced.
  for (QWidget* control :
       std::initializer_list<QWidget*>{startR_, finishR_, periodRPanel_, lFromR_, lToR_, lAgoR_}) {
    control->setEnabled(on);
  }
  for (QRadioButton* button : periodButtons_) button->setEnabled(on);
}

void TfrmViewEdit::SetAbsoluteEnabled(bool on) {
  for (QWidget* control : std::initializer_list<QWidget*>{startA_, finishA_, lFromA_, lToA_}) {
    control->setEnabled(on);
  }
}

// Answers 0 to 2 for All, Top and Bottom, the ids given by MakeRadioGroup, or -1 when no button is
// checked.
int TfrmViewEdit::WhichElesIndex() const {
  return whichElesButtons_->checkedId();
}

// An index outside 0..2 leaves no button checked, so that WhichElesIndex then answers -1.
void TfrmViewEdit::SetWhichElesIndex(int index) {
  if (index >= 0 && index < 3) {
    whichEleButtons_[index]->setChecked(true);
    return;
  }
  // No item chosen: exclusive groups refuse to uncheck their last button.
  QAbstractButton* checked = whichElesButtons_->checkedButton();
  if (!checked) return;
  // The group must be exclusive again before the user can click, or several elements could be
  // checked at once.
  whichElesButtons_->setExclusive(false);
  checked->setChecked(false);
  whichElesButtons_->setExclusive(true);
  // Called directly because the connected handler ignores a button that goes off.
  WhichElesClick();
}

}  // namespace vt
