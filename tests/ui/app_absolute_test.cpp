// Views between two dates made in the view editor: the buckets the chart shows, the span in the
// status bar, and navigation by buckets that selecting the view again undoes.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

#include "AppFixture.h"
#include "Graph.h"
#include "Series.h"
#include "ViewEdit.h"

namespace vt {
namespace {

using test::AppTest;

class AppAbsoluteTest : public AppTest {
 protected:
  // The callback must be queued before NewClick, which shows the dialog and takes the callback at
  // once. It switches the editor to absolute dates before filling them in, and returns the
  // dialog's own result, so a refused date would not pass as an accepted one.
  void NewDatesView(const QString& from, const QString& to) {
    platform_.OnModal<TfrmViewEdit>([from, to](TfrmViewEdit& dialog) {
      dialog.absolute()->click();
      dialog.startA()->setText(from);
      dialog.finishA()->setText(to);
      dialog.okButton()->click();
      return dialog.result();
    });
    window_.NewClick();
  }
  // Copies the first row out of the graph's current series, so the result stays valid when a later
  // click replaces that series.
  std::vector<int32_t> Bars() {
    const Series& s = window_.graph()->GetSeries();
    return {s.Row(0).begin(), s.Row(0).end()};
  }
};

TEST_F(AppAbsoluteTest, FourDaysOfTheSharedLog) {
  const std::string log = std::string(VANTREL_SHARED_DATA) + "/apache_logs";
  if (!std::filesystem::exists(log))
    GTEST_SKIP() << "the shared sample log is not beside this clone";
  window_.project().LogFileName = log;
  RefreshAndWait();
  NewDatesView("2015-05-17", "2015-05-20");
  ClickLine(0);
  EXPECT_EQ(Bars(), (std::vector<int32_t>{546, 1029, 852, 797}));
  EXPECT_EQ(window_.spanText(), "17 May 2015 \u2013 20 May 2015, 4 days");
}

TEST_F(AppAbsoluteTest, ArrowsMoveByBucketsAndSelectionRestoresTheDates) {
  // The visit on the 16th lies one day before the view and comes into sight only after a step to
  // the left. The one on the 20th, in the last second of the day, must still count in the last
  // bucket.
  window_.project().LogFileName = WriteLog({LogLine("10.0.0.1", "16/May/2015:10:00:00"),
                                            LogLine("10.0.0.2", "17/May/2015:10:00:00"),
                                            LogLine("10.0.0.3", "20/May/2015:23:59:59")});
  RefreshAndWait();
  NewDatesView("2015-05-17", "2015-05-20");
  ClickLine(0);
  EXPECT_EQ(Bars(), (std::vector<int32_t>{1, 0, 0, 1}));
  window_.LeftClick();
  EXPECT_EQ(Bars(), (std::vector<int32_t>{1, 1, 0, 0}));
  EXPECT_EQ(window_.spanText(), "16 May 2015 \u2013 19 May 2015, 4 days");
  // The big arrow moves by the whole span of four days, from 16 to 19 May on to the 20th, whose
  // visit becomes the first bar.
  window_.BigRightClick();  // 20 to 23 May
  EXPECT_EQ(Bars(), (std::vector<int32_t>{1, 0, 0, 0}));
  ClickLine(0);
  EXPECT_EQ(Bars(), (std::vector<int32_t>{1, 0, 0, 1}));
  // The dates typed in the editor are still the stored ones after the moves, compared here as a
  // composed time.
  EXPECT_EQ(window_.project().Views[0].StartA, Compose(2015, 5, 17, 0, 0, 0));
}

}  // namespace
}  // namespace vt
