// The view editor's category buttons: create a new category or edit the chosen one. Both write
// straight into the project's table, so what they store stays there whether the view editor then
// ends with OK or with Cancel.
#include <QLabel>
#include <QListWidget>

#include "CatEdit.h"
#include "FormKit.h"
#include "Platform.h"
#include "Project.h"
#include "ViewEdit.h"

namespace vt {

void TfrmViewEdit::NewClick() {
  // The table has 15 slots; a 16th category is refused before any dialog opens.
  if (project_.CatCount >= kMaxCats) {
    platform_.Beep();
    categoryNote_->setText(tr("At most %1 categories: delete one first").arg(kMaxCats));
    return;
  }
  categoryNote_->clear();
  TfrmCatEdit dialog(platform_, this);
  if (platform_.ShowModal(dialog) != QDialog::Accepted) return;
  ACats& slot = project_.Cats[project_.CatCount];
  dialog.StoreCategory(slot);
  categories_->addItem(QString::fromStdString(slot.Name));
  ++project_.CatCount;
  categoriesChanged_ = true;
}

void TfrmViewEdit::EditClick() {
  const int i = SelectedRow(categories_);
  if (i < 0 || i >= project_.CatCount) {
    platform_.Beep();
    categoryNote_->setText(tr("Select the category to edit first"));
    return;
  }
  categoryNote_->clear();
  TfrmCatEdit dialog(platform_, this);
  dialog.LoadCategory(project_.Cats[i]);
  if (platform_.ShowModal(dialog) != QDialog::Accepted) return;
  dialog.StoreCategory(project_.Cats[i]);
  FillCategories();
  SelectRow(categories_, i);
  categoriesChanged_ = true;
}

void TfrmViewEdit::DeleteClick() {
  const int i = SelectedRow(categories_);
  if (i < 0 || i >= project_.CatCount) {
    platform_.Beep();
    categoryNote_->setText(tr("Select the category to delete first"));
    return;
  }
  categoryNote_->clear();
  const QString name = QString::fromStdString(project_.Cats[i].Name);
  if (!platform_.Confirm(this, tr("Delete Category"),
                         tr("Delete the category \"%1\"? Views that use it lose their category "
                            "settings.")
                             .arg(name))) {
    return;
  }
  DeleteCategory(project_, i);
  FillCategories();
  categoriesChanged_ = true;
}

}  // namespace vt
