// docs/script-api.md against the classes the client registers for scripts:
// every class is named there by its full name, and every member of it by its
// name in a section ("## ...") that names the class. A class or member added
// without a word in the doc fails here.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_classes.h"
#include "runtime/script/type_registry.h"
#include "script_host/exported_classes.h"
#include "ui/ui_classes.h"

namespace hestrel {
namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// `word` in `text` with no identifier character either side ("." may touch
// it: `Engine.Time` names `Time`, `s:Play()` names `Play`).
bool HasWord(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool left = at == 0 || !IsWordChar(text[at - 1]);
    const bool right = at + word.size() == text.size() || !IsWordChar(text[at + word.size()]);
    if (left && right) return true;
  }
  return false;
}

// The doc cut at its "## " headings.
std::vector<std::string> Sections(const std::string& doc) {
  std::vector<std::string> out(1);
  std::size_t start = 0;
  while (start < doc.size()) {
    std::size_t end = doc.find('\n', start);
    if (end == std::string::npos) end = doc.size();
    const std::string_view line(doc.data() + start, end - start);
    if (line.starts_with("## ")) out.emplace_back();
    out.back().append(line).push_back('\n');
    start = end + 1;
  }
  return out;
}

std::vector<std::string> MemberNames(const script::ClassInfo& c) {
  std::vector<std::string> names;
  for (const auto& m : c.methods) names.push_back(m->name);
  for (const auto& p : c.properties) names.push_back(p->name);
  for (const auto& [name, value] : c.enum_values) names.push_back(name);
  return names;
}

TEST(ScriptApiDoc, NamesEveryRegisteredClassAndMember) {
  // The client's list, as the start scene and the interface layer add it.
  AddAppClassRegistrations();
  AddUiClassRegistrations();
  const char* source = std::getenv("HESTREL_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::ifstream in(std::string(source) + "/docs/script-api.md", std::ios::binary);
  ASSERT_TRUE(in) << "docs/script-api.md";
  const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::string> sections = Sections(doc);

  const auto& classes = ExportedClasses().classes();
  ASSERT_GT(classes.size(), 50u) << "the registry looks empty";
  std::string missing;
  for (const script::ClassInfo* c : classes) {
    std::vector<const std::string*> mine;
    for (const std::string& s : sections)
      if (HasWord(s, c->full_name)) mine.push_back(&s);
    if (mine.empty()) {
      missing += "class " + c->full_name + "\n";
      continue;
    }
    for (const std::string& member : MemberNames(*c)) {
      bool found = false;
      for (const std::string* s : mine) found = found || HasWord(*s, member);
      if (!found) missing += c->full_name + "." + member + "\n";
    }
  }
  EXPECT_EQ(missing, "") << "registered for scripts but not in docs/script-api.md";
}

}  // namespace
}  // namespace hestrel
