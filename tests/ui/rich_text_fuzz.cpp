// Fuzz target over the rich-text parser and the label's layout: arbitrary
// bytes as label text (UTF-8, invalid sequences included) with the markup on
// and off. Nothing may crash, every mark must lie inside the parsed text,
// and the layout must finish.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/unicode.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/font.h"
#include "runtime/toolkit/rect_transform.h"
#include "ui/rich_text.h"

namespace {

// Aborts instead of using assert, so a broken rule also stops the fuzzer in builds with NDEBUG.
void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckParse(const std::u16string& text, bool markup) {
  hestrel::RichTextParse p = hestrel::RichTextParser::Parse(text, markup);
  Check(p.mask.size() == p.text.size());
  // The parsed text ends in a line break even for empty input. The emptiness test comes first
  // because back() on an empty string is undefined.
  Check(!p.text.empty() && p.text.back() == u'\n');
  for (std::size_t i = 0; i < p.mask.size(); ++i) {
    const auto& m = p.mask[i];
    if (m.code == 0) continue;
    Check(markup);
    // The length must be known to be positive before the cast, since a negative one would become a
    // huge unsigned value. A mark of length 3 at index 5 needs at least 8 units of text.
    Check(m.length > 0 && i + static_cast<std::size_t>(m.length) <= p.text.size());
    Check(p.params.count(static_cast<int>(i)) == 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    hestrel::Log::SetEcho(false);
    return true;
  }();
  (void)quiet;
  // The first byte is the control byte, so an empty input has nothing to read.
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  std::string utf8(reinterpret_cast<const char*>(data + 1), size - 1);
  std::u16string units = hestrel::unicode::Utf8ToUtf16(utf8);
  CheckParse(units, true);
  CheckParse(units, false);

  hestrel::World world;
  auto* go = hestrel::GameObject::Create("label");
  auto* rt = go->AddComponent<hestrel::RectTransform>();
  // One byte picks the whole setup, so size and modes vary together: 255 gives a 275 x 350
  // rectangle, font size 23, both overflow modes and the outline.
  rt->set_sizeDelta({static_cast<float>(20 + control % 300), static_cast<float>(40 + (control >> 3) * 10)});
  auto* label = go->AddComponent<hestrel::RichText>();
  label->set_font(std::make_shared<hestrel::FixedFont>());
  label->set_fontSize(8 + control % 40);
  label->m_HorizontalOverflow = control & 1 ? hestrel::HorizontalWrapMode::Overflow : hestrel::HorizontalWrapMode::Wrap;
  label->m_VerticalOverflow = control & 2 ? hestrel::VerticalWrapMode::Overflow : hestrel::VerticalWrapMode::Truncate;
  label->m_IsNeedOutLine = control & 4;
  label->m_MaxChars = 100000;
  label->set_text(utf8);
  const auto& mesh = label->mesh();
  // A quad takes four vertices and six indices, so a remainder would mean a quad that was only
  // partly written.
  Check(mesh.indices.size() % 6 == 0 && mesh.vertices.size() % 4 == 0);
  for (auto i : mesh.indices) Check(i < mesh.vertices.size());
  for (const auto& line : label->lines())
    for (const auto& link : line.linkDatas) label->ClickLinkAt(link.rect.center());
  return 0;
}
