/*
 * Checks a grid that keeps just enough cells to cover its viewport and reuses them as the content
 * scrolls. Each test builds a scroll view and a grid through the fixture, adjusts settings where
 * needed, and runs one frame, in which the grid first lays itself out; settings written before
 * that frame need no refresh call. The fixture's handler records which cell was handed over for
 * which index, and the expectations compare that record with cell names, positions and content
 * size. A cell's name is the index it shows in decimal, and both the grid and the helpers here
 * read it back.
 */
#include "ui/grid_view.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "list_fixture.h"
#include "runtime/core/game_object.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/scroll_rect.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

struct Call {
  Transform* cell;
  int index;
};

// A grid over a scroll view of `view`, cells of `cell`, started by one frame.
class GridTest : public test::WorldTest {
 protected:
  UIGridView* Make(Vector2 view, Vector2 cell, int perLine, int count,
                   UIGridView::Arrangement arr = UIGridView::Arrangement::Vertical) {
    sr = test::MakeScrollView("Grid", view);
    content = sr->content.get();
    grid = sr->gameObject()->AddComponent<UIGridView>();
    grid->viewPort = view;
    grid->maxPerLine = perLine;
    grid->childCount = count;
    grid->arrangement = arr;
    grid->item = test::MakeCellTemplate("Cell", cell);
    // The grid keeps a single handler, so a test that adds its own replaces this one, and `calls`
    // then holds what that handler pushes.
    grid->AddChangeItemListener([this](Transform* t, int i) { calls.push_back({t, i}); });
    return grid;
  }
  // The first layout hands every cell over twice, so the record is emptied here and the tests that
  // call this see what their own steps cause.
  void Start() {
    frames.Frame();
    calls.clear();
  }
  // Moves the content as a drag would and tells the scroll view's listeners.
  void ScrollTo(Vector2 at) {
    content->set_anchoredPosition(at);
    sr->onValueChanged.Invoke(sr->normalizedPosition());
  }
  std::vector<int> Indices() const {
    std::vector<int> out;
    for (const Call& c : calls) out.push_back(c.index);
    return out;
  }
  Transform* CellShowing(int index) const {
    // Inactive children are passed over, as their names do not count as shown. If two active cells
    // had the same name, the first child would win.
    for (Transform* t : content->children())
      if (t->gameObject()->activeSelf() && t->gameObject()->name() == std::to_string(index)) return t;
    return nullptr;
  }
  static std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i) out.push_back(i);
    return out;
  }

  ScrollRect* sr = nullptr;
  RectTransform* content = nullptr;
  UIGridView* grid = nullptr;
  std::vector<Call> calls;
};

TEST_F(GridTest, KeepsOneLineMoreThanFitsAndPlacesCellsByLineAndColumn) {
  Make({300, 500}, {100, 100}, 3, 10);
  grid->rowSpace = 10;
  grid->columuSpace = 5;
  grid->marginTop = 7;
  grid->marginBottom = 3;
  grid->marginLeft = 2;
  frames.Frame();
  // Lines are 110 apart with the gap, so five are needed to cover 500, and the spare one makes 6.
  EXPECT_EQ(grid->totalCount, 6);  // 18 cells at most
  EXPECT_EQ(grid->items.size(), 10u);
  // Ten cells in lines of three fill 4 lines with 3 gaps between them, so the height is 440.
  EXPECT_FLOAT_EQ(content->sizeDelta().y, 7 + 3 + 400 + 3 * 10);
  EXPECT_FLOAT_EQ(content->sizeDelta().x, 300);
  Transform* seven = CellShowing(7);  // line 2, column 1
  ASSERT_NE(seven, nullptr);
  // Index 7 is 2 * 3 + 1. Its column steps by 105, the cell plus `columuSpace`, to 107, and its
  // line by 110 to -227; y runs down from zero.
  EXPECT_FLOAT_EQ(seven->localPosition().x, 2 + 1 * 105);
  EXPECT_FLOAT_EQ(seven->localPosition().y, -7 - 2 * 110);
  std::vector<int> twice = Range(0, 10);
  twice.insert(twice.end(), twice.begin(), twice.end());
  EXPECT_EQ(Indices(), twice) << "the first layout hands every cell over: for the count, then for the top";

  grid->SetChildCount(100, false);
  // With 100 items the pool stops at 6 lines of 3, where ten items needed ten cells.
  EXPECT_EQ(grid->items.size(), 18u);
  EXPECT_EQ(content->childCount(), 18);
}

TEST_F(GridTest, ScrollingHandsOnlyTheNewIndicesToTheHandlerReusingTheCellsThatLeft) {
  Make({300, 500}, {100, 100}, 3, 30);
  grid->rowSpace = 10;
  Start();
  EXPECT_EQ(test::ActiveNames(content).size(), 18u);
  std::map<Transform*, int> before;
  // Remembers the cells of the first two lines, which are the ones that leave the view below.
  for (int i = 0; i < 6; ++i) before[CellShowing(i)] = i;

  ScrollTo({0, 2.5f * 110});
  EXPECT_EQ(Indices(), Range(18, 24));
  for (const Call& c : calls) {
    EXPECT_TRUE(before.count(c.cell)) << "index " << c.index << " got a cell that did not show 0..5";
    EXPECT_EQ(c.cell->gameObject()->name(), std::to_string(c.index));
    EXPECT_FLOAT_EQ(c.cell->localPosition().y, -(c.index / 3) * 110.0f);
  }
  EXPECT_EQ(grid->startIndex, 6);
  EXPECT_EQ(grid->endIndex, 24);

  calls.clear();
  ScrollTo({0, 2.9f * 110});  // the same first line
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(content->childCount(), 18) << "no cell is made while scrolling";
}

TEST_F(GridTest, TheScrollViewsOwnDragReachesTheGrid) {
  Make({300, 500}, {100, 100}, 3, 30);
  Start();
  sr->set_verticalNormalizedPosition(0);  // the bottom: 1000 - 500 = 500 down
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, 500);
  EXPECT_EQ(grid->scrollLineIndex, 5);
  EXPECT_EQ(Indices(), Range(18, 30));
}

TEST_F(GridTest, ShrinkingNearTheEndMovesTheContentBackToMeetTheViewportsEnd) {
  Make({300, 500}, {100, 100}, 3, 30);
  grid->rowSpace = 10;
  grid->marginTop = 7;
  grid->marginBottom = 3;
  Start();
  // Ten lines make 7 + 3 + 1000 + 90 = 1100, so 600 is the furthest scroll, more than the shorter
  // content can hold.
  ScrollTo({0, 1100 - 500});
  grid->SetChildCount(20, false);  // 7 lines: 770 high
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, 770 - 500);
  // 270 falls in the third line, so the live cells start at 2 * 3 = 6 and run to the last index.
  EXPECT_EQ(grid->scrollLineIndex, 2);
  EXPECT_EQ(test::ActiveNames(content).size(), 14u);  // 6..19
  EXPECT_NE(CellShowing(19), nullptr);
  EXPECT_EQ(CellShowing(20), nullptr);
}

TEST_F(GridTest, BackBottomOnAGridThatFitsMovesTheContentButHandsNoCell) {
  Make({300, 500}, {100, 100}, 3, 5);
  grid->rowSpace = 10;
  Start();
  grid->BackBottom();
  EXPECT_TRUE(calls.empty());
  // Two lines are 210 high, less than the viewport, so bringing the two bottoms together gives a
  // negative offset, -290.
  EXPECT_FLOAT_EQ(content->localPosition().y, 210 - 500);

  grid->SetChildCount(30, false);
  calls.clear();
  grid->BackBottom();  // 10 lines of 110 - 10: from line 10 - 6 + 1 = 5
  EXPECT_FLOAT_EQ(content->localPosition().y, 1090 - 500);
  EXPECT_EQ(Indices(), Range(15, 30));
  calls.clear();
  // Jumping to an end hands over the whole live range, not just the new part: 15 to 17 were live
  // already and are handed again.
  grid->BackTop();
  EXPECT_FLOAT_EQ(content->localPosition().y, 0);
  EXPECT_EQ(Indices(), Range(0, 18));
}

TEST_F(GridTest, StartPositionFollowsTheAlignment) {
  using A = UIGridView::Arrangement;
  using H = UIGridView::HorizontalAlign;
  using V = UIGridView::VerticalAlign;
  struct Case {
    A arr;
    H h;
    V v;
    // The block of two cells and a gap is 210 long. Centring ignores the margins, 150 - 105 = 45;
    // the far side subtracts its own margin, 300 - 7 - 210 = 83. The alignment along the scroll
    // direction has no effect, so a vertical grid set to Bottom still starts at -4.
    Vector2 start;
  };
  // Vertical: viewport 300 wide, 2 cells of 100 a line, gap 10, margins 5 / 7.
  // Horizontal: viewport 400 high, 2 cells of 100 a column, gap 10, margins 4 / 6.
  const Case cases[] = {
      {A::Vertical, H::Left, V::Top, {5, -4}},
      {A::Vertical, H::Middle, V::Top, {150 - 105, -4}},
      {A::Vertical, H::Right, V::Bottom, {300 - 7 - 200 - 10, -4}},
      {A::Horizontal, H::Right, V::Top, {5, -4}},
      {A::Horizontal, H::Left, V::Middle, {5, -(200 - 105)}},
      {A::Horizontal, H::Left, V::Bottom, {5, -(400 - 6 - 200 - 10)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.arr) << " " << int(c.h) << " " << int(c.v));
    Make({300, 400}, {100, 100}, 2, 3, c.arr);
    grid->columuSpace = grid->rowSpace = 10;
    grid->marginLeft = 5;
    grid->marginRight = 7;
    grid->marginTop = 4;
    grid->marginBottom = 6;
    grid->horizontalAlign = c.h;
    grid->verticalAlign = c.v;
    frames.Frame();
    EXPECT_FLOAT_EQ(grid->startPos.x, c.start.x);
    EXPECT_FLOAT_EQ(grid->startPos.y, c.start.y);
    Destroy(sr->gameObject());
  }
}

TEST_F(GridTest, HorizontalGridsRunInColumns) {
  Make({500, 300}, {100, 100}, 3, 40, UIGridView::Arrangement::Horizontal);
  grid->columuSpace = 10;
  Start();
  EXPECT_EQ(grid->totalCount, 6);
  Transform* seven = CellShowing(7);  // column 2, row 1
  ASSERT_NE(seven, nullptr);
  EXPECT_FLOAT_EQ(seven->localPosition().x, 2 * 110);
  EXPECT_FLOAT_EQ(seven->localPosition().y, -100);
  // 40 cells in columns of three need 14 columns, the last holding one cell, which comes to 1530.
  EXPECT_FLOAT_EQ(content->sizeDelta().x, 14 * 100 + 13 * 10);
  // Horizontal content moves left, so the offset is negative. 165 / 110 puts column 1 first, and
  // its live range of 3 to 20 adds just 18, 19 and 20.
  ScrollTo({-1.5f * 110, 0});
  EXPECT_EQ(Indices(), Range(18, 21));
  ScrollTo({5, 0});  // pulled past the start: line 0
  EXPECT_EQ(grid->scrollLineIndex, 0);
}

TEST_F(GridTest, ScrollingThroughTenThousandItemsKeepsOnlyTheVisibleCells) {
  Make({300, 500}, {300, 100}, 1, 10000);
  Start();
  std::vector<int> seen(10000, 0);
  // Start dropped the record of the first layout, which showed 0 to 5, so those are counted by
  // hand.
  for (int i = 0; i < 6; ++i) seen[i] = 1;
  for (int line = 1; line <= 9995; ++line) {
    ScrollTo({0, line * 100.0f + 30});
    ASSERT_EQ(content->childCount(), 6);
    for (const Call& c : calls) ++seen[c.index];
    calls.clear();
    if (line % 997 == 0 || line == 9995) {
      auto names = test::ActiveNames(content);
      const int last = std::min(line + 6, 10000);
      ASSERT_EQ(static_cast<int>(names.size()), last - line) << "line " << line;
      for (Transform* t : content->children()) {
        if (!t->gameObject()->activeSelf()) continue;
        const int index = std::stoi(t->gameObject()->name());
        EXPECT_GE(index, line);
        EXPECT_LT(index, last);
        EXPECT_FLOAT_EQ(t->localPosition().y, -index * 100.0f);
      }
    }
  }
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(seen[i], 1) << "index " << i;
}

TEST_F(GridTest, ReBuildReplacesOnlyItsOwnScrollListener) {
  Make({300, 500}, {100, 100}, 3, 30);
  int others = 0;
  sr->onValueChanged.AddListener([&](Vector2) { ++others; });
  Start();
  grid->ReBuild();
  grid->ReBuild();
  calls.clear();
  // One listener is the test's and one the grid's: a rebuild has to drop the grid's old listener
  // before adding it again, and must not clear the others.
  EXPECT_EQ(sr->onValueChanged.listenerCount(), 2);
  ScrollTo({0, 250});
  EXPECT_EQ(others, 1);
  EXPECT_EQ(Indices(), Range(18, 24)) << "the grid steps once";
}

TEST_F(GridTest, ACellWithoutADecimalNameIsFreeAndTakesTheIndexThatHasNone) {
  Make({300, 500}, {100, 100}, 3, 30);
  Start();
  // The pointer is taken before the rename, since CellShowing finds cells by name.
  Transform* three = CellShowing(3);
  three->gameObject()->set_name("row");
  CellShowing(5)->gameObject()->set_name("4");  // two cells now claim 4
  grid->RefreshViewItem();
  ASSERT_EQ(calls.size(), 18u);
  EXPECT_EQ(test::ActiveNames(content).size(), 18u);
  // After the renames no cell claims 3 or 5. The cell named "row" takes 3, and one of the two
  // named "4" moves on to 5.
  for (int i = 0; i < 18; ++i) EXPECT_NE(CellShowing(i), nullptr) << i;
  EXPECT_EQ(CellShowing(3), three);
}

TEST_F(GridTest, AddAndRemoveChangeTheCountAtTheEndAndHandEveryLiveCellAgain) {
  Make({300, 500}, {100, 100}, 3, 4);
  Start();
  // With four items, -1 and 4 are both out of range and refused without a call.
  grid->AddChild(-1);
  grid->RemoveChild(4);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(grid->childCount, 4);
  // The index does not decide where the item goes: the count grows to 5 and all five are handed
  // over, so the handler can read its data afresh.
  grid->AddChild(0);
  EXPECT_EQ(grid->childCount, 5);
  EXPECT_EQ(Indices(), Range(0, 5));
  calls.clear();
  grid->RemoveChild(1);
  EXPECT_EQ(Indices(), Range(0, 4));
  EXPECT_EQ(test::ActiveNames(content).size(), 4u);
}

TEST_F(GridTest, BadCountsAndSettingsLeaveAUsableGrid) {
  Make({300, 500}, {100, 100}, 0, 0);
  grid->marginTop = 8;
  grid->marginBottom = 2;
  grid->rowSpace = 10;
  Start();
  EXPECT_EQ(grid->maxPerLine, 1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(content->childCount(), 0);
  // With no lines there are no gaps either; counting one gap fewer than lines would subtract 10
  // and leave zero.
  EXPECT_FLOAT_EQ(content->sizeDelta().y, 10) << "an empty grid is as high as its margins";
  grid->SetChildCount(-5, false);
  EXPECT_EQ(grid->childCount, 0);
  grid->BackBottom();
  grid->SetMaxPerLine(0);
  grid->ReBuild();
  grid->SetChildCount(3, false);
  EXPECT_EQ(Indices(), Range(0, 3));
  // The threshold lies between 5e-6 and 2e-5. The viewport is tiny here because near 500 a float
  // steps by about 3e-5, and the smaller change would vanish in rounding.
  grid->viewPort = {0.001f, 0.001f};
  grid->set_ViewPort({0.001f, 0.001f + 5e-6f});
  EXPECT_EQ(grid->viewPort.y, 0.001f) << "a change below the threshold is not stored";
  grid->set_ViewPort({0.001f, 0.001f + 2e-5f});
  EXPECT_EQ(grid->viewPort.y, 0.001f + 2e-5f);
}

TEST_F(GridTest, ATemplateOfNoSizeIsRefusedAndAMissingContentIsLogged) {
  // A cell height of 0 with no gap gives a line step of 0, from which no number of lines follows,
  // so nothing is laid out.
  Make({300, 500}, {100, 0}, 3, 10);
  Start();
  EXPECT_EQ(grid->totalCount, 0);
  EXPECT_EQ(content->childCount(), 0);
  EXPECT_EQ(log.Count(LogLevel::Warning, "the cell template has no size"), 1);

  GameObject* bare = GameObject::Create("Bare");
  test::AddRect(bare, {100, 100});
  bare->AddComponent<ScrollRect>();
  auto* lost = bare->AddComponent<UIGridView>();
  lost->item = grid->item;
  frames.Frame();
  EXPECT_EQ(log.Count("ScrollRect Bare Has No Content, Please Check And Retry."), 1);
  lost->ReBuild();
  lost->SetChildCount(5, false);
  lost->BackTop();
  EXPECT_EQ(lost->items.size(), 0u);
}

TEST_F(GridTest, AFailingHandlerIsLoggedAndTheOtherCellsStillGo) {
  Make({300, 500}, {100, 100}, 3, 6);
  grid->AddChangeItemListener([this](Transform* t, int i) {
    if (i == 2) throw std::runtime_error("bad row");
    calls.push_back({t, i});
  });
  frames.Frame();
  // Running a bare frame instead of Start keeps the record of the first layout. Both of its passes
  // lose index 2 to the throw and go on with 3, hence two logged errors.
  EXPECT_EQ(Indices(), (std::vector<int>{0, 1, 3, 4, 5, 0, 1, 3, 4, 5}));
  EXPECT_EQ(log.Count(LogLevel::Error, "bad row"), 2);
}

TEST_F(GridTest, AHandlerThatLaysTheGridOutAgainEndsTheOuterPass) {
  Make({300, 500}, {100, 100}, 3, 6);
  bool again = false;
  grid->AddChangeItemListener([&](Transform* t, int i) {
    calls.push_back({t, i});
    if (again && i == 1) {
      // Cleared before the nested layout, which calls this handler with index 1 again and would
      // otherwise recurse without end.
      again = false;
      grid->SetChildCount(2, false);
    }
  });
  Start();
  again = true;
  grid->RefreshViewItem();
  // The outer pass hands 0 and 1, the nested one hands 0 and 1 for the new count, and the outer
  // one then stops instead of going on to 2.
  EXPECT_EQ(Indices(), (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(test::ActiveNames(content).size(), 2u);
}

}  // namespace
}  // namespace hestrel
