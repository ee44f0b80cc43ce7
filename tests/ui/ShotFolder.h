// Where the tests that write pictures for looking at by eye put their PNG files: the folder
// VT_SHOT_DIR names, else "shots" in the tests' build folder; made when missing.
#pragma once

#include <QDir>
#include <QString>

#include <cstdlib>

namespace vt::test {

inline QString ShotFolder() {
  const char* chosen = std::getenv("VT_SHOT_DIR");
  const QString folder = chosen ? QString::fromLocal8Bit(chosen) : QStringLiteral(VANTREL_SHOT_DIR);
  QDir().mkpath(folder);
  return folder;
}

// The path of a picture called `name` (with its extension) in the shot folder.
inline QString ShotPath(const QString& name) {
  return QDir(ShotFolder()).filePath(name);
}

}  // namespace vt::test
