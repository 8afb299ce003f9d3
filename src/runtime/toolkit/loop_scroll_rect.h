#pragma once

#include <deque>
#include <memory>
#include <string>

#include "runtime/core/object.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/scroll_rect.h"

namespace hestrel {

// A scroll view over a long list of items that keeps cells only for the
// items in view. Cells are equal in size along the scroll axis (the first
// cell's extent is taken for all) and sit one after another from the
// content's start (its top, or its left), `spacing` apart. After the content
// moves (in LateUpdate, or at once through UpdateItems) the cells that left
// the view go back and the items that came into view get cells.
//
// A subclass supplies the cells: CreateCell for an item index, ReturnCell
// when the list is done with one. The data source is asked only when the
// list re-indexes the cells it keeps (RefreshCells): by default it sends the
// message "ScrollCellIndex" with the item index to the cell's object.
class LoopScrollRect : public ScrollRect {
 public:
  enum class Direction { Vertical, Horizontal };

  // Where the cells come from: the template asset's name and the first
  // pool's size. `inited` is set once the pool is made.
  struct PrefabSource {
    std::string prefabName;
    int poolSize = 1;
    bool inited = false;
  };
  struct DataSource {
    virtual ~DataSource() = default;
    virtual void ProvideData(Transform* cell, int index);
  };

  LoopScrollRect() = default;
  LoopScrollRect(const LoopScrollRect& other);
  void RemapReferences(const CloneMap& map) override;

  Direction direction = Direction::Vertical;
  int totalCount = 0;
  float spacing = 0;
  PrefabSource prefabSource;
  // Null: the default source.
  std::shared_ptr<DataSource> dataSource;

  // The item range that has cells, end exclusive.
  int itemTypeStart() const { return item_start_; }
  int itemTypeEnd() const { return item_end_; }
  // The live cells in item order (a cell destroyed from outside stays
  // listed as a dead handle until it would go back).
  const std::deque<Handle<RectTransform>>& cells() const { return cells_; }

  // Returns every cell and puts the content back at its start.
  void ClearCells();
  // Returns every cell and fills the view again from item `offset`, which
  // comes to the view's start.
  void RefillCells(int offset = 0);
  // Keeps the cells, re-indexes them through the data source, returns the
  // cells past the (new) end and fills the view.
  void RefreshCells();
  // Brings the cells in step with the content's position now.
  void UpdateItems();

 protected:
  void LateUpdate() override { UpdateItems(); }

  // A cell for item `index` under the content, or null when there is none
  // to be had (the list stops filling).
  virtual RectTransform* CreateCell(int index) = 0;
  // A cell the list no longer keeps, for a reason other than scrolling.
  virtual void ReturnCell(RectTransform* cell) = 0;
  // A cell that scrolled out of view, with the item index it showed.
  virtual void CellScrolledOut(RectTransform* cell, int /*index*/) { ReturnCell(cell); }

 private:
  bool Vertical() const { return direction == Direction::Vertical; }
  // The content's distance from its start along the scroll axis.
  float Offset() const;
  void SetOffset(float offset);
  float ViewExtent() const;
  float Step() const;
  void SizeContent();
  void Place(RectTransform* cell, int index) const;
  bool AddAt(bool start);
  void RemoveAt(bool start);
  void ReturnAll();

  std::deque<Handle<RectTransform>> cells_;
  int item_start_ = 0;
  int item_end_ = 0;
  float cell_extent_ = 0;  // known once a cell was made
};

}  // namespace hestrel
