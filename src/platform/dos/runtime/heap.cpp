// A small first-fit heap between the end of the program's data and the
// stack. The module takes from it only its file specs and the
// display program's environment block, so a plain block list is enough.
#include <stdint.h>
#include <stdlib.h>

#include "platform/dos/runtime/internal.h"

// Stack room below the 0xFFFC top that the heap never takes; the linker
// script keeps the same room free of data (see dos/zedevu.ld).
enum { STACK_RESERVE = 2048, STACK_TOP = 0xFFFC };

struct HeapBlock {
    uint16_t size;  // bytes of the block, header included
    uint16_t used;
};

static char *heap_end;  // behind the last block

static HeapBlock *next_block(HeapBlock *block) { return (HeapBlock *)((char *)block + block->size); }

void *malloc(size_t size) {
    if (!heap_end) heap_end = __heap_start;
    if (size > 0xF000u) return 0;
    uint16_t needed = (uint16_t)((size + sizeof(HeapBlock) + 1) & ~1u);
    for (HeapBlock *b = (HeapBlock *)__heap_start; (char *)b < heap_end; b = next_block(b)) {
        if (b->used || b->size < needed) continue;
        if (b->size >= needed + 2 * sizeof(HeapBlock)) {
            HeapBlock *rest = (HeapBlock *)((char *)b + needed);
            rest->size = (uint16_t)(b->size - needed);
            rest->used = 0;
            b->size = needed;
        }
        b->used = 1;
        return b + 1;
    }
    if ((uintptr_t)heap_end + needed > STACK_TOP - STACK_RESERVE) return 0;
    HeapBlock *b = (HeapBlock *)heap_end;
    b->size = needed;
    b->used = 1;
    heap_end += needed;
    return b + 1;
}

void free(void *pointer) {
    if (!pointer) return;
    HeapBlock *b = (HeapBlock *)pointer - 1;
    b->used = 0;
    // Join the free blocks behind it; a free block at the end gives its
    // room back.
    while ((char *)next_block(b) < heap_end && !next_block(b)->used) b->size = (uint16_t)(b->size + next_block(b)->size);
    if ((char *)next_block(b) == heap_end) heap_end = (char *)b;
}
