/*
 * Builds the category dialog at fixed pixel places and keeps the visible list in step with
 * workElements_. A line's number is the only link between the two: SelectedElement() turns the
 * selected line into the element with that index, so lines and elements have to be added together
 * and in the same order. LoadCategory fills both, the Where and Bytes fields write into the
 * selected element as their text changes, and StoreCategory copies the result out. Closing with OK
 * goes through CheckBytes first.
 */
#include "CatEdit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "Error.h"
#include "FormKit.h"
#include "Glyphs.h"
#include "ModeBtn.h"
#include "Platform.h"

namespace vt {

namespace {

constexpr int kItemHeight = 15;

// Headings are white on a green tile, as on the other forms.
QLabel* Heading(QWidget* parent, const QRect& place, const QString& caption) {
  return MakeHeading(parent, place, caption, FormFont(16));
}

QLineEdit* MakeEdit(const char* objectName, QWidget* parent, const QRect& place) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(objectName);
  edit->setGeometry(place);
  return edit;
}

// Neither button may be the default: Enter belongs to the NewElement edit and presses nothing.
QPushButton* MakeButton(const QString& caption, const char* objectName, QWidget* parent,
                        const QRect& place) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(objectName);
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setGeometry(place);
  return button;
}

// An index without a button, such as -1 or 5, leaves all of them unchecked; checkedId() is then
// -1, which is what StoreCategory writes.
void SelectOthers(QButtonGroup* group, int index) {
  if (QAbstractButton* chosen = group->button(index)) {
    chosen->setChecked(true);
    return;
  }
  // An exclusive group refuses to uncheck its last button, so lift that for a moment.
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(false);
  group->setExclusive(true);
}

}  // namespace

TfrmCatEdit::TfrmCatEdit(Platform& platform, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      platform_(platform) {
  setObjectName("frmCatEdit");
  setWindowTitle(tr("Category Editor"));
  setFont(FormFont(13));
  setFixedSize(408, 233);
  // The order matters: BuildWherePanel places its controls inside pElements_, which
  // BuildElementsPanel creates.
  BuildTopRow();
  BuildElementsPanel();
  BuildWherePanel();
}

TfrmCatEdit::~TfrmCatEdit() = default;

void TfrmCatEdit::BuildTopRow() {
  Heading(this, {8, 16, 43, 19}, tr("Name"));
  name_ = MakeEdit("Name", this, {64, 16, 145, 23});

  Heading(this, {16, 48, 38, 19}, tr("Base"));
  base_ = new QComboBox(this);
  base_->setObjectName("Base");
  base_->setEditable(false);
  base_->setGeometry(64, 48, 113, 23);
  // The position in this list is the number kept in ACats::Base, from 0 for Domain to 12 for
  // Status class. Moving an entry would change the meaning of categories that already hold a
  // number; a new one belongs at the end.
  for (const char* item :
       {QT_TR_NOOP("Domain"), QT_TR_NOOP("Referer"), QT_TR_NOOP("Agent"), QT_TR_NOOP("File"),
        QT_TR_NOOP("Browser"), QT_TR_NOOP("OS"), QT_TR_NOOP("Device"), QT_TR_NOOP("Country"),
        QT_TR_NOOP("Network"), QT_TR_NOOP("Status"), QT_TR_NOOP("Browser, major version"),
        QT_TR_NOOP("OS, major version"), QT_TR_NOOP("Status class")}) {
    base_->addItem(tr(item));
    base_->setItemData(base_->count() - 1, QSize(0, kItemHeight), Qt::SizeHintRole);
  }
  base_->setCurrentIndex(-1);  // a new category has no base until the user picks one

  others_ = new QGroupBox(tr("Others"), this);
  others_->setObjectName("Others");
  others_->setGeometry(216, 8, 89, 65);
  othersButtons_ = new QButtonGroup(others_);
  // The id is both the value kept in ACats::Others and the row: 0, 1 and 2 put the buttons at y =
  // 15, 31 and 47.
  int id = 0;
  for (const char* item : {QT_TR_NOOP("Separate"), QT_TR_NOOP("Group"), QT_TR_NOOP("Ignore")}) {
    auto* radio = new QRadioButton(tr(item), others_);
    radio->setGeometry(6, 15 + 16 * id, 81, 16);
    othersButtons_->addButton(radio, id++);
  }
  othersButtons_->button(0)->setChecked(true);

  ok_ = MakeButton(tr("&OK"), "OK", this, {320, 16, 75, 25});
  cancel_ = MakeButton(tr("&Cancel"), "Cancel", this, {320, 48, 75, 25});
  // OK is not wired to accept() directly, so that a bad Bytes text can keep the dialog open.
  connect(ok_, &QPushButton::clicked, this, &TfrmCatEdit::OKClick);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmCatEdit::BuildElementsPanel() {
  pElements_ = MakePanel(this, {8, 80, 393, 147}, Bevel::Raised);
  pElements_->setObjectName("pElements");
  Heading(pElements_, {8, 6, 68, 19}, tr("Elements"));
  newElement_ = MakeEdit("NewElement", pElements_, {88, 8, 81, 23});
  // The filter sees Enter before the edit does, which lets eventFilter turn it into a new element.
  newElement_->installEventFilter(this);

  elements_ = new QListWidget(pElements_);
  elements_->setObjectName("Elements");
  elements_->setGeometry(8, 32, 161, 89);
  elements_->setSelectionMode(QAbstractItemView::SingleSelection);
  elements_->setUniformItemSizes(true);
  // Selecting a line with the mouse can fire both this signal and the one below, so ElementsClick
  // has to give the same result when run twice.
  connect(elements_, &QListWidget::itemSelectionChanged, this, &TfrmCatEdit::ElementsClick);
  // A click on the line already selected shows its values again, as a fresh selection does.
  connect(elements_, &QListWidget::itemClicked, this, &TfrmCatEdit::ElementsClick);

  // The arrows carry no command; they only show where reordering would go.
  modeButton1_ = new TModeButton(pElements_);
  modeButton1_->setObjectName("ModeButton1");
  modeButton1_->setGeometry(176, 32, 25, 41);
  modeButton1_->SetGlyphMaker(glyphs::ArrowUp);
  modeButton2_ = new TModeButton(pElements_);
  modeButton2_->setObjectName("ModeButton2");
  modeButton2_->setGeometry(176, 80, 25, 41);
  modeButton2_->SetGlyphMaker(glyphs::ArrowDown);
}

void TfrmCatEdit::BuildWherePanel() {
  pWhere_ = MakePanel(pElements_, {224, 32, 161, 89}, Bevel::Lowered);
  pWhere_->setObjectName("pWhere");
  lWhere_ = Heading(pWhere_, {8, 6, 48, 19}, tr("Where"));
  lWhere_->setObjectName("lWhere");
  where_ = MakeEdit("Where", pWhere_, {8, 26, 145, 23});
  lBytes_ = Heading(pWhere_, {38, 54, 43, 19}, tr("Bytes"));
  lBytes_->setObjectName("lBytes");
  bytes_ = MakeEdit("Bytes", pWhere_, {88, 56, 65, 23});
  // The fields stay disabled until ElementsClick first finds a selected line, as before that there
  // is no element to write to.
  for (QWidget* w : {static_cast<QWidget*>(lWhere_), static_cast<QWidget*>(where_),
                     static_cast<QWidget*>(lBytes_), static_cast<QWidget*>(bytes_)}) {
    w->setEnabled(false);
  }
  // textChanged also fires on setText, not just on typing, so filling the fields from code runs
  // these slots too.
  connect(where_, &QLineEdit::textChanged, this, &TfrmCatEdit::WhereChange);
  connect(bytes_, &QLineEdit::textChanged, this, &TfrmCatEdit::BytesChange);
  // A wrong number is named when the field is left, not on every keystroke.
  connect(bytes_, &QLineEdit::editingFinished, this, [this] { CheckBytes(); });
  bytesNote_ =
      MakeLabel(pElements_, {224, 124, 161, 19}, "", FormFont(12), QColor(), Qt::AlignLeft);
  bytesNote_->setObjectName("BytesNote");
}

void TfrmCatEdit::LoadCategory(const ACats& category) {
  name_->setText(QString::fromStdString(category.Name));
  base_->setCurrentIndex(category.Base);  // out of range selects nothing, as -1 does
  SelectOthers(othersButtons_, category.Others);
  // The lines go before the elements are freed, so no line stands for an element that no longer
  // exists.
  elements_->clear();
  FreeAll(workElements_);
  // Ends at the first index for which EleAt finds nothing, so the element indexes have to run from
  // 0 without a gap.
  for (int32_t i = 0;; ++i) {
    const AEles* element = EleAt(category.Elements, i);
    if (!element) break;
    Insert(new AEles(*element), workElements_);
    AddElementLine(QString::fromStdString(element->Text));
  }
}

void TfrmCatEdit::StoreCategory(ACats& category) const {
  B23Tree<AEles> copy;
  // Copied before the category is touched, so a failure while copying leaves the category as it
  // was. The dialog goes on owning workElements_.
  CopyElements(workElements_, copy);
  category.Name = name_->text().toStdString();
  // With no base picked this stores -1, which LoadCategory shows again as no selection.
  category.Base = base_->currentIndex();
  category.Others = othersButtons_->checkedId();
  category.Elements = std::move(copy);
}

bool TfrmCatEdit::NewElementKeyPress(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  const QString text = newElement_->text();
  Insert(new AEles(text.toStdString(), elements_->count()), workElements_);
  AddElementLine(text);
  newElement_->clear();
  return true;
}

void TfrmCatEdit::ElementsClick() {
  // When the selection is lost, the fields keep their text and stay enabled, but edits then reach
  // no element.
  if (SelectedLine() < 0) return;
  for (QWidget* w : {static_cast<QWidget*>(lWhere_), static_cast<QWidget*>(where_),
                     static_cast<QWidget*>(lBytes_), static_cast<QWidget*>(bytes_)}) {
    w->setEnabled(true);
  }
  const AEles* element = SelectedElement();
  if (!element) return;
  // Each setText runs WhereChange / BytesChange, which store the same values back.
  where_->setText(QString::fromStdString(element->Where));
  // This also replaces a bad text left by the line before, and the BytesChange it sets off clears
  // the note.
  bytes_->setText(QString::number(element->Bytes));
}

void TfrmCatEdit::WhereChange() {
  if (AEles* element = SelectedElement()) element->Where = where_->text().toStdString();
}

void TfrmCatEdit::BytesChange() {
  AEles* element = SelectedElement();
  if (!element) return;
  // The element keeps its last whole number while the text is not one.
  try {
    // StrToInt throws before the assignment: typing 1, 2, x stores 1, then 12, then nothing, so
    // Bytes stays 12.
    element->Bytes = StrToInt(bytes_->text());
    bytesNote_->clear();
  } catch (const Error&) {
  }
}

bool TfrmCatEdit::CheckBytes() {
  // Without a selected element the text belongs to nothing, so it cannot hold up OK.
  if (!bytes_->isEnabled() || !SelectedElement()) return true;
  try {
    // Called only to see whether it throws; BytesChange has already stored the value.
    StrToInt(bytes_->text());
    bytesNote_->clear();
    return true;
  } catch (const Error&) {
    bytesNote_->setText(tr("Bytes: type a whole number"));
    return false;
  }
}

void TfrmCatEdit::OKClick() {
  // Leaving the field with a bad number only shows the note; here it also stops the dialog from
  // closing.
  if (!CheckBytes()) {
    platform_.Beep();
    bytes_->setFocus();
    // With the bad text selected, the next key typed replaces it.
    bytes_->selectAll();
    return;
  }
  accept();
}

bool TfrmCatEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == newElement_ && event->type() == QEvent::KeyPress) {
    // Returning true ends the key press here, so neither the edit nor the dialog acts on Enter.
    if (NewElementKeyPress(static_cast<QKeyEvent*>(event)->key())) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmCatEdit::AddElementLine(const QString& text) {
  // Giving the list as parent appends the line at the end, which is what the index chosen by the
  // caller relies on.
  auto* line = new QListWidgetItem(text, elements_);
  line->setSizeHint(QSize(0, kItemHeight));
}

int TfrmCatEdit::SelectedLine() const {
  return SelectedRow(elements_);
}

AEles* TfrmCatEdit::SelectedElement() {
  // Looked up afresh on each call and not kept, so reloading the elements leaves no stale pointer.
  // Callers have to test for null, as the line is -1 when nothing is selected.
  return EleAt(workElements_, SelectedLine());
}

}  // namespace vt
