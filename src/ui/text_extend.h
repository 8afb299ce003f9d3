#pragma once

// A mesh effect beside a text label: letter spacing that keeps the label's
// alignment (left-aligned lines grow to the right, right-aligned ones to
// the left, centred ones both ways), and an arc that raises the text most
// at its centre. Scene only; main thread.
//
// The spacing goes by character columns of the label's visible text (markup
// taken out), split at line feeds; blanks keep their column but draw no quad,
// so each drawn glyph's six stream vertices are found by counting only the
// drawn characters, and nothing past the stream is touched.

#include <memory>
#include <string>
#include <vector>

#include "runtime/toolkit/mesh_effect.h"

namespace hestrel {

class TextExtend : public BaseMeshEffect {
 public:
  enum class Align { Left = 0, Center = 1, Right = 2 };

  // A line of the text: its first stream vertex, its last (start + length x
  // 6 - 1) and its number of characters.
  struct Line {
    Line(int start, int length, int count)
        : _startVertexIndex(start), _endVertexIndex(start + length * 6 - 1), _charCount(count) {}
    int _startVertexIndex;
    int _endVertexIndex;
    int _charCount;
  };

  std::string TypeName() const override { return "TextExtend"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  bool _useColSpacing = false;
  float _colSpacing = 0;
  // Taken from the label on every rebuild.
  Align _alignment = Align::Left;
  bool _useWarp = false;
  float _warp = 0;
  float _warpLength = 100;
  // The centre x of the last warp.
  float _middleX = 0;
  std::vector<UIVertex> vertexList;

  void ModifyMesh(VertexHelper& vh) override;

  // The spacing steps of column `column` of a line of `count` characters:
  // Left 0, 1, 2 ...; Right ... -2, -1, 0; Center symmetric about the middle.
  static float Shift(Align align, int column, int count);

 private:
  void ApplySpacing();
  void ApplyWarp();
};

}  // namespace hestrel
