#pragma once
// An input iterator over a packed list whose entries are worked out on
// reading: each step asks the list for entry k by value.

#include <cstddef>
#include <iterator>

namespace dataport {

template <class List, class Value>
class ByValueIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = Value;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = Value;
  ByValueIterator(const List* list, std::size_t k) : list_(list), k_(k) {}
  Value operator*() const { return (*list_)[k_]; }
  ByValueIterator& operator++() {
    ++k_;
    return *this;
  }
  bool operator==(const ByValueIterator& o) const { return k_ == o.k_; }

 private:
  const List* list_;
  std::size_t k_;
};

}  // namespace dataport
