#include "ViewEdit.h"

namespace vt {

TfrmViewEdit::TfrmViewEdit(Project& project, Platform& platform, QWidget* parent)
    : QDialog(parent), project_(project), platform_(platform) {}
void TfrmViewEdit::LoadView(const AViews&) {}
void TfrmViewEdit::StoreView(AViews&) const {}
void TfrmViewEdit::FillCategories() {}
void TfrmViewEdit::UseTimeClick() {}
void TfrmViewEdit::RelAbsEnable() {}
void TfrmViewEdit::UseCatClick() {}
void TfrmViewEdit::WhichElesClick() {}
void TfrmViewEdit::OKClick() {}

}  // namespace vt
