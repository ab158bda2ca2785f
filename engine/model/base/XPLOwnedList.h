// Freeing the lists the model's objects own: each list owns the objects it points to.
#pragma once
#include <vector>

template <typename T>
void XPLDeleteList(std::vector<T*>*& list) {
  if (!list) return;
  for (T* item : *list) delete item;
  delete list;
  list = nullptr;
}
