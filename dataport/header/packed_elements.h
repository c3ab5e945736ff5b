#pragma once
// A list of elements kept in little room: the positions, sizes and record
// numbers stand in lists of their own (packed_ints.h), so that a header of
// millions of records takes a few bytes a record where an ElementList takes
// 24. Elements are read and written by value.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "dataport/header/element.h"
#include "dataport/header/by_value_iterator.h"
#include "dataport/header/packed_ints.h"

namespace dataport {

class PackedElements {
 public:
  PackedElements() = default;
  PackedElements(const ElementList& list);  // NOLINT: an ElementList reads as one
  PackedElements(std::initializer_list<Element> list);

  std::size_t size() const { return pos_.size(); }
  bool empty() const { return pos_.empty(); }
  [[gnu::always_inline]] Element operator[](std::size_t k) const {
    return Element{pos(k), size(k), index(k)};
  }
  [[gnu::always_inline]] std::int64_t pos(std::size_t k) const { return pos_[k]; }
  [[gnu::always_inline]] std::int64_t size(std::size_t k) const { return size_[k]; }
  [[gnu::always_inline]] std::int32_t index(std::size_t k) const { return static_cast<std::int32_t>(index_[k]); }

  /// One more than the highest record number, or 0 (none, or none above -1).
  std::int64_t indexBound() const { return indexBound_; }

  void push_back(const Element& e);
  /// Gives element k a new position and size.
  void setPlace(std::size_t k, std::int64_t pos, std::int64_t size);
  void reserve(std::size_t n);
  /// Empties the list and gives its memory back.
  void clear();
  ElementList toList() const;

  using Iterator = ByValueIterator<PackedElements, Element>;
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  PackedInts pos_;
  PackedInts size_;
  PackedInts index_;
  std::int64_t indexBound_ = 0;
};

}  // namespace dataport
