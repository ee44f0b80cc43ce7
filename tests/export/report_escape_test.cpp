// Texts from the log and from the user reach the HTML report escaped and the JSON report intact.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AbsoluteSpan.h"
#include "Report.h"
#include "ReportFixtures.h"
#include "ReportHtml.h"
#include "ReportJson.h"

namespace vt {
namespace {

// Compares raw bytes, so an escaped "&lt;script" is no hit for "<script".
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Markup characters are escaped exactly once, so text that already looks escaped gains another
// "amp;". Control characters other than tab and line feed become U+FFFD, and so does each byte of
// a malformed UTF-8 sequence: the overlong form of "<" has two bytes and gives two. The text with
// a nul passes its length, 9, because a plain literal would end at the nul.
TEST(ReportEscape, HtmlTextTable) {
  struct Case {
    std::string text, html;
  } cases[] = {
      {"plain text", "plain text"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"say \"hi\" & 'bye'", "say &quot;hi&quot; &amp; &#39;bye&#39;"},
      {"&amp;", "&amp;amp;"},
      {"tab\tand\nline", "tab\tand\nline"},
      {std::string("nul\0bell\x07", 9),
       "nul\xef\xbf\xbd"
       "bell\xef\xbf\xbd"},
      {"Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80",
       "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"bad \xff byte", "bad \xef\xbf\xbd byte"},
      {"cut \xe2\x82", "cut \xef\xbf\xbd\xef\xbf\xbd"},
      {"overlong \xc0\xbc", "overlong \xef\xbf\xbd\xef\xbf\xbd"},
      {"surrogate \xed\xa0\x80", "surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlText(c.text), c.html) << c.text;
}

// SetUp puts a hostile text in each place a report takes text from: agents, category, element,
// view name and project file. Both tests then render the same report_.
class ReportEscapeProject : public ::testing::Test {
 protected:
  static constexpr const char* kScriptAgent = "<script>alert('agent')</script>";
  // A log's agent holds no double quote: the element's text and the view's name bring those.
  static constexpr const char* kQuotedAgent = "Mozilla & 'single' <b>";
  static constexpr const char* kElement = "\"Fox\" & <i>friends</i>";
  static constexpr const char* kView = "</h2><script>alert(\"view\")</script>";

  // The report is built last because it takes in the log, the file name, the category and the view
  // set up before it.
  void SetUp() override {
    testing::ReadLines(project_, testing::Line("a", 0, 5, kScriptAgent) +
                                     testing::Line("b", 1, 5, kQuotedAgent) +
                                     testing::Line("c", 1, 7, "Firefox/121") +
                                     testing::Line("d", 2, 0, "bad \xff agent"));
    project_.ProjectFileName = "/tmp/<project> & 'co'.vtq";
    // With the others kept separate, each agent that "Firefox" does not match gets a row captioned
    // with its own text. If they were ignored, the hostile agents would never reach the output.
    testing::AddAgentCategory(project_, "<Agents> & \"co\"", 0 /* separate */,
                              {{kElement, "Firefox"}});
    AViews view =
        AbsoluteView(kView, Hours, Compose(2015, 5, 17, 0, 0, 0), Compose(2015, 5, 17, 3, 0, 0));
    view.UseCat = true;
    view.Category = 0;
    AddView(project_, view);
    report_ = BuildReport(project_, testing::kReportNow);
  }

  Project project_;
  Report report_;
};

TEST_F(ReportEscapeProject, HtmlHoldsNoTextOfTheLogAsMarkup) {
  const std::string html = ReportHtml(report_);
  // A script tag let through from the agent or the view name would raise this count above one.
  EXPECT_EQ(Occurrences(html, "<script"), 1u) << "only the report's own tooltip script";
  EXPECT_EQ(Occurrences(html, "<b>"), 0u);
  // This holds only while the page's own <i> tags, such as those in the legend, carry attributes:
  // a bare one would be counted here too.
  EXPECT_EQ(Occurrences(html, "<i>"), 0u);
  EXPECT_NE(html.find("&lt;script&gt;alert(&#39;agent&#39;)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("Mozilla &amp; &#39;single&#39; &lt;b&gt;"), std::string::npos);
  EXPECT_NE(html.find("&quot;Fox&quot; &amp; &lt;i&gt;friends&lt;/i&gt;"), std::string::npos);
  EXPECT_NE(html.find("&lt;/h2&gt;&lt;script&gt;alert(&quot;view&quot;)"), std::string::npos);
  EXPECT_NE(html.find("&lt;project&gt; &amp; &#39;co&#39;.vtq"), std::string::npos);
  EXPECT_NE(html.find("bad \xef\xbf\xbd agent"), std::string::npos);
  EXPECT_EQ(html.find('\xff'), std::string::npos);
}

TEST_F(ReportEscapeProject, JsonGivesTheTextsBackAsTheyWere) {
  // Parsing is a check in itself: nlohmann's parser throws on a badly escaped string or on invalid
  // UTF-8, which fails the test.
  const nlohmann::json json = nlohmann::json::parse(ReportJson(report_));
  EXPECT_EQ(json["project"]["file"], "/tmp/<project> & 'co'.vtq");
  const nlohmann::json& view = json["views"][0];
  EXPECT_EQ(view["name"], kView);
  EXPECT_EQ(view["category"], "<Agents> & \"co\"");
  std::vector<std::string> captions;
  for (const auto& row : view["rows"]) captions.push_back(row["caption"]);
  // Compares number and order as well: the element comes first and Firefox/121 has no row of its
  // own, being counted under the element. Only the byte that is not UTF-8 comes back changed, as
  // U+FFFD.
  EXPECT_EQ(captions, (std::vector<std::string>{kElement, kScriptAgent, kQuotedAgent,
                                                "bad \xef\xbf\xbd agent"}));
}

}  // namespace
}  // namespace vt
