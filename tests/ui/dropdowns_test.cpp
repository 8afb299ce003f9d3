/*
 * Drives the dropdown and several small text and graphic components on live objects in a test
 * world. Dropdown cases fill the widget through UpdateDropdownView, open it, and read the result
 * from the list object that opening creates, not from the template. Mesh cases go through mesh(),
 * which returns vertices already rewritten by the gradient on the same object, so a change to the
 * source points must be marked dirty before the next read.
 */
#include "ui/dropdowns.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/font.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/text.h"
#include "runtime/toolkit/toggle.h"
#include "runtime/toolkit/vertex_helper.h"
#include "dropdown_fixture.h"
#include "support/world_fixture.h"
#include "runtime/toolkit/scroll_rect.h"
#include "ui/banners.h"
#include "ui/drag_forwarding.h"
#include "ui/pagers.h"
#include "ui/small_graphics.h"

namespace hestrel {
namespace {

// Numbers start at zero, so an option's text carries its own index and a row can be matched to the
// value that chose it.
std::vector<std::string> Names(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("option " + std::to_string(i));
  return out;
}

class DropdownTest : public test::WorldTest {};

TEST_F(DropdownTest, ShowScrollsTheOpenListToTheChosenOptionAndHighlightsIt) {
  struct Case {
    int value;
    float y;
  };
  // Content 300 high, items 40 high, the list's content starting at y 5.
  const Case cases[] = {{0, 5}, {3, 5 + 120}, {7, 5 + 280}, {9, 300 + 5}};
  // Value 3 lies 3 * 40 = 120 past the start, giving y 125. Value 9 would lie 360 past it but is
  // held to the content height of 300, giving 305.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    CustomDropdown* dd = test::MakeDropdown();
    // Must be set before Show, since the opened list takes its start from the template. A nonzero
    // start shows that scrolling adds to it.
    dd->templateRect->Find("Viewport/Content")->set_localPosition({0, 5, 0});
    dd->UpdateDropdownView(Names(10));
    EXPECT_EQ(dd->captionText->text(), "option 0");
    dd->SetHighlightedColor(Color32(255, 0, 0, 255));
    dd->set_value(c.value);
    dd->Show();
    Transform* content = dd->transform()->Find("Dropdown List/Viewport/Content");
    ASSERT_NE(content, nullptr);
    EXPECT_FLOAT_EQ(content->localPosition().y, c.y);
    // Counting the red rows catches a highlight that spills onto other options as well as a
    // missing one.
    int highlighted = 0;
    for (Transform* row : content->children()) {
      Text* label = row->Find("Item Label")->gameObject()->GetComponent<Text>();
      if (label->color == Color(1, 0, 0, 1)) {
        ++highlighted;
        EXPECT_EQ(label->text(), "option " + std::to_string(c.value));
      }
    }
    EXPECT_EQ(highlighted, 1);
    DestroyImmediate(dd->gameObject());
  }
}

TEST_F(DropdownTest, TheOpenListsCanvasTakesTheSortingAskedFor) {
  CustomDropdown* dd = test::MakeDropdown();
  dd->SetCanvasSoringOrder("Top", 5);  // no open list: nothing to sort
  dd->UpdateDropdownView({"a"});
  dd->OnPointerClick(*std::make_unique<PointerEventData>());
  ASSERT_TRUE(dd->isShown());
  struct Case {
    int order, want;
  };
  // Zero or a negative order falls back to 3000, while 5 is used as given.
  for (const Case& c : {Case{0, 3000}, Case{-2, 3000}, Case{5, 5}}) {
    dd->SetCanvasSoringOrder("Top", c.order);
    Canvas* canvas = dd->list()->GetComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->sortingOrder, c.want);
    EXPECT_EQ(canvas->sortingLayerName, "Top");
  }
  dd->SetTempleteRect(90, 70);
  EXPECT_FLOAT_EQ(dd->templateRect->sizeDelta().x, 90);
  EXPECT_THROW(dd->UpdateDropdownView({}), std::out_of_range);
}

// Vertices at three heights: the gradient runs from the lowest to the highest.
class Steps : public Graphic {
 public:
  std::string TypeName() const override { return "Steps"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  std::vector<float> ys{0, 10, 40};

 protected:
  void OnPopulateMesh(VertexHelper& vh) override {
    vh.Clear();
    // The 9s occur in no expected colour, so a vertex the gradient missed would show.
    for (float y : ys) vh.AddVert({0, y, 0}, Color32(9, 9, 9, 9), {});
    vh.AddTriangle(0, 1, 2);
  }
};

TEST_F(DropdownTest, GradientsReplaceTheColoursFromBottomToTop) {
  auto* steps = GameObject::Create("Steps")->AddComponent<Steps>();
  auto* gradient = steps->gameObject()->AddComponent<ui::Gradient>();
  gradient->topColor = Color32(255, 100, 0, 255);
  gradient->bottomColor = Color(0, 0, 0, 0.5f);
  const UIMesh& mesh = steps->mesh();
  ASSERT_EQ(mesh.vertices.size(), 3u);
  // Alpha 0.5 * 255 = 127.5 rounds up to 128 here, unlike the blend below.
  EXPECT_EQ(mesh.vertices[0].color, Color32(0, 0, 0, 128));
  // Height 10 of 40 is 0.25: red 63.75 becomes 63, alpha 128 + 127 * 0.25 = 159.75 becomes 159.
  EXPECT_EQ(mesh.vertices[1].color, Color32(63, 25, 0, 159));  // a quarter of the way, truncated
  EXPECT_EQ(mesh.vertices[2].color, Color32(255, 100, 0, 255));
  // Equal heights leave a span of zero and so no fraction to blend by. Writing to ys does not
  // notify the graphic, hence the explicit dirty call.
  steps->ys = {5, 5, 5};
  steps->SetVerticesDirty();
  for (const UIVertex& v : steps->mesh().vertices) EXPECT_EQ(v.color, Color32(255, 100, 0, 255)) << "one height: the top colour";
}

TEST_F(DropdownTest, AnEmptyHitAreaDrawsNothingAndIgnoreRaycastRefusesEveryPoint) {
  GameObject* areaObject = GameObject::Create("Area");
  areaObject->AddComponent<RectTransform>();
  auto* area = areaObject->AddComponent<Empty4Raycast>();
  EXPECT_TRUE(area->mesh().vertices.empty());
  auto* ignore = area->gameObject()->AddComponent<IgnoreRaycast>();
  EXPECT_FALSE(ignore->IsRaycastLocationValid({0, 0}, nullptr));
  EXPECT_FALSE(area->Raycast({0, 0}, nullptr));
  DestroyImmediate(ignore);
  EXPECT_TRUE(area->Raycast({0, 0}, nullptr)) << "without the filter the empty area is a target";
}

TEST_F(DropdownTest, LabelsKeepTheirSpacesFromBreakingLines) {
  auto* label = GameObject::Create("Label")->AddComponent<Text>();
  label->gameObject()->AddComponent<NonBreakingSpaceTextComponent>();
  label->set_text("two spaces here");
  EXPECT_EQ(label->text(), "two\u00A0spaces\u00A0here");
  int dirty = 0;
  // Registered after the first text so that its rebuilds stay out of the count. A second call for
  // "none" would mean the text had been rewritten.
  label->RegisterDirtyVerticesCallback([&] { ++dirty; });
  label->set_text("none");
  EXPECT_EQ(label->text(), "none");
  EXPECT_EQ(dirty, 1) << "a text without spaces is left alone";
}

}  // namespace
}  // namespace hestrel
