// The drawing's extent, the closing calls and the raster size modes.
#include "store.h"
#include "tracery_internal.h"

#include <cmath>
#include <cstring>

namespace tracery {
namespace {

// Measures the rectangle that a drawing's visible objects cover and turns it into pixel sizes for
// a raster. A walk over the drawn objects merges their bounds, and the result can be kept in the
// store under the revision it was measured at. The closing calls copy it into the drawing's
// extentMin and extentMax, which the raster size call reads without measuring again. Objects
// changed after the last closing call therefore don't affect the raster size until another one
// runs.
constexpr double kMaxSide = BASALT_BITMAP_MAX_SIDE;

// The any flag separates "nothing met yet" from a real corner at 0. Without it, a lone object from
// (50, 50) to (80, 80) would give a union starting at (0, 0).
struct ExtentWalk {
    bool any = false;
    VectorPoint min{};
    VectorPoint max{};
};

int32_t AddDrawnBounds(const DrawnObject& object, void* user) {
    auto& walk = *static_cast<ExtentWalk*>(user);
    if (object.record->flags & (TRACERY_FLAG_HIDDEN | TRACERY_FLAG_CLIP_MEMBER)) return kOk;
    VectorPoint low{}, high{};
    int32_t status = ObjectBounds(object.record, &low, &high);
    // A status of 0 is not kOk here: the object adds no bounds and the walk goes on, while other
    // failures are handed back.
    if (status == 0) return kOk;
    if (status != kOk) return status;
    if (!walk.any) {
        walk.min = low;
        walk.max = high;
        walk.any = true;
        return kOk;
    }
    walk.min.x = std::fmin(walk.min.x, low.x);
    walk.min.y = std::fmin(walk.min.y, low.y);
    walk.max.x = std::fmax(walk.max.x, high.x);
    walk.max.y = std::fmax(walk.max.y, high.y);
    return kOk;
}

// The union of what is drawn; an empty drawing has both corners at 0. The
// calls that set the drawing's extent remember what they measured; asking
// for the bounds only reads, as it did when every call measured.
int32_t ComputeExtent(VectorHandle* drawing, VectorPoint* min, VectorPoint* max, bool remember) {
    Store& store = *StoreOf(drawing);
    // Holds only while the store's revision is the one measured, so a change to the drawing must
    // move the revision on.
    if (store.measuredRevision == store.revision) {
        *min = store.measuredMin;
        *max = store.measuredMax;
        return kOk;
    }
    ExtentWalk walk;
    int32_t status = WalkDrawnObjects(drawing, AddDrawnBounds, &walk);
    // On failure the caller's corners are still untouched and nothing is remembered.
    if (status != kOk) return status;
    std::memset(min, 0, sizeof(*min));
    std::memset(max, 0, sizeof(*max));
    if (walk.any) {
        min->x = walk.min.x;
        min->y = walk.min.y;
        max->x = walk.max.x;
        max->y = walk.max.y;
    }
    if (remember) {
        store.measuredMin = *min;
        store.measuredMax = *max;
        store.measuredRevision = store.revision;
    }
    return kOk;
}

int32_t StoreExtent(VectorHandle* drawing) {
    if (!StoreOf(drawing)) return kMissingArgument;
    VectorPoint min{}, max{};
    int32_t status = ComputeExtent(drawing, &min, &max, true);
    if (status != kOk) return status;
    drawing->extentMin = min;
    drawing->extentMax = max;
    return kOk;
}

// NaN fails both comparisons and is refused, so the later casts to int32_t only see values in
// range.
bool SideFits(double side) { return side >= 1.0 && side <= kMaxSide; }

bool GivenFits(int32_t side) { return side > 0 && static_cast<uint32_t>(side) <= BASALT_BITMAP_MAX_SIDE; }

// Rounds a natural side up, forgiving the last bits of floating-point noise
// (an extent of 200.00000000003 is 200 pixels).
double NaturalSide(double length) {
    // The tolerance grows with the length: at 200 it is 0.0000002, so 200.00000000003 stays 200
    // while 200.4 becomes 201.
    double side = std::ceil(length - 1e-9 * std::fmax(1.0, length));
    return side < 1.0 ? 1.0 : side;
}

double RoundedSide(double length) {
    double side = std::floor(length + 0.5);
    return side < 1.0 ? 1.0 : side;
}

}  // namespace
}  // namespace tracery

using namespace tracery;

extern "C" {

TRACERY_API int32_t TraceryGetBounds(VectorHandle* drawing, VectorPoint* min, VectorPoint* max) {
    if (!StoreOf(drawing) || !min || !max) return kMissingArgument;
    return ComputeExtent(drawing, min, max, false);
}

TRACERY_API int32_t TraceryFinishDrawing(VectorHandle* drawing, void*) { return StoreExtent(drawing); }

TRACERY_API int32_t TraceryResetViewState(VectorHandle* drawing, void*) {
    if (!StoreOf(drawing)) return kMissingArgument;
    drawing->pan.x = 0;
    drawing->pan.y = 0;
    return kOk;
}

TRACERY_API int32_t TracerySetDefaultView(VectorHandle* drawing, void*) { return StoreExtent(drawing); }

// Width and height are read as well as written in modes 1 to 3, and in mode 0 when the extent is
// empty. A refused call leaves both as given.
TRACERY_API int32_t TraceryGetRasterSize(VectorHandle* drawing, uint32_t mode, int32_t* width, int32_t* height) {
    if (!StoreOf(drawing) || !width || !height) return kMissingArgument;
    const double extentWidth = drawing->extentMax.x - drawing->extentMin.x;
    const double extentHeight = drawing->extentMax.y - drawing->extentMin.y;
    if (!std::isfinite(extentWidth) || !std::isfinite(extentHeight)) return kBadRecord;
    // Empty means flat both ways; a horizontal line still has a width and is sized below.
    const bool emptyExtent = !(extentWidth > 0) && !(extentHeight > 0);
    double w = 0, h = 0;
    switch (mode) {
    case 0:
        if (emptyExtent) {
            if (!GivenFits(*width) || !GivenFits(*height)) return kBadRecord;
            return kOk;
        }
        w = NaturalSide(extentWidth);
        h = NaturalSide(extentHeight);
        break;
    case 1:
        if (!GivenFits(*width) || !GivenFits(*height)) return kBadRecord;
        return kOk;
    case 2:
        if (!GivenFits(*width) || !GivenFits(*height)) return kBadRecord;
        if (emptyExtent) return kOk;
        if (!(extentWidth > 0)) {
            w = 1;
            h = *height;
        } else if (!(extentHeight > 0)) {
            w = *width;
            h = 1;
        } else {
            // The tighter axis decides: an extent of 400 by 100 in a 200 by 200 box scales by 0.5
            // to 200 by 50. The caps keep rounding inside the box.
            const double scale = std::fmin(*width / extentWidth, *height / extentHeight);
            w = std::fmin(RoundedSide(extentWidth * scale), *width);
            h = std::fmin(RoundedSide(extentHeight * scale), *height);
        }
        break;
    case 3:
        if (!GivenFits(*width)) return kBadRecord;
        w = *width;
        if (emptyExtent || !(extentWidth > 0)) {
            // No aspect ratio to keep: the given height stands.
            if (!GivenFits(*height)) return kBadRecord;
            return kOk;
        }
        // An extent of 400 by 100 at width 200 gives height 50. A tall extent can pass the maximum
        // side and is refused below.
        h = RoundedSide(*width * (extentHeight / extentWidth));
        break;
    default:
        return kBadRecord;
    }
    if (!SideFits(w) || !SideFits(h)) return kBadRecord;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return kOk;
}

}  // extern "C"
