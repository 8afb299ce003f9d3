/*
 * Exercises the cell pools, the registry that builds them from bundle templates, and the list that
 * draws its cells from that registry. A list asks for a cell when an item scrolls into view,
 * records it by index in a static map, and sends it back when the item leaves, so one object shows
 * many items in turn. The fixtures count pool children and record the list's callbacks to see
 * where the objects are. The map and the bundles outlive a test, so TearDown clears them.
 */
#include "ui/recycling_list.h"

#include <gtest/gtest.h>

#include <any>
#include <set>
#include <string>
#include <vector>

#include "app/resource_manager.h"
#include "app/template_components.h"
#include "list_fixture.h"
#include "runtime/assets/asset_bundle.h"
#include "runtime/core/game_object.h"
#include "runtime/toolkit/rect_transform.h"
#include "support/bundle_maker.h"
#include "support/world_fixture.h"
#include "ui/cell_pool.h"
#include "ui/ui_event.h"

namespace hestrel {
namespace {

// The bundle "prefab" with the row template "Row" (300 by 100) and a text.
class PoolTest : public test::WorldTest {
 protected:
  void SetUp() override {
    RegisterTemplateComponents();
    ResourceManager::AddBundle(
        "prefab",
        AssetBundle::LoadFromMemory(test::MakeBundle(
            {{"Row.prefab", R"({"name":"Row","components":[{"type":"RectTransform","sizeDelta":[300,100]}]})"},
             {"Note.txt", "not a template"}})),
        false);
  }
  void TearDown() override {
    RecyclingList::rectDic().clear();
    ResourceManager::ResetForTest();
  }
  static int Copies(const CellPool& pool) { return pool.rootObj()->transform()->childCount(); }
};

TEST_F(PoolTest, APoolOfNoInitialCountHoldsTwoCopiesAndGrowsAtTheSecondRequest) {
  GameObject* root = GameObject::Create("Root");
  GameObject* cell = test::MakeCellTemplate("Tile", {10, 10});
  // A count of 0 still yields two copies, because one stays behind as the source for further
  // copies.
  CellPool pool("Tile", cell, root, 0, PoolInflationType::INCREMENT);
  EXPECT_EQ(pool.availableCount(), 2);
  EXPECT_EQ(pool.rootObj()->name(), "TilePool");
  EXPECT_EQ(pool.rootObj()->transform()->parent(), root->transform());
  for (Transform* t : pool.rootObj()->transform()->children()) {
    EXPECT_EQ(t->gameObject()->name(), "Tile");
    ASSERT_NE(t->gameObject()->GetComponent<PoolObject>(), nullptr);
    EXPECT_TRUE(t->gameObject()->GetComponent<PoolObject>()->isPooled);
  }

  GameObject* first = pool.NextAvailableObject(true);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->activeSelf());
  EXPECT_FALSE(first->GetComponent<PoolObject>()->isPooled);
  EXPECT_EQ(pool.availableCount(), 1);
  EXPECT_EQ(Copies(pool), 2) << "a popped object stays where it is until someone moves it";

  GameObject* second = pool.NextAvailableObject(false);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(pool.availableCount(), 1) << "grown by one, then one popped: the source copy stays";
  EXPECT_EQ(pool.objectsInUse(), 2);
}

TEST_F(PoolTest, DoublingGrowsByWhatIsAvailablePlusWhatIsInUse) {
  CellPool pool("Tile", test::MakeCellTemplate("Tile", {10, 10}), nullptr, 1, PoolInflationType::DOUBLE);
  ASSERT_EQ(pool.availableCount(), 2);
  std::vector<int> available;
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(pool.NextAvailableObject(true), nullptr);
    available.push_back(pool.availableCount());
  }
  // 2 -> pop 1; 1 + 1 in use = grow 2 -> 3, pop 2; pop 1; 1 + 3 -> 5, pop 4; pop 3.
  EXPECT_EQ(available, (std::vector<int>{1, 2, 1, 4, 3}));
}

TEST_F(PoolTest, ReturnsGoToTheirOwnPoolOnlyAndCountOnce) {
  // An initial count of 2 makes three copies, the source included, which is why 3 is the full
  // count below.
  CellPool tiles("Tile", test::MakeCellTemplate("Tile", {10, 10}), nullptr, 2, PoolInflationType::INCREMENT);
  CellPool rows("Row", test::MakeCellTemplate("Row", {10, 10}), nullptr, 2, PoolInflationType::INCREMENT);
  GameObject* tile = tiles.NextAvailableObject(true);
  // A return to the wrong pool is logged and leaves the counts of both pools as they were, so the
  // object's own pool can still take it back.
  rows.ReturnObjectToPool(tile->GetComponent<PoolObject>());
  EXPECT_EQ(log.Count(LogLevel::Error, "Trying to add object to incorrect pool Tile Row"), 1);
  EXPECT_EQ(rows.objectsInUse(), 0);
  EXPECT_EQ(rows.availableCount(), 3);
  EXPECT_EQ(tiles.objectsInUse(), 1);

  tiles.ReturnObjectToPool(tile->GetComponent<PoolObject>());
  // Counting this again would take objectsInUse to -1 and put one object in the pool twice, to be
  // handed out to two users.
  tiles.ReturnObjectToPool(tile->GetComponent<PoolObject>());
  EXPECT_EQ(tiles.objectsInUse(), 0) << "a second return of the same object is not counted";
  EXPECT_EQ(tiles.availableCount(), 3);
  EXPECT_EQ(tile->transform()->parent(), tiles.rootObj()->transform());
}

TEST_F(PoolTest, NoTemplateMakesAnEmptyPool) {
  CellPool pool("None", static_cast<const GameObject*>(nullptr), nullptr, 3, PoolInflationType::DOUBLE);
  EXPECT_EQ(pool.NextAvailableObject(true), nullptr);
  EXPECT_EQ(pool.rootObj(), nullptr);
}

TEST_F(PoolTest, ResourceItemMakesPoolsFromBundleTemplates) {
  ResourceItem* items = ResourceItem::Instance();
  EXPECT_EQ(items->gameObject()->name(), "ResourceItem");
  EXPECT_EQ(items->gameObject()->scene(), kDontDestroyOnLoadScene);
  EXPECT_EQ(ResourceItem::Instance(), items);

  // One name is absent from the bundle and the other is a text asset. Both are refused with the
  // same message, and no empty pool is registered under either name.
  items->InitPool("prefab", "Nope", 2, PoolInflationType::DOUBLE);
  items->InitPool("prefab", "Note", 2, PoolInflationType::DOUBLE);
  EXPECT_EQ(log.Count(LogLevel::Error, "[ResourceManager] Invalide prefab name for pooling :Nope"), 1);
  EXPECT_EQ(log.Count(LogLevel::Error, "[ResourceManager] Invalide prefab name for pooling :Note"), 1);
  EXPECT_EQ(items->GetObjectFromPool("prefab", "Nope", true, 0), nullptr);
  EXPECT_TRUE(items->poolDict().empty());

  // The requested 3 makes four copies with the source; this one is taken at once, leaving 3, and
  // its return below brings back 4.
  GameObject* row = items->GetObjectFromPool("prefab", "Row", true, 3);  // made on demand, growing by one
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->name(), "Row");
  ASSERT_NE(items->pool("Row"), nullptr);
  EXPECT_EQ(items->pool("Row")->inflationType(), PoolInflationType::INCREMENT);
  EXPECT_EQ(items->pool("Row")->availableCount(), 3);
  EXPECT_EQ(items->pool("Row")->rootObj()->transform()->parent(), items->transform());

  GameObject* holder = GameObject::Create("Holder");
  // The row leaves the pool's root first, as a list's cells do, so the return starts from a
  // foreign parent.
  row->transform()->SetParent(holder->transform(), false);
  items->ReturnTransformToPool(row->transform());
  EXPECT_FALSE(row->activeSelf());
  EXPECT_EQ(items->pool("Row")->availableCount(), 4);

  // A handle can be asked whether its object still exists, which the raw pointer cannot answer
  // once the object is destroyed.
  Handle<GameObject> pooled(row);
  items->DelectPoolItem();
  frames.Frame();
  EXPECT_FALSE(pooled.alive()) << "the pools went with their object";
  ResourceItem* fresh = ResourceItem::Instance();
  EXPECT_NE(fresh, nullptr);
  EXPECT_TRUE(fresh->poolDict().empty());
}

// A receiver for the list's messages to its cells.
class CellMessages : public Behaviour {
 public:
  std::string TypeName() const override { return "CellMessages"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  // The argument is read only for ScrollCellIndex and must hold an int, since any_cast throws on
  // another type. Unknown names are accepted without effect.
  bool ReceiveMessage(std::string_view name, const std::any& arg) override {
    if (name == "ScrollCellReturn") ++returned;
    if (name == "ScrollCellIndex") indices.push_back(std::any_cast<int>(arg));
    return true;
  }
  int returned = 0;
  std::vector<int> indices;
};

// The index is the one at the time of the call. Cells are reused, so the same pointer can turn up
// under several indices.
struct ListCall {
  Transform* cell;
  int index;
};

// A vertical list 250 high over rows 100 high: three or four cells in view.
class RecyclingListTest : public PoolTest {
 protected:
  // The view is 250 long in the scroll direction and 300 across. Nothing is filled here: the test
  // triggers that later and can still change the list first. Lists made by one test report into
  // the same two vectors.
  RecyclingList* Make(int count, LoopScrollRect::Direction dir = LoopScrollRect::Direction::Vertical,
                      const char* prefab = "Row") {
    RecyclingList* l = test::MakeScrollView<RecyclingList>("List", dir == LoopScrollRect::Direction::Vertical
                                                                       ? Vector2(300, 250)
                                                                       : Vector2(250, 300));
    l->direction = dir;
    l->totalCount = count;
    l->prefabSource.prefabName = prefab;
    l->AddChangeItemListener([this](RectTransform* cell, int i) {
      made.push_back({cell, i});
      cell->gameObject()->set_name(std::to_string(i));
      // A recycled cell comes back with its receiver and the counts in it, so the component is
      // added once per object.
      if (!cell->gameObject()->GetComponent<CellMessages>()) cell->gameObject()->AddComponent<CellMessages>();
    });
    l->ToPoolItemListenner([this](Transform* cell, int i) { pooled.push_back({cell, i}); });
    return l;
  }
  void ScrollTo(RecyclingList* l, float offset) {
    RectTransform* c = l->content.get();
    // Vertical content moves up as the list advances, so y grows; horizontal content moves left,
    // so x falls. The list has caught up once the frame below has run.
    c->set_anchoredPosition(l->direction == LoopScrollRect::Direction::Vertical ? Vector2(0, offset)
                                                                                : Vector2(-offset, 0));
    frames.Frame();
  }
  static std::vector<int> Indices(const std::vector<ListCall>& calls) {
    std::vector<int> out;
    for (const ListCall& c : calls) out.push_back(c.index);
    return out;
  }
  static std::vector<int> Keys() {
    std::vector<int> out;
    for (auto& [k, v] : RecyclingList::rectDic()) out.push_back(k);
    return out;
  }
  // Every row object in the scene: live in a list, or in the pool.
  static int RowObjects(const ResourceItem& items, const RecyclingList& l) {
    // The pool is null until a row is first requested, and counts as 0 until then. Cells move
    // between pool and list, so the sum changes when copies are made or lost, not when they are
    // reused.
    CellPool* pool = items.pool("Row");
    return (pool ? pool->rootObj()->transform()->childCount() : 0) + l.content->childCount();
  }

  std::vector<ListCall> made, pooled;
};

TEST_F(RecyclingListTest, CellsComeFromTheBundlePoolAndGoBackWhenTheyScrollOut) {
  RecyclingList* list = Make(100);
  list->RefillCells(0);
  EXPECT_EQ(Indices(made), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Keys(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(UIEvent::TableKey(1), made[1].cell) << "scripts read the same map";
  EXPECT_EQ(made[0].cell->parent(), list->content.get());
  EXPECT_TRUE(made[0].cell->gameObject()->activeSelf());
  ASSERT_NE(ResourceItem::Instance()->pool("Row"), nullptr);
  EXPECT_EQ(ResourceItem::Instance()->pool("Row")->inflationType(), PoolInflationType::DOUBLE);

  made.clear();
  // The cell is taken before scrolling, because its entry goes away with it. Indexing the map
  // would insert a key that is not there, but 0 is present at this point.
  Transform* zero = RecyclingList::rectDic()[0].get();
  // Offsets 150 to 400 touch rows 1 to 3. Row 0 has to go back before row 3 is requested,
  // otherwise row 3 would get another copy.
  ScrollTo(list, 150);  // 1..3 in view
  EXPECT_EQ(Indices(made), (std::vector<int>{3}));
  ASSERT_EQ(pooled.size(), 1u);
  EXPECT_EQ(pooled[0].cell, zero);
  EXPECT_EQ(pooled[0].index, 0);
  EXPECT_EQ(zero->gameObject()->GetComponent<CellMessages>()->returned, 1);
  EXPECT_EQ(made[0].cell, zero) << "the cell that went back is the next one out";
  EXPECT_EQ(zero->gameObject()->name(), "3");
  EXPECT_EQ(zero->parent(), list->content.get());
  EXPECT_EQ(Keys(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(RecyclingList::rectDic()[3].get(), zero);
  EXPECT_FLOAT_EQ(made[0].cell->localPosition().y, -300);
}

TEST_F(RecyclingListTest, ScrollingThroughTenThousandItemsLosesAndLeaksNothing) {
  RecyclingList* list = Make(10000);
  list->RefillCells(0);
  ResourceItem* items = ResourceItem::Instance();
  std::vector<int> shown(10000, 0);
  for (const ListCall& c : made) ++shown[c.index];
  made.clear();
  int most = 0;
  // A step of 73 is shorter than a row, so no row is jumped over, and scrolling one way brings
  // each into view once. The last stop is 999699, whose view reaches 999949 and so row 9999.
  for (float at = 37; at <= 10000 * 100 - 250; at += 73) {
    ScrollTo(list, at);
    for (const ListCall& c : made) ++shown[c.index];
    made.clear();
    most = std::max(most, RowObjects(*items, *list));
    // A view of 250 can touch four rows, for example rows 0 to 3 at offset 60, but not five.
    ASSERT_LE(list->content->childCount(), 4);
    ASSERT_EQ(static_cast<int>(RecyclingList::rectDic().size()), list->content->childCount());
  }
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(shown[i], 1) << "item " << i;
  EXPECT_LE(most, 8) << "the pool stops growing once it covers a screen";
  const int before = RowObjects(*items, *list);
  list->ClearCells();
  EXPECT_EQ(list->content->childCount(), 0);
  EXPECT_EQ(RowObjects(*items, *list), before) << "every cell is back in the pool";
  EXPECT_EQ(items->pool("Row")->objectsInUse(), 0);
  EXPECT_EQ(RecyclingList::rectDic().size(), 4u) << "clearing leaves the map's entries";
}

TEST_F(RecyclingListTest, RefreshKeepsTheCellsAndTellsThemTheirIndex) {
  RecyclingList* list = Make(10);
  list->RefillCells(5);
  EXPECT_EQ(Indices(made), (std::vector<int>{5, 6, 7}));
  // With six items, rows 6 and 7 are past the end and go back. Row 5 alone fills 100 of 250, so
  // rows 3 and 4 are added in front.
  list->totalCount = 6;
  list->RefreshCells();
  ASSERT_EQ(pooled.size(), 2u) << "the cells past the new end go back";
  EXPECT_EQ(Keys(), (std::vector<int>{3, 4, 5, 6, 7})) << "they keep their entries";
  EXPECT_EQ(made[0].cell->gameObject()->GetComponent<CellMessages>()->indices, std::vector<int>{5});
  EXPECT_EQ(list->itemTypeStart(), 3) << "the view's end meets the list's";
  // The end is exclusive: items 3, 4 and 5 are live.
  EXPECT_EQ(list->itemTypeEnd(), 6);
}

TEST_F(RecyclingListTest, HorizontalListsRunLeftToRight) {
  RecyclingList* list = Make(20, LoopScrollRect::Direction::Horizontal);
  list->RefillCells(0);
  ASSERT_EQ(made.size(), 1u) << "rows 300 wide: one fits 250";
  // The view then spans 450 to 700: item 0 ends at 300, item 1 runs to 600, and item 2 starts
  // there.
  ScrollTo(list, 450);
  EXPECT_EQ(Indices(made), (std::vector<int>{0, 1, 2}));
  EXPECT_FLOAT_EQ(made.back().cell->localPosition().x, 600);
}

TEST_F(RecyclingListTest, AMissingTemplateIsLoggedAndTheListStaysUsable) {
  RecyclingList* list = Make(50, LoopScrollRect::Direction::Vertical, "Gone");
  list->RefillCells(0);
  EXPECT_EQ(log.Count(LogLevel::Error, "[ResourceManager] Invalide prefab name for pooling :Gone"), 1);
  EXPECT_TRUE(made.empty());
  // Scrolling, refreshing and clearing with no cells must not ask for the template again in a way
  // that logs a second time.
  ScrollTo(list, 400);
  list->RefreshCells();
  list->ClearCells();
  EXPECT_EQ(list->content->childCount(), 0);
  EXPECT_EQ(log.Count(LogLevel::Error, "Invalide prefab name"), 1) << "logged once, not per request";

  // The new name goes in before the pool is made again, and the count is written once more before
  // the refill.
  list->prefabSource.prefabName = "Row";
  list->DelectPool();  // a fresh start makes the pool again
  list->totalCount = 50;
  list->RefillCells(0);
  EXPECT_EQ(Indices(made), (std::vector<int>{0, 1, 2}));
}

TEST_F(RecyclingListTest, ListsShareOneMapAndEachRemovesOnlyItsOwnEntries) {
  RecyclingList* a = Make(10);
  a->RefillCells(0);
  RecyclingList* b = Make(10);
  b->RefillCells(0);  // b's cells now hold 0..2
  // Offset 300 shows a's rows 3 to 5. Its cells 0 to 2 go back, but those keys now point to b's
  // cells, so the entries stay.
  ScrollTo(a, 300);   // a's 0..2 scroll out
  EXPECT_EQ(Keys(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(RecyclingList::rectDic()[0]->parent(), b->content.get());
  // This removal goes by index and does not look at whose cell is recorded: the entry was b's.
  a->DeleteDicItem(0);
  EXPECT_EQ(RecyclingList::rectDic().count(0), 0u);
}

TEST_F(RecyclingListTest, InitOnStartFillsTheListFromTheTop) {
  RecyclingList* list = Make(10);
  list->gameObject()->AddComponent<InitOnStart>();
  // The fill waits for the first frame, so the count and listeners set in Make are in place by
  // then.
  frames.Frame();
  EXPECT_EQ(Indices(made), (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace hestrel
