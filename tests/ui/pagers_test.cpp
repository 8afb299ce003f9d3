/*
 * Checks two pagers on a horizontal scroll view that settle on a whole page when a drag ends. The
 * view is placed at a normalized position, OnEndDrag is called directly, and the chosen page is
 * read. PageView aims by the drag's travel and glides to its target over the following frames.
 * ScrollPage counts its active children as frames run and compares a release with the previous
 * position, which it keeps in a static field like its threshold; the page marks follow that count.
 */
#include "ui/pagers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list_fixture.h"
#include "runtime/core/game_object.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/scroll_rect.h"
#include "runtime/toolkit/toggle.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

// A view 100 wide over a content 400 wide holding `pages` children.
class PagerTest : public test::WorldTest {
 protected:
  void SetUp() override {
    frames.set_step(0.05);
    // Both fields are static and would carry over from the test before.
    ScrollPage::prePos = 0;
    ScrollPage::thresholdValue = 0;
  }
  // The content can travel 400 - 100 = 300, so page i sits at the normalized position i * 100 /
  // 300. A second call builds another view, and sr then points to that one.
  ScrollRect* View(int pages, float contentWidth = 400) {
    sr = test::MakeScrollView("Pager", {100, 50});
    sr->vertical = false;
    sr->content->set_sizeDelta({contentWidth, 50});
    for (int i = 0; i < pages; ++i) AddPage(i);
    return sr;
  }
  GameObject* AddPage(int i) {
    GameObject* page = GameObject::Create("page" + std::to_string(i));
    page->transform()->SetParent(sr->content.get(), false);
    return page;
  }
  float Pos() const { return sr->horizontalNormalizedPosition(); }
  // OnBeginDrag is not called here; a pager that measures the drag's travel needs it from the test
  // beforehand.
  void Release(IEndDragHandler& pager, float at) {
    sr->set_horizontalNormalizedPosition(at);
    PointerEventData data;
    pager.OnEndDrag(data);
  }
  ScrollRect* sr = nullptr;
};

TEST_F(PagerTest, PageViewSnapsToTheNearestPageMovedOnByTheDragsTravel) {
  View(4);
  auto* pager = sr->gameObject()->AddComponent<PageView>();
  ASSERT_EQ(pager->posList.size(), 4u);
  EXPECT_FLOAT_EQ(pager->posList[1], 100.0f / 300);
  EXPECT_FLOAT_EQ(pager->posList[2], 200.0f / 300);
  EXPECT_FLOAT_EQ(pager->posList[3], 1);
  std::vector<int> changed, told;
  pager->OnPageChanged = [&](int i) { changed.push_back(i); };
  pager->AddItemEventListener([&](int i) { told.push_back(i); });
  struct Case {
    float from, to, sensitivity;
    int page;
  };
  // The release point is moved on by travel times sensitivity before the nearest page is taken.
  // From 0 to 0.1 with 1 gives 0.2, past the midpoint 0.167, so page 1; from 0.67 to 0.6 with 2
  // gives 0.46, below the midpoint 0.5, so page 1 again.
  const Case cases[] = {
      {0, 0.1f, 0, 0},      {0, 0.2f, 0, 1},      {0, 0.1f, 1, 1},  // the travel counts with sensitivity 1
      {0.67f, 0.6f, 0, 2},  {0.67f, 0.45f, 1, 1}, {0.67f, 0.6f, 2, 1},
      {0, 0.9f, 1, 3},      {1, 0.2f, 1, 0},  // clamped to the ends
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " x" << c.sensitivity);
    pager->sensitivity = c.sensitivity;
    sr->set_horizontalNormalizedPosition(c.from);
    PointerEventData data;
    pager->OnBeginDrag(data);
    EXPECT_TRUE(pager->isDrag);
    Release(*pager, c.to);
    EXPECT_EQ(pager->currentPageIndex, c.page);
    EXPECT_FLOAT_EQ(pager->targethorizontal, pager->posList[c.page]);
    EXPECT_FALSE(pager->stopMove);
    frames.Frames(6);  // 4 per second: a quarter second glides there
    EXPECT_NEAR(Pos(), pager->posList[c.page], 1e-4);
    EXPECT_TRUE(pager->stopMove);
  }
  // Landing on the page already current is not reported, so eight drags give six entries. The
  // leading 0 shows that page 0 does not count as current before the first drag.
  EXPECT_EQ(changed, (std::vector<int>{0, 1, 2, 1, 3, 0}));
  EXPECT_EQ(told, changed);

  pager->pageTo(2);
  EXPECT_NEAR(Pos(), pager->posList[2], 1e-4) << "at once";
  pager->pageTo(4);
  pager->pageTo(-1);
  EXPECT_EQ(pager->currentPageIndex, 2);
}

TEST_F(PagerTest, PageViewWithoutRoomOrPagesHasDefinedPages) {
  View(0);
  EXPECT_EQ(sr->gameObject()->AddComponent<PageView>()->posList, (std::vector<float>{0, 1}));
  View(3, 100);  // as wide as the view: no division by zero
  // With no travel the positions come from the count alone, spread evenly as i / 2 for three
  // pages.
  auto* flat = sr->gameObject()->AddComponent<PageView>();
  EXPECT_EQ(flat->posList, (std::vector<float>{0, 0.5f, 1}));
  Release(*flat, 0);
  EXPECT_EQ(flat->currentPageIndex, 0);
}

TEST_F(PagerTest, ScrollPageSnapsByItsThresholdInTheDirectionOfTravel) {
  View(4);
  auto* pager = sr->gameObject()->AddComponent<ScrollPage>();
  frames.Frames(4);  // past the delay: the pages are counted
  ASSERT_EQ(pager->pages.size(), 4u);
  EXPECT_FLOAT_EQ(ScrollPage::thresholdValue, 0.11f);
  struct Case {
    float previous, release;
    int page;
  };
  // The threshold of 0.11 is added in the direction of travel, then the nearest page is taken:
  // 0.06 becomes 0.17, past the midpoint 0.167, while 0.05 becomes 0.16 and falls back to page 0.
  // Leftwards, 0.2 becomes 0.09 and goes to page 0.
  const Case cases[] = {
      {0, 0.06f, 1},     {0, 0.05f, 0},     // rightwards from page 0
      {0.4f, 0.6f, 2},   {0.4f, 0.45f, 2},  // rightwards: the threshold carries on to the right
      {0.7f, 0.6f, 1},   {0.7f, 0.78f, 3},  // leftwards, then rightwards again
      {1, 0.95f, 3},     {0.5f, 0.2f, 0},   // leftwards: 0.2 alone is nearer page 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.previous << " -> " << c.release);
    ScrollPage::prePos = c.previous;
    Release(*pager, c.release);
    EXPECT_EQ(pager->currentPageIndex, c.page);
    EXPECT_FLOAT_EQ(ScrollPage::prePos, c.release);
  }
}

TEST_F(PagerTest, AnotherPageReSnapsOnceAndTheMarksFollow) {
  View(4);
  GameObject* group = GameObject::Create("Marks");
  auto* toggles = group->AddComponent<ToggleGroup>();
  GameObject* mark = GameObject::Create("Mark");
  auto* prefab = mark->AddComponent<Toggle>();
  mark->SetActive(false);
  GameObject* pagerObject = sr->gameObject();
  // The pager sleeps until the marks are awake, so they are in place before it first counts its
  // pages.
  pagerObject->SetActive(false);
  auto* pager = pagerObject->AddComponent<ScrollPage>();
  GameObject* marksObject = GameObject::Create("PageMarks");
  marksObject->SetActive(false);  // wakes with its fields set
  auto* marks = marksObject->AddComponent<ScrollPageMark>();
  marks->scrollPage = pager;
  marks->toggleGroup = toggles;
  marks->togglePrefab = prefab;
  marks->gameObject()->SetActive(true);
  pagerObject->SetActive(true);
  frames.Frames(4);
  ASSERT_EQ(marks->toggleList.size(), 4u);
  EXPECT_TRUE(marks->toggleList[0]->isOn());
  EXPECT_EQ(marks->toggleList[0]->transform()->parent(), group->transform());

  GameObject* fifth = AddPage(4);
  fifth->SetActive(false);
  frames.Frame();
  EXPECT_EQ(pager->pages.size(), 4u) << "an inactive child is no page";
  fifth->SetActive(true);
  frames.Frame();
  EXPECT_EQ(pager->pages.size(), 5u);
  EXPECT_FLOAT_EQ(ScrollPage::thresholdValue, 0.1f);
  EXPECT_EQ(marks->toggleList.size(), 5u);
  // Three of the five pages go inactive, leaving two. The prefab is not a child of the group, so
  // childCount covers the copies alone.
  for (int i = 0; i < 3; ++i) fifth->transform()->parent()->GetChild(i)->gameObject()->SetActive(false);
  frames.Frame();
  EXPECT_EQ(marks->toggleList.size(), 2u);
  EXPECT_EQ(group->transform()->childCount(), 2) << "surplus marks are destroyed at once";
  EXPECT_FLOAT_EQ(ScrollPage::thresholdValue, 0.5f);
}

TEST_F(PagerTest, AScrollPageWithNoPagesStaysPut) {
  View(0);
  auto* pager = sr->gameObject()->AddComponent<ScrollPage>();
  frames.Frames(4);
  EXPECT_TRUE(pager->pages.empty());
  Release(*pager, 0.3f);
  // With nothing to snap to, the index is -1, and the threshold is still the 0 given in SetUp.
  EXPECT_EQ(pager->currentPageIndex, -1);
  EXPECT_FLOAT_EQ(ScrollPage::thresholdValue, 0);
}

}  // namespace
}  // namespace hestrel
