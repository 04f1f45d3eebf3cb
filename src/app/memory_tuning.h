// How the process's heap hands out the large blocks a picture decode takes.
#pragma once

// Keeps blocks of up to 64 MB (the coefficient store of a progressive 12-megapixel JPEG is
// about 36 MB) in the heap instead of mapping fresh zeroed pages for each decode and giving
// them back after it, which costs a progressive photograph's open in the viewer about twice
// its decoding time in page faults. Freed memory above 64 MB at the heap's top is still
// returned to the system.
void tuneHeapForPictures();
