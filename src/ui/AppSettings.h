// AppSettings: what the program keeps between runs, in the desktop's settings store (QSettings
// under the names NameApplication() gives): the main window's geometry, the last folder used for
// each kind of file, the recent projects for File > Open Recent, the threads of a load and the
// file of the address secret. Each
// call reads or writes the store at once, so every window and dialog sees the same values; nothing
// here touches the project.
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace vt {

// The desktop's id of the program: its desktop entry, icon and AppStream component.
inline constexpr const char* kDesktopId = "org.quorvane.Vantrel";

// Sets the organisation and application names (and so where the settings are kept), the desktop
// entry's name (Wayland finds the icon through it) and the window icon.
void NameApplication();

enum class FileKind { Project, Log };

class AppSettings {
 public:
  static constexpr int kMaxRecentFiles = 8;

  // The window geometry from QWidget::saveGeometry, or empty before the first save.
  QByteArray WindowGeometry() const;
  void SetWindowGeometry(const QByteArray& geometry);

  // The folder of the last file of that kind opened or saved, or empty when there was none.
  QString LastFolder(FileKind kind) const;
  // Keeps the folder the file is in.
  void SetLastFolderOf(FileKind kind, const QString& filePath);
  // Where a file dialog for that kind opens when no project file says where: the last folder
  // used, else the user's documents folder or, without one, the home folder (never the folder
  // the program was started in).
  QString StartFolder(FileKind kind) const;

  // Recent projects, the last used first, at most kMaxRecentFiles.
  QStringList RecentFiles() const;
  // Puts the file first (moving it up if it was there) and forgets any beyond the limit.
  void AddRecentFile(const QString& path);
  void RemoveRecentFile(const QString& path);

  // The threads a Refresh loads on, 1 to kMaxLoadThreads, or 0 (the default) for the cores free
  // when the Refresh starts (DefaultThreads): a fact of this machine, not of a project.
  int LoadThreads() const;
  void SetLoadThreads(int threads);

  // The file holding the secret of hashed addresses, or empty before one is chosen. The user's,
  // never the project's: a project handed around must not carry what undoes its hashing.
  QString AddressSecretFile() const;
  void SetAddressSecretFile(const QString& path);

 private:
  QSettings store_;
};

}  // namespace vt
