// The File menu's project commands of the main window: open, append, save, save as, and the
// question before closing.
#include "VTMain.h"

namespace vt {

void TfrmVTMain::OpenClick() {}

void TfrmVTMain::AppendClick() {}

void TfrmVTMain::SaveClick() {}

void TfrmVTMain::SaveAsClick() {}

bool TfrmVTMain::FormCloseQuery() {
  return true;
}

}  // namespace vt
