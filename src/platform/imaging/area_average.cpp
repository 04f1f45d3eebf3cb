/*
 * Turns a stream of source rows into a window of a scaled picture. scaleRows checks the request
 * and its memory, then picks one template instance for the two pixel layouts. Equal sizes take the
 * copy loop; other sizes take the averaging loop, which weights each row across, adds the rows up
 * down the picture and divides once per pixel. Source rows can only be read forwards, so target
 * rows are made strictly from top to bottom. Finished rows go either into the caller's memory or
 * through its sink.
 */
#include "platform/imaging/area_average.h"

#include "platform/imaging/codec.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {
// The source pixels one target pixel covers along an axis: count pixels from first, with
// their overlaps at weights[weightOffset ...]. Overlaps are measured in units of
// 1 / (target side) source pixels, so they sum to the source side for every target pixel.
struct AxisSpan {
    int32_t first;
    int32_t count;
    int32_t weightOffset;
};

// Works on a scale where a source pixel is d units long and a target pixel s units. With 2 source
// and 3 target pixels, target 1 covers units 2 to 4: source 0 spans 0 to 3 and source 1 spans 3 to
// 6, so each gets weight 1. Targets 0 and 2 lie within one source pixel and get a single weight of
// 2.
void buildAxis(int sourceSide, int targetSide, int from, int to, std::vector<AxisSpan>& spans,
               std::vector<uint32_t>& weights) {
    const uint64_t s = static_cast<uint64_t>(sourceSide);
    const uint64_t d = static_cast<uint64_t>(targetSide);
    spans.resize(static_cast<size_t>(to - from));
    weights.clear();
    // One target pixel touches at most s / d + 2 source pixels, so the pushes below do not
    // reallocate.
    weights.reserve(static_cast<size_t>(to - from) * (s / d + 2));
    for (int j = from; j < to; ++j) {
        const uint64_t start = static_cast<uint64_t>(j) * s;
        const uint64_t end = start + s;
        const uint64_t first = start / d;
        // end is exclusive. Without the - 1, a target pixel ending exactly on a source boundary
        // would take in the next source pixel with weight 0, and at the last pixel that index
        // would lie outside the picture.
        const uint64_t last = (end - 1) / d;
        AxisSpan& span = spans[static_cast<size_t>(j - from)];
        span.first = static_cast<int32_t>(first);
        span.count = static_cast<int32_t>(last - first + 1);
        span.weightOffset = static_cast<int32_t>(weights.size());
        for (uint64_t i = first; i <= last; ++i) {
            const uint64_t lo = std::max(i * d, start);
            const uint64_t hi = std::min((i + 1) * d, end);
            weights.push_back(static_cast<uint32_t>(hi - lo));
        }
    }
}

// One source row across: sums of weight x value per window column, AVG channels each.
template <int IN, int AVG>
void sumAcross(const uint8_t* row, const AxisSpan* spans, int columns, const uint32_t* weights,
               uint32_t* out) {
    for (int x = 0; x < columns; ++x) {
        const AxisSpan span = spans[x];
        const uint8_t* p = row + static_cast<size_t>(span.first) * IN;
        const uint32_t* w = weights + span.weightOffset;
        // The weights of a column add up to the source width, at most 2^24, so a sum reaches at
        // most 2^24 * 255 = 4278190080, which still fits 32 bits.
        uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
        for (int k = 0; k < span.count; ++k) {
            const uint32_t wk = w[k];
            a0 += wk * p[0];
            a1 += wk * p[1];
            a2 += wk * p[2];
            if constexpr (AVG == 4) a3 += wk * p[3];
            p += IN;
        }
        out[0] = a0;
        out[1] = a1;
        out[2] = a2;
        if constexpr (AVG == 4) out[3] = a3;
        out += AVG;
    }
}

// Divides with rounding to nearest: a sum of 10 over a total of 4 gives (10 + 2) / 4 = 3. A sum is
// at most 255 * total, so the result cannot pass 255.
template <int AVG, int OUT>
void emitRow(const uint64_t* sums, int columns, uint64_t total, uint8_t* out) {
    const uint64_t half = total / 2;
    for (int x = 0; x < columns; ++x) {
        out[0] = static_cast<uint8_t>((sums[0] + half) / total);
        out[1] = static_cast<uint8_t>((sums[1] + half) / total);
        out[2] = static_cast<uint8_t>((sums[2] + half) / total);
        if constexpr (OUT == 4) {
            if constexpr (AVG == 4) {
                out[3] = static_cast<uint8_t>((sums[3] + half) / total);
            } else {
                // The fourth byte was not averaged, so the target pixel is made opaque.
                out[3] = 255;
            }
        }
        sums += AVG;
        out += OUT;
    }
}

uint8_t* windowRow(const ScaleTarget& t, int y) {
    if (t.sink != nullptr) return t.sink->rowAt(y);
    return t.topRow + t.rowStep * y;
}

bool windowRowDone(const ScaleTarget& t, int y) {
    return t.sink == nullptr || t.sink->rowDone(y);
}

// Same size: each window row is the source row's window, converted to the target's layout.
template <int IN, int OUT, bool ALPHA> HRESULT copyLoop(RowSource& source, const ScaleTarget& t) {
    // Rows above the window still have to be read, because the source has no way to skip them.
    for (int y = 0; y < t.top; ++y)
        if (source.nextRow() == nullptr) return E_FAIL;
    for (int y = 0; y < t.height; ++y) {
        const uint8_t* row = source.nextRow();
        if (row == nullptr) return E_FAIL;
        uint8_t* out = windowRow(t, y);
        if (out == nullptr) return E_ABORT;
        const uint8_t* p = row + static_cast<size_t>(t.left) * IN;
        // Plain bytes can be copied when the layouts agree, except for four channels without
        // alpha, where the fourth byte has to become 255.
        if constexpr (IN == OUT && (OUT == 3 || ALPHA)) {
            std::memcpy(out, p, static_cast<size_t>(t.width) * IN);
        } else {
            uint8_t* q = out;
            for (int x = 0; x < t.width; ++x, p += IN, q += OUT) {
                q[0] = p[0];
                q[1] = p[1];
                q[2] = p[2];
                if constexpr (OUT == 4) q[3] = ALPHA ? p[3] : 255;
            }
        }
        if (!windowRowDone(t, y)) return E_ABORT;
    }
    return S_OK;
}

template <int IN, int AVG, int OUT>
HRESULT scaleLoop(RowSource& source, const SourceLayout& layout, const ScaleTarget& t) {
    std::vector<AxisSpan> xSpans, ySpans;
    std::vector<uint32_t> xWeights, yWeights;
    buildAxis(layout.width, t.targetWidth, t.left, t.left + t.width, xSpans, xWeights);
    buildAxis(layout.height, t.targetHeight, t.top, t.top + t.height, ySpans, yWeights);
    const size_t cells = static_cast<size_t>(t.width) * AVG;
    // Two slots of horizontal sums, chosen by the parity of the source row. Neighbouring target
    // rows share at most one source row, the last of the upper one, so its sums survive until the
    // next target row needs them.
    std::vector<uint32_t> across(cells * 2);
    std::vector<uint64_t> sums(cells);
    // -1 marks an empty slot, as no source row has that number.
    int64_t cachedRow[2] = {-1, -1};
    int64_t nextSource = 0;
    // The products of across and down weights for one target pixel add up to source width times
    // source height, which makes this the divisor for every pixel.
    const uint64_t total = static_cast<uint64_t>(layout.width) * layout.height;

    for (int j = 0; j < t.height; ++j) {
        const AxisSpan span = ySpans[static_cast<size_t>(j)];
        std::fill(sums.begin(), sums.end(), 0);
        for (int k = 0; k < span.count; ++k) {
            const int64_t r = span.first + k;
            uint32_t* rowSums = across.data() + static_cast<size_t>(r & 1) * cells;
            if (cachedRow[r & 1] != r) {
                // Rows are asked for in order; one already passed is always still cached.
                if (r < nextSource) return E_FAIL;
                const uint8_t* row = nullptr;
                // Reads on to row r. Rows passed on the way are dropped, which happens only above
                // the window, since the spans inside it follow each other without gaps.
                while (nextSource <= r) {
                    row = source.nextRow();
                    if (row == nullptr) return E_FAIL;
                    ++nextSource;
                }
                sumAcross<IN, AVG>(row, xSpans.data(), t.width, xWeights.data(), rowSums);
                cachedRow[r & 1] = r;
            }
            const uint64_t w = yWeights[static_cast<size_t>(span.weightOffset + k)];
            uint64_t* s = sums.data();
            // Row sums stay below 2^32 and the down weights add up to at most 2^24, so 64 bits
            // hold the total.
            for (size_t i = 0; i < cells; ++i) s[i] += w * rowSums[i];
        }
        uint8_t* out = windowRow(t, j);
        if (out == nullptr) return E_ABORT;
        emitRow<AVG, OUT>(sums.data(), t.width, total, out);
        if (!windowRowDone(t, j)) return E_ABORT;
    }
    return S_OK;
}

using Loop = HRESULT (*)(RowSource&, const SourceLayout&, const ScaleTarget&);

template <int IN, int OUT, bool ALPHA>
HRESULT copyEntry(RowSource& source, const SourceLayout&, const ScaleTarget& t) {
    return copyLoop<IN, OUT, ALPHA>(source, t);
}

// The loop for a layout pair, chosen once per call.
Loop chooseLoop(const SourceLayout& layout, const ScaleTarget& t) {
    const bool same = layout.width == t.targetWidth && layout.height == t.targetHeight;
    // hasAlpha counts only with a fourth byte to hold it; a three-channel source gives opaque
    // pixels whatever the flag says.
    const bool alpha = layout.hasAlpha && layout.channels == 4;
    if (same) {
        if (layout.channels == 3)
            return t.channels == 3 ? copyEntry<3, 3, false> : copyEntry<3, 4, false>;
        if (t.channels == 3) return copyEntry<4, 3, false>;
        return alpha ? copyEntry<4, 4, true> : copyEntry<4, 4, false>;
    }
    if (layout.channels == 3) return t.channels == 3 ? scaleLoop<3, 3, 3> : scaleLoop<3, 3, 4>;
    if (t.channels == 3) return scaleLoop<4, 3, 3>;
    // Without alpha the fourth source byte is stepped over but not averaged, so its content cannot
    // reach the target.
    return alpha ? scaleLoop<4, 4, 4> : scaleLoop<4, 3, 4>;
}
} // namespace

HRESULT scaleRows(RowSource& source, const SourceLayout& layout, const ScaleTarget& t) {
    auto side = [](int v) { return v > 0 && v <= maxScaleSide; };
    // The window is compared with targetWidth - left rather than by adding left and width, which
    // could overflow an int. left is already known not to be negative by then.
    if (!side(layout.width) || !side(layout.height) || !side(t.targetWidth) ||
        !side(t.targetHeight) || (layout.channels != 3 && layout.channels != 4) ||
        (t.channels != 3 && t.channels != 4) || (t.topRow == nullptr && t.sink == nullptr) ||
        t.left < 0 || t.top < 0 || t.width <= 0 || t.height <= 0 ||
        t.width > t.targetWidth - t.left || t.height > t.targetHeight - t.top) {
        return E_INVALIDARG;
    }
    // The rows and tables the average holds, against the memory one decode may take.
    const uint64_t cells = static_cast<uint64_t>(t.width) * 4;
    const uint64_t spans = static_cast<uint64_t>(t.width) + static_cast<uint64_t>(t.height);
    // Upper bound for both weight tables: each axis reserves at most its source side plus two
    // entries per target pixel.
    const uint64_t weights = static_cast<uint64_t>(layout.width) + layout.height + 2 * spans;
    // Per cell there are two 32-bit row sums and one 64-bit total, 12 bytes per AxisSpan and 4 per
    // weight. Four channels are assumed even when three are averaged.
    if (!decodeMemoryAllowed(cells * (2 * 4 + 8) + spans * 12 + weights * 4)) return E_OUTOFMEMORY;
    // The vectors, the source and the sink may throw; callers get an HRESULT instead.
    try {
        return chooseLoop(layout, t)(source, layout, t);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}
