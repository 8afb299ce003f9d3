/*
 * Checks how a ScrollerController answers an EnhancedScroller's questions about cell count and
 * size and passes its cells on to handlers. The fixture builds a scroll view and a cell template
 * and records what the change and recycle handlers receive. The tests then start, jump, refresh or
 * clear through the controller and compare these records with the scroller's active cells.
 * InitScroller comes first, as it sets the count and lays out the first cells. Expected positions
 * follow from cells 50 high, placed 60 apart in a view of 120.
 */
#include "ui/scroller_controller.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

#include "list_fixture.h"
#include "runtime/core/game_object.h"
#include "runtime/toolkit/enhanced_scroller.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/scroll_rect.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

// One call of the change handler. The cell is a borrowed pointer, and since cells are reused, the
// same one can appear in several entries.
struct Given {
  RectTransform* cell;
  int data, cell_index;
};

// A scroller 120 high with a spacing of 10 over cells 50 high.
class ScrollerTest : public test::WorldTest {
 protected:
  void SetUp() override {
    ScrollRect* sr = test::MakeScrollView("Scroller", {300, 120});
    content = sr->content.get();
    scroller = sr->gameObject()->AddComponent<EnhancedScroller>();
    scroller->spacing = 10;
    controller = sr->gameObject()->AddComponent<ScrollerController>();
    controller->myScroller = scroller;
    GameObject* tmpl = test::MakeCellTemplate("Row", {300, 50});
    auto* view = tmpl->AddComponent<CellView>();
    view->cellIdentifier = "row";
    controller->cellView = view;
    // True makes the cell size the template's height, 50; false makes it the width, 300.
    controller->returnHigh = true;
    controller->AddChangeItemListener([this](RectTransform* c, int d, int i) { given.push_back({c, d, i}); });
    controller->AddRycycleAction([this](RectTransform* c) { recycled.push_back(c); });
  }
  std::vector<int> Data() const {
    std::vector<int> out;
    for (const Given& g : given) out.push_back(g.data);
    return out;
  }
  // A set drops order and duplicates, so repeated cells of a looping scroller would count once.
  std::set<int> Shown() const {
    std::set<int> out;
    for (auto& h : scroller->activeCells()) out.insert(h->dataIndex);
    return out;
  }

  RectTransform* content = nullptr;
  EnhancedScroller* scroller = nullptr;
  ScrollerController* controller = nullptr;
  std::vector<Given> given;
  std::vector<RectTransform*> recycled;
};

TEST_F(ScrollerTest, AnswersTheScrollersQuestionsAndHandsEachCellToTheHandler) {
  controller->InitScroller(100);
  EXPECT_EQ(scroller->NumberOfCells(), 100);
  EXPECT_FLOAT_EQ(controller->GetCellViewSize(*scroller, 7), 50);
  controller->returnHigh = false;
  EXPECT_FLOAT_EQ(controller->GetCellViewSize(*scroller, 7), 300);
  EXPECT_EQ(Data(), (std::vector<int>{0, 1, 2}));  // 0-50, 60-110, 120-170
  for (const Given& g : given) {
    EXPECT_EQ(g.cell_index, g.data);
    EXPECT_EQ(g.cell->parent(), content);
    EXPECT_TRUE(g.cell->gameObject()->activeSelf());
  }
  EXPECT_EQ(controller->tempcell.get(), given.back().cell->gameObject()->GetComponent<CellView>());
  EXPECT_FLOAT_EQ(given[1].cell->anchoredPosition().y, -60);
  EXPECT_FLOAT_EQ(content->sizeDelta().y, 100 * 50 + 99 * 10);
}

TEST_F(ScrollerTest, JumpingRecyclesTheCellsThatLeftAndReusesThem) {
  controller->InitScroller(100);
  std::set<RectTransform*> first;
  for (const Given& g : given) first.insert(g.cell);
  given.clear();
  controller->JumpToDataIndex(50, 0, 0, false);  // spacing counts all the same: 50 * 60 - 10
  EXPECT_FLOAT_EQ(scroller->ScrollPosition(), 2990);
  // The view covers 2990 to 3110. Cell 49 ends exactly at 2990 and cell 51 at 3110, while cell 52
  // starts at 3120, so touching the edge is enough to be shown.
  EXPECT_EQ(Shown(), (std::set<int>{49, 50, 51}));
  EXPECT_EQ(Data(), (std::vector<int>{49, 50, 51}));
  EXPECT_EQ(recycled.size(), 3u);
  for (const Given& g : given) EXPECT_TRUE(first.count(g.cell)) << "data " << g.data << " got a new copy";
  EXPECT_EQ(content->childCount(), 3);

  controller->JumpToDataIndex(99, 1, 1, true);  // the last cell's end at the view's end
  EXPECT_FLOAT_EQ(scroller->ScrollPosition(), scroller->ScrollSize());
  EXPECT_TRUE(Shown().count(99));
}

TEST_F(ScrollerTest, BadIndicesAndCountsChangeNothing) {
  controller->InitScroller(10);
  // From here on an entry could only come from a refused jump or an empty refresh, so the list
  // must stay empty to the end.
  given.clear();
  controller->JumpToDataIndex(-1, 0, 0, true);
  controller->JumpToDataIndex(10, 0, 0, true);
  EXPECT_EQ(log.Count(LogLevel::Warning, "no data index -1 among 10"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "no data index 10 among 10"), 1);
  EXPECT_FLOAT_EQ(scroller->ScrollPosition(), 0);
  EXPECT_TRUE(given.empty());

  controller->RefreshScroller(0, 0.5f);
  EXPECT_TRUE(scroller->activeCells().empty());
  EXPECT_EQ(recycled.size(), 3u);
  // A negative count is taken as 0, and with no cells even index 0 is out of range.
  controller->RefreshScroller(-4, 0);
  EXPECT_EQ(scroller->NumberOfCells(), 0);
  controller->JumpToDataIndex(0, 0, 0, true);
  EXPECT_TRUE(given.empty());
}

TEST_F(ScrollerTest, ClearsAndAFailingHandlerLeaveAWorkingScroller) {
  // The failure must stay with its own cell: it is logged once, cell 1 remains in view and cell 2
  // is still laid out after it.
  controller->AddChangeItemListener([](RectTransform*, int d, int) {
    if (d == 1) throw std::runtime_error("bad cell");
  });
  controller->InitScroller(20);
  EXPECT_EQ(log.Count(LogLevel::Error, "bad cell"), 1);
  EXPECT_EQ(Shown(), (std::set<int>{0, 1, 2}));
  controller->RefreshScroller(20, 1);
  EXPECT_EQ(scroller->recycledCount(), 0) << "the cells out of view went back and were taken again";
  controller->ClearRecycled();
  controller->ClearActive();
  // The children are counted after a frame, once the cleared copies are gone.
  frames.Frame();
  EXPECT_EQ(content->childCount(), 0);
  controller->ToggleLoop();
  EXPECT_TRUE(scroller->loop);
  // With both the active and the recycled cells cleared, this refresh has to build new copies from
  // the template.
  controller->RefreshScroller(20, 0);
  EXPECT_EQ(Shown(), (std::set<int>{0, 1, 2}));
}

}  // namespace
}  // namespace hestrel
