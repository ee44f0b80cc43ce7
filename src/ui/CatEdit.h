// TfrmCatEdit: the modal dialog in which the user names a category, picks its base and its
// treatment of others, and builds its element list with a "Where" text and a "Bytes" number each.
// The dialog edits its own copy of the elements (WorkElements, owned and freed with the dialog);
// a category changes only through StoreCategory, which the caller runs after OK. Line k of the
// Elements list always shows the element whose Index is k.
#pragma once

#include <QDialog>

#include "ACats.h"

class QButtonGroup;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vt {

class Platform;
class TModeButton;

class TfrmCatEdit : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmCatEdit(Platform& platform, QWidget* parent = nullptr);
  ~TfrmCatEdit() override;

  // Fills a newly created dialog from the category (name, base, others, copies of the elements).
  void LoadCategory(const ACats& category);
  // Replaces the category's name, base, others and whole element tree by the dialog's.
  void StoreCategory(ACats& category) const;

  const B23Tree<AEles>& WorkElements() const { return workElements_; }

  QLineEdit* name() const { return name_; }
  QComboBox* base() const { return base_; }
  QGroupBox* others() const { return others_; }
  QButtonGroup* othersButtons() const { return othersButtons_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  QFrame* pElements() const { return pElements_; }
  QLineEdit* newElement() const { return newElement_; }
  QListWidget* elements() const { return elements_; }
  TModeButton* modeButton1() const { return modeButton1_; }
  TModeButton* modeButton2() const { return modeButton2_; }
  QFrame* pWhere() const { return pWhere_; }
  QLabel* lWhere() const { return lWhere_; }
  QLineEdit* where() const { return where_; }
  QLabel* lBytes() const { return lBytes_; }
  QLineEdit* bytes() const { return bytes_; }
  QLabel* bytesNote() const { return bytesNote_; }

 public slots:
  // Enter (Return or the keypad's Enter) adds the edit's text as a new element and returns true
  // (the key is consumed); any other key returns false and goes to the edit as typing.
  bool NewElementKeyPress(int key);
  void ElementsClick();
  void WhereChange();
  void BytesChange();
  // OK: accepts unless the Bytes field holds no whole number, which is then named beside it.
  void OKClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildTopRow();
  void BuildElementsPanel();
  void BuildWherePanel();
  void AddElementLine(const QString& text);
  int SelectedLine() const;
  // Whether the Bytes field holds a whole number; names the problem beside it when not.
  bool CheckBytes();
  AEles* SelectedElement();

  Platform& platform_;
  B23Tree<AEles> workElements_;

  QLineEdit* name_ = nullptr;
  QComboBox* base_ = nullptr;
  QGroupBox* others_ = nullptr;
  QButtonGroup* othersButtons_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QFrame* pElements_ = nullptr;
  QLineEdit* newElement_ = nullptr;
  QListWidget* elements_ = nullptr;
  TModeButton* modeButton1_ = nullptr;
  TModeButton* modeButton2_ = nullptr;
  QFrame* pWhere_ = nullptr;
  QLabel* lWhere_ = nullptr;
  QLineEdit* where_ = nullptr;
  QLabel* lBytes_ = nullptr;
  QLineEdit* bytes_ = nullptr;
  QLabel* bytesNote_ = nullptr;
};

}  // namespace vt
