// The thumbnail cache: one small file of raw thumbnail pixels per picture, all in the cache
// folder.
#pragma once

// buffer holds 260 characters; it receives "\<first storage card>\_cache\" or "\_cache\".
void chooseDefaultCacheFolder(char16_t* buffer);
