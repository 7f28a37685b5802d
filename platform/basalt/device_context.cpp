// Device contexts: the screen, which only answers its resolution, and
// contexts bound to a bitmap, which the vector library paints through.
#include "basalt.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kScreenMagic = 0x5343'524Eu;
constexpr uint32_t kBitmapMagic = 0x424D'4443u;
// The screen of this platform is a fixed 96 dots per inch. Bitmap contexts
// take the screen's resolution, as memory contexts do on the platform the
// toolkit came from, so a drawing paints the same into any bitmap.
constexpr int32_t kScreenDpi = 96;

}  // namespace

struct BasaltDeviceContext {
    uint32_t magic;
    int32_t dpiX;
    int32_t dpiY;
    BitmapHandle* bitmap;
};

namespace {

// Immutable, so every thread may share it; getting it allocates nothing.
BasaltDeviceContext screenContext{kScreenMagic, kScreenDpi, kScreenDpi, nullptr};

bool IsContext(const BasaltDeviceContext* dc) {
    return dc && (dc->magic == kScreenMagic || dc->magic == kBitmapMagic);
}

}  // namespace

extern "C" {

BasaltDeviceContext* BasaltGetDC(uintptr_t window, int32_t, const char16_t*) {
    // There are no windows on this platform; only the screen has a context.
    return window == 0 ? &screenContext : nullptr;
}

void BasaltReleaseDC(uintptr_t, BasaltDeviceContext*, int32_t, const char16_t*) {}

BasaltDeviceContext* BasaltCreateBitmapDC(BitmapHandle* bitmap) {
    if (!bitmap || bitmap->structSize != BASALT_BITMAP_SIZE || !bitmap->pixels) return nullptr;
    if (bitmap->bitsPerPixel != 24 && bitmap->bitsPerPixel != 32) return nullptr;
    auto* dc = static_cast<BasaltDeviceContext*>(BASALT_ALLOC_ZEROED(1, sizeof(BasaltDeviceContext)));
    if (!dc) return nullptr;
    dc->magic = kBitmapMagic;
    dc->dpiX = kScreenDpi;
    dc->dpiY = kScreenDpi;
    dc->bitmap = bitmap;
    return dc;
}

void BasaltDeleteBitmapDC(BasaltDeviceContext* dc) {
    if (!dc || dc == &screenContext) return;
    if (dc->magic != kBitmapMagic) {
        std::fprintf(stderr, "basalt: %p is not a bitmap context or is already deleted\n", static_cast<void*>(dc));
        std::abort();
    }
    dc->magic = 0;
    BASALT_FREE(dc);
}

BitmapHandle* BasaltDCBitmap(BasaltDeviceContext* dc) {
    return IsContext(dc) && dc->magic == kBitmapMagic ? dc->bitmap : nullptr;
}

int32_t BasaltDCResolution(BasaltDeviceContext* dc, int32_t vertical) {
    if (!IsContext(dc)) return 0;
    return vertical ? dc->dpiY : dc->dpiX;
}

}  // extern "C"
