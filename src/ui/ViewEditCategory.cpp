// The view editor's category buttons: create a new category or edit the chosen one. Both write
// straight into the project's table, so what they store stays there whether the view editor then
// ends with OK or with Cancel.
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
    return;
  }
  TfrmCatEdit dialog(platform_, this);
  if (platform_.ShowModal(dialog) != QDialog::Accepted) return;
  ACats& slot = project_.Cats[project_.CatCount];
  dialog.StoreCategory(slot);
  categories_->addItem(QString::fromStdString(slot.Name));
  ++project_.CatCount;
}

void TfrmViewEdit::EditClick() {
  const int i = SelectedRow(categories_);
  if (i < 0 || i >= project_.CatCount) return;
  TfrmCatEdit dialog(platform_, this);
  dialog.LoadCategory(project_.Cats[i]);
  if (platform_.ShowModal(dialog) != QDialog::Accepted) return;
  dialog.StoreCategory(project_.Cats[i]);
  FillCategories();
  SelectRow(categories_, i);
}

}  // namespace vt
