// Heap memory for the run: allocation that ends the run with a clear line
// when memory runs out, and the advice for huge pages.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

// Heap allocation that ends the run with the line "c out of memory: ..."
// and status 255 when memory runs out.
void* checked_alloc(size_t bytes, const char* what);
void* checked_realloc(void* p, size_t bytes, const char* what);
[[noreturn]] void out_of_memory(size_t bytes, const char* what);

// A new object of type T, value-initialized, on the run's heap through
// checked_alloc(): the program loads no C++ runtime, and so has no
// operator new.
template <typename T>
T* new_object(const char* what) {
  return new (checked_alloc(sizeof(T), what)) T();
}
template <typename T>
void delete_object(T* object) {
  if (!object) return;
  object->~T();
  free(object);
}

// Asks the kernel to back the whole 2 MiB pages within [start, start+bytes)
// with huge pages.  On a large instance the search reads its arrays at
// random places, and with small pages nearly every read also walks the page
// tables.
constexpr size_t HUGE_PAGE = 2u << 20;
void use_huge_pages(void* start, size_t bytes);
