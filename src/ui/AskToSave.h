// AskToSave: whether closing the main window first asks to save the project. It is set when the
// program starts and no command clears it, so every close asks; tests may clear it.
#pragma once

namespace vt {

extern bool AskToSave;

}  // namespace vt
