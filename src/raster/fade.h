// The whole-screen fades' pixel stage and pacing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

// Every stage of a fade stays on the panel this long before the next one is made.
constexpr DWORD fadeStageMilliseconds = 10;

// dst[i] = scaleColour(src[i], level) for count pixels; dst may be src.
void scalePixels(uint16_t* dst, const uint16_t* src, size_t count, uint32_t level);
