// Handing freed heap memory back to the system.
#pragma once

#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarvolin {

// Freed buffers of a large step otherwise stay resident (the allocator keeps
// them for reuse) while the next step's output grows on top of them.
inline void return_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// Steps that freed less than this are not worth a pass over the heap.
inline constexpr std::size_t kReturnFreeMemoryBytes = std::size_t{4} << 20;

}  // namespace tarvolin
