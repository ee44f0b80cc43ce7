// Tests of the real platform layer where it runs headless: sounds stay silent without an audio
// device, the clock is the local one, and the text-to-number conversion of the forms.
#include "Platform.h"

#include <QDateTime>
#include <QThread>

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "Error.h"

namespace vt {
namespace {

// Silent also on standard error: the sound system's complaints about a missing card would fill
// the terminal the program was started from.
TEST(AppPlatform, SoundsWithoutAudioDeviceAreSilentNotErrors) {
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(QtPlatform().PlaySound("LoadLog"));
  EXPECT_NO_THROW(QtPlatform().PlaySound("no-such-sound-in-any-theme"));
  EXPECT_NO_THROW(QtPlatform().PlaySound(""));
  QThread::msleep(300);  // sounds start on a thread of their own
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.find("ALSA"), std::string::npos) << said;
}

TEST(AppPlatform, NowIsTheLocalClock) {
  const QDateTime before = QDateTime::currentDateTime();
  const CivilTime now = QtPlatform().Now();
  const QDateTime after = QDateTime::currentDateTime();
  const QDateTime read(QDate(int(now.year), now.month, now.day),
                       QTime(now.hour, now.minute, now.second));
  EXPECT_GE(read, before.addSecs(-1));
  EXPECT_LE(read, after);
}

TEST(AppPlatform, StrToInt) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case good[] = {{"0", 0},
                       {"-5", -5},
                       {"+7", 7},
                       {" 12 ", 12},
                       {"2147483647", INT32_MAX},
                       {"-2147483648", INT32_MIN}};
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToInt(c.text), c.value);
  }
  for (const char* bad : {"", " ", "abc", "1.5", "12x", "- 3", "+-3", "2147483648", "0x10"}) {
    SCOPED_TRACE(bad);
    try {
      StrToInt(bad);
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_EQ(error.what(), "'" + std::string(bad) + "' is not a valid integer value");
    }
  }
}

}  // namespace
}  // namespace vt
