// The bump-pointer arena of a render context. The polygon tessellator takes all its
// memory from it and it is reset after every polygon, so tessellation never touches the
// general heap. Kept out of Context.h to keep LLVM's headers out of the core's users.
#pragma once

#include <llvm/Support/Allocator.h>

struct r_arena {
  llvm::BumpPtrAllocatorImpl<llvm::MallocAllocator, 262144> allocator;
};
