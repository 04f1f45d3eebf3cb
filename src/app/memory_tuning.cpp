/*
 * Sets two process-wide malloc thresholds, which also ends glibc's automatic adjustment.
 */
#include "app/memory_tuning.h"

#include <malloc.h>

void tuneHeapForPictures() {
    constexpr int keptBlockBytes = 64 << 20;
    mallopt(M_MMAP_THRESHOLD, keptBlockBytes);
    mallopt(M_TRIM_THRESHOLD, keptBlockBytes);
}
