// A main window on the fake platform, shown offscreen, with helpers to add views, click lines of
// the view list and write small logs. "Now" is 22 Dec 2026 12:00:00.
#pragma once

#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "Project.h"
#include "VTMain.h"

namespace vt::test {

class AppTest : public ::testing::Test {
 protected:
  // Shortcuts and the focus work in an active window only; on a busy machine the activation may
  // come late.
  AppTest() {
    window_.show();
    window_.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
  }

  static AViews MakeView(const std::string& name, int32_t grouping, int32_t period, int32_t startR,
                         int32_t finishR) {
    return RelativeView(name, grouping, period, startR, finishR);
  }

  void AddViews(const std::vector<AViews>& views) {
    for (const AViews& view : views) AddView(window_.project(), view);
    window_.FillViewList();
  }

  QListWidget* List() { return window_.viewList(); }

  // Clicks Refresh and runs the event loop until the worker has read the log and handed the
  // tree back.
  void RefreshAndWait() {
    window_.RefreshClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_.Loading(); }, 60000));
  }

  void ClickLine(int row) {
    const QRect box = List()->visualItemRect(List()->item(row));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, box.center());
  }

  void DoubleClickLine(int row) {
    const QRect box = List()->visualItemRect(List()->item(row));
    // The desktop's order: a click, then the second press as a double click, then its release.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, box.center());
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, box.center());
    QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, box.center());
  }

  // A point of the list below its last line.
  void ClickBelowLines() {
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                      QPoint(20, List()->viewport()->height() - 3));
  }

  // Writes the lines, each ended by CR LF, into a file of the temporary folder.
  std::string WriteLog(const std::vector<std::string>& lines, const char* name = "access.log") {
    const std::string path = dir_.filePath(name).toStdString();
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
    return path;
  }

  static std::string LogLine(const std::string& host, const std::string& date) {
    return host + " - - [" + date + " +0000] \"GET / HTTP/1.1\" 200 512 \"-\" \"Mozilla/5.0\"";
  }

  FakePlatform platform_;
  TfrmVTMain window_{platform_};
  QTemporaryDir dir_;
};

}  // namespace vt::test
