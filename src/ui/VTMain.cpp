#include "VTMain.h"

#include <QCloseEvent>

#include "Platform.h"

namespace vt {

TfrmVTMain::TfrmVTMain(Platform& platform, QWidget* parent)
    : QMainWindow(parent), platform_(platform) {}
TfrmVTMain::~TfrmVTMain() = default;
void TfrmVTMain::Guarded(const std::function<void()>& command) {
  command();
}
void TfrmVTMain::FillViewList() {}
void TfrmVTMain::ShowCaption() {}
void TfrmVTMain::RefreshView() {}
int TfrmVTMain::SelectedView() const {
  return -1;
}
QString TfrmVTMain::statusText() const {
  return {};
}
void TfrmVTMain::RefreshClick() {}
void TfrmVTMain::ViewListClick() {}
void TfrmVTMain::NewClick() {}
void TfrmVTMain::EditClick() {}
void TfrmVTMain::NavModeClick() {}
void TfrmVTMain::BigLeftClick() {}
void TfrmVTMain::LeftClick() {}
void TfrmVTMain::RightClick() {}
void TfrmVTMain::BigRightClick() {}
void TfrmVTMain::GraphTextClick() {}
void TfrmVTMain::AnimateTimer() {}
void TfrmVTMain::GeneralClick() {}
void TfrmVTMain::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery())
    event->accept();
  else
    event->ignore();
}

}  // namespace vt
