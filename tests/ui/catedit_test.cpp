// Tests of the category editor (its working copy of the elements, Enter in the new-element edit,
// Where and Bytes per element, the conversion error) and of the view editor's category buttons,
// which write straight into the project's table.
#include "CatEdit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Breakdown.h"
#include "FakePlatform.h"
#include "ModeBtn.h"
#include "Project.h"
#include "ShotFolder.h"
#include "ViewEdit.h"

namespace vt {
namespace {

using test::FakePlatform;

// Checks how categories travel between the project's table, the category editor and the view
// editor. Plain lists of elements are turned into a category's tree, loaded into the dialog,
// edited by simulated keys and clicks, stored again and flattened for comparison. The dialog edits
// its own copy, and nothing reaches a category until StoreCategory is called. The later tests open
// the category editor from the view editor, with the fake platform answering in the user's place,
// so each answer has to be registered before the click that needs it.
struct Ele {
  std::string text, where;
  int32_t bytes;
};

// Clears the category first, so a slot that was used before keeps nothing of its old elements.
// Each element's index is its place in the list, the third one getting 2, and this index sets the
// order in the tree. The elements made with new are handed to the tree and are not deleted here.
void Fill(ACats& category, const std::string& name, int32_t base, int32_t others,
          const std::vector<Ele>& elements) {
  category.Clear();
  category.Name = name;
  category.Base = base;
  category.Others = others;
  for (size_t i = 0; i < elements.size(); ++i) {
    auto* e = new AEles(elements[i].text, static_cast<int32_t>(i));
    e->Where = elements[i].where;
    e->Bytes = elements[i].bytes;
    Insert(e, category.Elements);
  }
}

// The elements of a tree from position 0 up to the first gap.
std::vector<Ele> ElementsOf(const B23Tree<AEles>& tree) {
  std::vector<Ele> out;
  // The lookup gives null where no element has that position, and this ends the loop: with
  // positions 0, 1 and 3 filled, two elements come back.
  for (int32_t i = 0; const AEles* e = EleAt(tree, i); ++i)
    out.push_back({e->Text, e->Where, e->Bytes});
  return out;
}

void ExpectElements(const B23Tree<AEles>& tree, const std::vector<Ele>& expected) {
  const std::vector<Ele> actual = ElementsOf(tree);
  // The ASSERT keeps the loop from reading past the shorter list. It leaves this helper alone; the
  // calling test runs on, marked as failed.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("element " + std::to_string(i));
    EXPECT_EQ(actual[i].text, expected[i].text);
    EXPECT_EQ(actual[i].where, expected[i].where);
    EXPECT_EQ(actual[i].bytes, expected[i].bytes);
  }
}

QStringList Lines(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

class CatEditTest : public ::testing::Test {
 protected:
  // The dialog is shown at once because tests check its visibility and send it keys and clicks.
  CatEditTest() : dialog_(platform_) { dialog_.show(); }

  // The keys are added to whatever the edit holds. Calls can follow each other because Enter
  // empties the edit once the element is added.
  void TypeElement(const QString& text, Qt::Key enter = Qt::Key_Return) {
    QTest::keyClicks(dialog_.newElement(), text);
    QTest::keyClick(dialog_.newElement(), enter);
  }
  // With the old text selected, the first key replaces it. The dialog sees each step, for 120 the
  // texts 1, 12 and 120, unlike setText, which changes the text in one go. An empty text types
  // nothing and leaves the old one.
  void TypeInto(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  void SelectLine(int k) { dialog_.elements()->setCurrentRow(k); }

  // The order matters: the dialog is built with the platform, so the platform has to be
  // constructed before it and destroyed after it.
  FakePlatform platform_;
  TfrmCatEdit dialog_;
};

TEST_F(CatEditTest, FixedSizeAndControlPlaces) {
  EXPECT_EQ(dialog_.windowTitle(), "Category Editor");
  EXPECT_EQ(dialog_.size(), QSize(408, 233));
  EXPECT_EQ(dialog_.minimumSize(), dialog_.maximumSize());
  // Positions are those geometry() reports, relative to each control's parent and so not always to
  // the dialog.
  struct Place {
    const char* name;
    QWidget* control;
    QRect rect;
    bool mayWiden = false;  // a label widens when the substitute face needs more room
  } places[] = {
      {"Name", dialog_.name(), {64, 16, 145, 23}},
      {"Base", dialog_.base(), {64, 48, 113, 23}},
      {"Others", dialog_.others(), {216, 8, 89, 65}},
      {"OK", dialog_.okButton(), {320, 16, 75, 25}},
      {"Cancel", dialog_.cancelButton(), {320, 48, 75, 25}},
      {"pElements", dialog_.pElements(), {8, 80, 393, 147}},
      {"NewElement", dialog_.newElement(), {88, 8, 81, 23}},
      {"Elements", dialog_.elements(), {8, 32, 161, 89}},
      {"ModeButton1", dialog_.modeButton1(), {176, 32, 25, 41}},
      {"ModeButton2", dialog_.modeButton2(), {176, 80, 25, 41}},
      {"pWhere", dialog_.pWhere(), {224, 32, 161, 89}},
      {"lWhere", dialog_.lWhere(), {8, 6, 48, 19}, true},
      {"Where", dialog_.where(), {8, 26, 145, 23}},
      {"lBytes", dialog_.lBytes(), {38, 54, 43, 19}, true},
      {"Bytes", dialog_.bytes(), {88, 56, 65, 23}},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    const QRect actual = p.control->geometry();
    EXPECT_EQ(actual.topLeft(), p.rect.topLeft());
    EXPECT_EQ(actual.height(), p.rect.height());
    // A label's width depends on the font in use, so just a minimum is required of it; its corner
    // and height stay exact.
    if (p.mayWiden) {
      EXPECT_GE(actual.width(), p.rect.width());
    } else {
      EXPECT_EQ(actual.width(), p.rect.width());
    }
  }
  EXPECT_EQ(dialog_.modeButton1()->Glyph().size(), QSize(25, 41));
  EXPECT_EQ(dialog_.modeButton2()->Glyph().size(), QSize(25, 41));
  // The list's row is the base number itself, 0 to kLastBase, so the order of the entries must
  // match the numbers stored in categories.
  EXPECT_EQ(dialog_.base()->count(), kLastBase + 1);
  EXPECT_EQ(dialog_.base()->itemText(CountryBase), "Country");
  EXPECT_EQ(dialog_.base()->itemText(3), "File");
  EXPECT_EQ(dialog_.othersButtons()->button(2)->text(), "Ignore");
  // Qt makes push buttons in a dialog autoDefault unless told otherwise, and Enter in the
  // new-element edit would then press one of them.
  EXPECT_FALSE(dialog_.okButton()->isDefault() || dialog_.okButton()->autoDefault());
  EXPECT_FALSE(dialog_.cancelButton()->isDefault() || dialog_.cancelButton()->autoDefault());
}

TEST_F(CatEditTest, NewCategoryWithoutLoadingStoresEmptyValues) {
  EXPECT_EQ(dialog_.name()->text(), "");
  // Nothing was loaded, so no base is chosen, and -1 is also what gets stored for it further down.
  // Others starts at button 0.
  EXPECT_EQ(dialog_.base()->currentIndex(), -1);
  EXPECT_EQ(dialog_.othersButtons()->checkedId(), 0);
  EXPECT_EQ(dialog_.elements()->count(), 0);
  // Where and Bytes describe the selected element, so without a selection they and their labels
  // are disabled.
  for (QWidget* w :
       {static_cast<QWidget*>(dialog_.lWhere()), static_cast<QWidget*>(dialog_.where()),
        static_cast<QWidget*>(dialog_.lBytes()), static_cast<QWidget*>(dialog_.bytes())}) {
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  }

  ACats slot;  // a slot that held something before must come out empty
  Fill(slot, "old", 2, 1, {{"a", "w", 1}});
  QTest::mouseClick(dialog_.okButton(), Qt::LeftButton);
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  // OK just ends the dialog with Accepted; the caller has to store the result into the slot.
  dialog_.StoreCategory(slot);
  EXPECT_EQ(slot.Name, "");
  EXPECT_EQ(slot.Base, -1);
  EXPECT_EQ(slot.Others, 0);
  EXPECT_TRUE(slot.Elements.empty());
}

TEST_F(CatEditTest, EnterAddsElementsInOrderAndPressesNoButton) {
  TypeElement("alpha");
  TypeElement("beta", Qt::Key_Enter);  // the keypad's Enter too
  TypeElement("gamma");
  EXPECT_EQ(Lines(dialog_.elements()), QStringList({"alpha", "beta", "gamma"}));
  ExpectElements(dialog_.WorkElements(), {{"alpha", "", 0}, {"beta", "", 0}, {"gamma", "", 0}});
  // The index has to equal the line in the list, since it links a selected line to its element.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(EleAt(dialog_.WorkElements(), i)->Index, i);
  EXPECT_EQ(dialog_.newElement()->text(), "");
  EXPECT_TRUE(dialog_.isVisible()) << "Enter must not close the dialog";
  EXPECT_EQ(dialog_.result(), 0);

  // An empty edit still adds an (empty) element.
  TypeElement("");
  EXPECT_EQ(Lines(dialog_.elements()), QStringList({"alpha", "beta", "gamma", ""}));

  const QRect third = dialog_.elements()->visualItemRect(dialog_.elements()->item(2));
  // Item views take mouse events on their viewport, so the click goes there, with the line's
  // centre in viewport coordinates.
  QTest::mouseClick(dialog_.elements()->viewport(), Qt::LeftButton, {}, third.center());
  EXPECT_TRUE(dialog_.where()->isEnabled());
  EXPECT_TRUE(dialog_.bytes()->isEnabled());
  EXPECT_TRUE(dialog_.lWhere()->isEnabled());
  EXPECT_TRUE(dialog_.lBytes()->isEnabled());
  EXPECT_EQ(dialog_.where()->text(), "");
  EXPECT_EQ(dialog_.bytes()->text(), "0");
}

TEST_F(CatEditTest, WhereAndBytesBelongToTheSelectedElement) {
  TypeElement("one");
  TypeElement("two");
  TypeElement("three");
  SelectLine(0);
  TypeInto(dialog_.where(), "/index");
  TypeInto(dialog_.bytes(), "120");
  // Changing the line must show the second element's own values, not carry over those typed for
  // the first.
  SelectLine(1);
  EXPECT_EQ(dialog_.where()->text(), "");
  EXPECT_EQ(dialog_.bytes()->text(), "0");
  TypeInto(dialog_.where(), "/docs");
  dialog_.bytes()->setText("-7");  // typed, its "-" alone would be refused first
  SelectLine(0);
  EXPECT_EQ(dialog_.where()->text(), "/index");
  EXPECT_EQ(dialog_.bytes()->text(), "120");
  EXPECT_TRUE(platform_.errors.isEmpty());

  ACats category;
  // The third element was never selected and has to come out with its initial values, an empty
  // Where and 0 Bytes.
  dialog_.StoreCategory(category);
  ExpectElements(category.Elements,
                 {{"one", "/index", 120}, {"two", "/docs", -7}, {"three", "", 0}});
}

// A wrong Bytes text keeps the element's last whole number; the problem is named beside the
// field when it is left or on OK (which then stays open), never in a message box per keystroke.
TEST_F(CatEditTest, BytesThatAreNotANumberKeepTheOldValueAndAreNamedBesideTheField) {
  TypeElement("one");
  SelectLine(0);
  TypeInto(dialog_.bytes(), "42");
  // An empty text is not a number, so the element keeps 42, but no note appears yet because the
  // field has not been left.
  dialog_.bytes()->clear();  // the user deletes the old number before typing a new one
  EXPECT_EQ(EleAt(dialog_.WorkElements(), 0)->Bytes, 42);
  EXPECT_EQ(dialog_.bytesNote()->text(), "");

  QTest::keyClicks(dialog_.bytes(), "7");
  EXPECT_EQ(EleAt(dialog_.WorkElements(), 0)->Bytes, 7);

  // The last text is made of digits alone, but 99999999999 is above 2147483647, the largest value
  // the 32-bit field can hold.
  for (const char* bad : {"-", "abc", "12x", "1.5", "99999999999"}) {
    SCOPED_TRACE(bad);
    dialog_.bytes()->setText(bad);
    EXPECT_EQ(EleAt(dialog_.WorkElements(), 0)->Bytes, 7);
    // setText does not emit editingFinished, so leaving the field is simulated by hand.
    emit dialog_.bytes()->editingFinished();
    EXPECT_EQ(dialog_.bytesNote()->text(), "Bytes: type a whole number");
    dialog_.okButton()->click();
    EXPECT_NE(dialog_.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog_.isVisible());
  }
  EXPECT_TRUE(platform_.errors.isEmpty());
  // Five wrong texts give five beeps, although each one was both left and confirmed with OK.
  EXPECT_EQ(platform_.beeps, 5);

  dialog_.bytes()->setText("8");
  // A valid text clears the note at once, without waiting for the field to be left.
  EXPECT_EQ(dialog_.bytesNote()->text(), "");
  dialog_.okButton()->click();
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
}

TEST_F(CatEditTest, TwelveElementsLoadAndStoreWhole) {
  std::vector<Ele> twelve;
  for (int i = 0; i < 12; ++i) {
    twelve.push_back({"e" + std::to_string(i), "/w" + std::to_string(i), 100 * i});
  }
  ACats source;
  Fill(source, "Pages", 3, 2, twelve);
  dialog_.LoadCategory(source);
  EXPECT_EQ(dialog_.name()->text(), "Pages");
  EXPECT_EQ(dialog_.base()->currentText(), "File");
  EXPECT_EQ(dialog_.othersButtons()->checkedId(), 2);
  ASSERT_EQ(dialog_.elements()->count(), 12);
  // Sorted by text, e10 and e11 would come before e2, so this also shows that the order follows
  // the index.
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(dialog_.elements()->item(i)->text(), QString("e%1").arg(i));

  // The last line is picked to reach the far end of the tree: element 11 has /w11 and 100 * 11 =
  // 1100.
  SelectLine(11);
  EXPECT_EQ(dialog_.where()->text(), "/w11");
  EXPECT_EQ(dialog_.bytes()->text(), "1100");

  ACats target;
  dialog_.StoreCategory(target);
  EXPECT_EQ(target.Name, "Pages");
  EXPECT_EQ(target.Base, 3);
  EXPECT_EQ(target.Others, 2);
  ExpectElements(target.Elements, twelve);
  // Different addresses mean that the stored category does not share its elements with the dialog,
  // whose copy goes away with it.
  EXPECT_NE(EleAt(target.Elements, 0), EleAt(dialog_.WorkElements(), 0)) << "stored a copy";
}

TEST_F(CatEditTest, EditingTheWorkingCopyLeavesTheLoadedCategoryAlone) {
  ACats source;
  Fill(source, "Agents", 2, 1, {{"bot", "crawl", 5}, {"human", "", 0}});
  dialog_.LoadCategory(source);
  TypeElement("third");
  SelectLine(0);
  TypeInto(dialog_.where(), "changed");
  TypeInto(dialog_.bytes(), "99");
  dialog_.name()->setText("renamed");
  // Qt's dialogs take Escape as a rejection, so this is the way out without the Cancel button.
  QTest::keyClick(&dialog_, Qt::Key_Escape);
  EXPECT_EQ(dialog_.result(), QDialog::Rejected);
  EXPECT_EQ(source.Name, "Agents");
  ExpectElements(source.Elements, {{"bot", "crawl", 5}, {"human", "", 0}});
}

TEST_F(CatEditTest, UnknownBaseOrOthersShowNoChoice) {
  ACats source;
  // Both numbers lie outside the choices, as a damaged or foreign project might hold them: the
  // base is one past the last and Others is negative.
  Fill(source, "odd", kLastBase + 1, -1, {});
  dialog_.LoadCategory(source);
  EXPECT_EQ(dialog_.base()->currentIndex(), -1);
  // checkedId() returns -1 when no button of the group is checked.
  EXPECT_EQ(dialog_.othersButtons()->checkedId(), -1);
  dialog_.othersButtons()->button(1)->click();  // the group still chooses one at a time
  dialog_.othersButtons()->button(2)->click();
  EXPECT_EQ(dialog_.othersButtons()->checkedId(), 2);
}

// Run with --gtest_also_run_disabled_tests to write catedit.png into the shot folder
// (ShotFolder.h) for looking at it.
TEST(CatEditShots, DISABLED_SaveScreenshot) {
  FakePlatform platform;
  TfrmCatEdit dialog(platform);
  ACats category;
  Fill(category, "Search engines", 1, 1,
       {{"google", "q=", 120}, {"bing", "search", 40}, {"duckduckgo", "", 0}, {"yahoo", "p=", 7}});
  dialog.LoadCategory(category);
  dialog.show();
  // A selected line enables Where and Bytes, so the picture shows them filled, here with search
  // and 40.
  dialog.elements()->setCurrentRow(1);
  ASSERT_TRUE(dialog.grab().save(test::ShotPath(QStringLiteral("catedit.png"))));
}

// The view editor's New and Edit buttons of its Category tab.
class ViewEditCategoryTest : public ::testing::Test {
 protected:
  // Writes straight into the table, past the editor, so a test has to call it before
  // FillCategories for the lines to appear.
  void AddCategories(int n) {
    for (int i = 0; i < n; ++i) {
      Fill(project_.Cats[project_.CatCount], "cat" + std::to_string(i), 0, 0, {{"x", "", 0}});
      ++project_.CatCount;
    }
  }
  // Answers the next category editor: names it, adds one element, presses OK or Cancel.
  void AnswerCatEdit(const QString& name, bool ok) {
    // Name and ok are captured by value because the handler runs later, after this function has
    // returned. It calls the key handler directly, which needs neither a visible dialog nor the
    // focus.
    platform_.OnModal<TfrmCatEdit>([name, ok](TfrmCatEdit& d) {
      d.name()->setText(name);
      d.newElement()->setText("added");
      d.NewElementKeyPress(Qt::Key_Return);
      return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
  }

  FakePlatform platform_;
  Project project_;
};

TEST_F(ViewEditCategoryTest, NewCategoryStaysWhenTheViewEditorIsCancelled) {
  {
    TfrmViewEdit editor(project_, platform_);
    // The list is not filled by the constructor's caller alone; this call copies the category
    // names from the project into it.
    editor.FillCategories();
    AnswerCatEdit("Browsers", true);
    QTest::mouseClick(editor.newButton(), Qt::LeftButton);
    EXPECT_EQ(project_.CatCount, 1);
    EXPECT_EQ(Lines(editor.categories()), QStringList({"Browsers"}));
    // Cancelling the view editor does not undo the category, which went into the project as soon
    // as its own dialog was accepted.
    editor.reject();
  }
  EXPECT_EQ(project_.Cats[0].Name, "Browsers");
  // The answer chose no base, so the slot holds -1, as for any category that is stored without
  // one.
  EXPECT_EQ(project_.Cats[0].Base, -1);
  ExpectElements(project_.Cats[0].Elements, {{"added", "", 0}});

  TfrmViewEdit next(project_, platform_);
  next.FillCategories();
  EXPECT_EQ(Lines(next.categories()), QStringList({"Browsers"}));
}

TEST_F(ViewEditCategoryTest, NewCancelledAddsNothing) {
  TfrmViewEdit editor(project_, platform_);
  AnswerCatEdit("Nope", false);
  editor.NewClick();
  EXPECT_EQ(platform_.modalsShown, 1);
  EXPECT_EQ(project_.CatCount, 0);
  // The count alone would not show it: the free slot itself must not have been written to either.
  EXPECT_EQ(project_.Cats[0].Name, "");
  EXPECT_EQ(editor.categories()->count(), 0);
}

TEST_F(ViewEditCategoryTest, SixteenthCategoryBeepsAndOpensNothing) {
  AddCategories(kMaxCats);
  TfrmViewEdit editor(project_, platform_);
  editor.FillCategories();
  editor.NewClick();
  EXPECT_EQ(platform_.beeps, 1);
  // A full table is refused before a dialog opens, so no input is lost.
  EXPECT_EQ(platform_.modalsShown, 0);
  EXPECT_EQ(project_.CatCount, kMaxCats);
  EXPECT_EQ(editor.categories()->count(), kMaxCats);
}

TEST_F(ViewEditCategoryTest, EditWithoutSelectionOpensNothing) {
  AddCategories(2);
  TfrmViewEdit editor(project_, platform_);
  editor.FillCategories();
  // Filling the list leaves no line chosen, and without one there is no slot to edit.
  editor.EditClick();
  EXPECT_EQ(platform_.modalsShown, 0);
}

TEST_F(ViewEditCategoryTest, EditStoresIntoTheSlotAndReselectsIt) {
  AddCategories(3);
  TfrmViewEdit editor(project_, platform_);
  editor.FillCategories();
  editor.categories()->setCurrentRow(1);
  platform_.OnModal<TfrmCatEdit>([](TfrmCatEdit& d) {
    EXPECT_EQ(d.name()->text(), "cat1");
    EXPECT_EQ(d.elements()->count(), 1);
    d.name()->setText("Renamed");
    return int(QDialog::Accepted);
  });
  editor.EditClick();
  EXPECT_EQ(Lines(editor.categories()), QStringList({"cat0", "Renamed", "cat2"}));
  // The changed name has to show in the list without losing the line; the second EditClick below
  // relies on it to reach the same slot.
  EXPECT_EQ(editor.categories()->currentRow(), 1);
  EXPECT_EQ(project_.Cats[1].Name, "Renamed");
  ExpectElements(project_.Cats[1].Elements, {{"x", "", 0}});

  AnswerCatEdit("Cancelled", false);
  editor.EditClick();
  EXPECT_EQ(project_.Cats[1].Name, "Renamed");
  // The cancelled answer had added an element too, but to the dialog's copy, so the slot keeps its
  // single x.
  ExpectElements(project_.Cats[1].Elements, {{"x", "", 0}});
}

TEST_F(ViewEditCategoryTest, DoubleClickAndEditButtonEditTheClickedCategory) {
  AddCategories(2);
  TfrmViewEdit editor(project_, platform_);
  editor.FillCategories();
  // The list has to be on the visible page, or its line would have no proper place for the mouse
  // to hit.
  editor.pageControl()->setCurrentWidget(editor.tsCategory());
  editor.show();
  QListWidget* list = editor.categories();
  const QPoint second = list->visualItemRect(list->item(1)).center();
  AnswerCatEdit("ByDoubleClick", true);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(platform_.modalsShown, 1);
  EXPECT_EQ(project_.Cats[1].Name, "ByDoubleClick");

  // The handler is registered anew for the second opening, under another name, so that the two
  // edits can be told apart.
  AnswerCatEdit("ByButton", true);
  QTest::mouseClick(editor.editButton(), Qt::LeftButton);
  EXPECT_EQ(platform_.modalsShown, 2);
  EXPECT_EQ(project_.Cats[1].Name, "ByButton");
  // Each accepted answer added one element, so x is followed by two that are alike: elements are
  // kept by position, and equal texts are allowed.
  ExpectElements(project_.Cats[1].Elements, {{"x", "", 0}, {"added", "", 0}, {"added", "", 0}});
}

}  // namespace
}  // namespace vt
