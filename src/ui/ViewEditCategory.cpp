// The view editor's category buttons: create a new category or edit the chosen one.
#include "ViewEdit.h"

namespace vt {

void TfrmViewEdit::NewClick() {}

void TfrmViewEdit::EditClick() {}

}  // namespace vt
