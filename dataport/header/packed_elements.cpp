/*
 * Each Element is split across three PackedInts lists (positions, sizes and record numbers) that
 * stay the same length, because push_back, reserve and clear always touch all three; element k is
 * rebuilt from slot k of each. setPlace rewrites only the position and size, so record numbers and
 * indexBound_ are left as they were.
 */
#include "dataport/header/packed_elements.h"

#include <algorithm>

namespace dataport {

PackedElements::PackedElements(const ElementList& list) {
  reserve(list.size());
  for (const Element& e : list) push_back(e);
}

PackedElements::PackedElements(std::initializer_list<Element> list) {
  reserve(list.size());
  for (const Element& e : list) push_back(e);
}

void PackedElements::push_back(const Element& e) {
  pos_.push_back(e.pos);
  size_.push_back(e.size);
  index_.push_back(e.index);
  // The bound only grows until clear. A record number of -1 gives 0, leaving the bound unchanged.
  indexBound_ = std::max<std::int64_t>(indexBound_, std::int64_t{e.index} + 1);
}

void PackedElements::setPlace(std::size_t k, std::int64_t pos, std::int64_t size) {
  pos_.set(k, pos);
  size_.set(k, size);
}

void PackedElements::reserve(std::size_t n) {
  pos_.reserve(n);
  size_.reserve(n);
  index_.reserve(n);
}

void PackedElements::clear() {
  pos_.clear();
  size_.clear();
  index_.clear();
  indexBound_ = 0;
}

ElementList PackedElements::toList() const {
  ElementList list;
  list.reserve(size());
  for (std::size_t k = 0; k < size(); ++k) list.push_back((*this)[k]);
  return list;
}

}  // namespace dataport
