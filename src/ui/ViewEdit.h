// TfrmViewEdit: the modal dialog "View Options" in which the user creates or changes a view, on
// three tabs (Display, Time Dimension, Category) with the view's name and OK / Cancel below.
// LoadView fills it from a view; StoreView copies it back after OK. OK accepts only when
// "From", "To" and (with Use Category) "How Many" are whole numbers and, with Absolute chosen,
// both dates read as dates: otherwise it shows the error, selects the field and stays open, so
// nothing is ever half stored.
// The category buttons edit the project's categories directly (ViewEditCategory.cpp).
#pragma once

#include <QDialog>

#include <functional>

#include "AViews.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace vt {

class Platform;
class TModeButton;
struct Project;

class TfrmViewEdit : public QDialog {
  Q_OBJECT

 public:
  TfrmViewEdit(Project& project, Platform& platform, QWidget* parent = nullptr);

  // Fills the dialog from the view; the check boxes and radio buttons run their handlers.
  void LoadView(const AViews& view);
  // Copies the dialog into the view. Throws vt::Error before changing anything when a number
  // field is not a whole number.
  void StoreView(AViews& view) const;
  // The Categories list gets one line per category in use, in table order.
  void FillCategories();

  Project& project() { return project_; }
  Platform& platform() { return platform_; }

  QTabWidget* pageControl() const { return pageControl_; }
  QWidget* tsDisplay() const { return tsDisplay_; }
  QWidget* tsTimeDimension() const { return tsTimeDimension_; }
  QWidget* tsCategory() const { return tsCategory_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  QLineEdit* name() const { return name_; }
  QGroupBox* radioGroup1() const { return radioGroup1_; }
  QRadioButton* dimension(int i) const { return dimensions_[i]; }
  QCheckBox* useTime() const { return useTime_; }
  QGroupBox* groupings() const { return groupings_; }
  // Grouping and relative unit buttons by code 1 (Hours) .. 6 (Years).
  QRadioButton* grouping(int code) const { return groupingButtons_[code - 1]; }
  QRadioButton* periodR(int code) const { return periodButtons_[code - 1]; }
  QRadioButton* relative() const { return relative_; }
  // The Display tab's measure (by Measure code), fold (by Fold code) and comparison.
  QComboBox* count() const { return count_; }
  QComboBox* fold() const { return fold_; }
  QCheckBox* compare() const { return compare_; }
  QRadioButton* absolute() const { return absolute_; }
  QLabel* lFromR() const { return lFromR_; }
  QLabel* lToR() const { return lToR_; }
  QLabel* lAgoR() const { return lAgoR_; }
  QLineEdit* startR() const { return startR_; }
  QLineEdit* finishR() const { return finishR_; }
  QFrame* periodRPanel() const { return periodRPanel_; }
  QLabel* lFromA() const { return lFromA_; }
  QLabel* lToA() const { return lToA_; }
  QLineEdit* startA() const { return startA_; }
  QLineEdit* finishA() const { return finishA_; }
  QCheckBox* useCat() const { return useCat_; }
  QListWidget* categories() const { return categories_; }
  TModeButton* newButton() const { return new_; }
  TModeButton* editButton() const { return edit_; }
  TModeButton* deleteButton() const { return delete_; }
  QGroupBox* whichEles() const { return whichEles_; }
  QButtonGroup* whichElesButtons() const { return whichElesButtons_; }
  QRadioButton* whichEle(int i) const { return whichEleButtons_[i]; }
  QLabel* lHowMany() const { return lHowMany_; }
  QLineEdit* howMany() const { return howMany_; }
  // Why the last category command did nothing, beside the category buttons.
  QLabel* categoryNote() const { return categoryNote_; }
  // Whether New, Edit or Delete of the Category tab changed the project's categories.
  bool CategoriesChanged() const { return categoriesChanged_; }

 public slots:
  void UseTimeClick();
  void RelAbsEnable();
  void UseCatClick();
  void WhichElesClick();
  // The category buttons (ViewEditCategory.cpp).
  void NewClick();
  void EditClick();
  // Deletes the selected category after asking; views move with their categories.
  void DeleteClick();
  // OK: checks the number fields, then accepts; on a bad field shows the error and stays open.
  void OKClick();

 private:
  void BuildDisplayTab();
  void BuildTimeTab();
  void BuildRelativePanel(QWidget* tab);
  void BuildAbsolutePanel(QWidget* tab);
  void BuildCategoryTab();
  void SetRelativeEnabled(bool on);
  void SetAbsoluteEnabled(bool on);
  int WhichElesIndex() const;
  void SetWhichElesIndex(int index);
  // Runs the field's check; on a vt::Error shows it, selects the field and answers false.
  bool CheckField(QLineEdit* field, const std::function<void()>& check) const;
  // The date of an Absolute field; throws vt::Error naming the text and the forms it may take.
  static LogTime ReadDate(const QLineEdit* field);

  Project& project_;
  Platform& platform_;

  QTabWidget* pageControl_ = nullptr;
  QWidget* tsDisplay_ = nullptr;
  QWidget* tsTimeDimension_ = nullptr;
  QWidget* tsCategory_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QLineEdit* name_ = nullptr;
  QGroupBox* radioGroup1_ = nullptr;
  QRadioButton* dimensions_[2] = {};
  QCheckBox* useTime_ = nullptr;
  QGroupBox* groupings_ = nullptr;
  QRadioButton* groupingButtons_[kLastPeriodUnit] = {};
  QRadioButton* periodButtons_[kLastPeriodUnit] = {};
  QComboBox* count_ = nullptr;
  QComboBox* fold_ = nullptr;
  QCheckBox* compare_ = nullptr;
  QRadioButton* relative_ = nullptr;
  QRadioButton* absolute_ = nullptr;
  QButtonGroup* relAbs_ = nullptr;
  QLabel* lFromR_ = nullptr;
  QLabel* lToR_ = nullptr;
  QLabel* lAgoR_ = nullptr;
  QLineEdit* startR_ = nullptr;
  QLineEdit* finishR_ = nullptr;
  QFrame* periodRPanel_ = nullptr;
  QLabel* lFromA_ = nullptr;
  QLabel* lToA_ = nullptr;
  QLineEdit* startA_ = nullptr;
  QLineEdit* finishA_ = nullptr;
  QCheckBox* useCat_ = nullptr;
  QListWidget* categories_ = nullptr;
  TModeButton* new_ = nullptr;
  TModeButton* edit_ = nullptr;
  TModeButton* delete_ = nullptr;
  QGroupBox* whichEles_ = nullptr;
  QButtonGroup* whichElesButtons_ = nullptr;
  QRadioButton* whichEleButtons_[3] = {};
  QLabel* lHowMany_ = nullptr;
  QLineEdit* howMany_ = nullptr;
  QLabel* categoryNote_ = nullptr;
  bool categoriesChanged_ = false;
};

}  // namespace vt
