// SVG images inside SVG documents. The plug-in hands embedded and linked
// images to the host's decoders; besides PNG and JPEG the host decodes SVG
// with the plug-in itself, painting the image document at its own size.
#ifndef SVGFLT_HOST_SVG_IMAGE_H
#define SVGFLT_HOST_SVG_IMAGE_H

#include "plugin.h"

#include "basalt.h"

#include <cstddef>
#include <cstdint>

namespace svgflt_host {

// The plug-in that decodes SVG images; null turns SVG images off.
void UseForSvgImages(const Plugin* plugin);

// Paints an SVG document given as bytes into an initialised, allocated
// 24-bit bitmap on white, at the document's natural size (at most
// kLargestSvgImageSide on a side). Images nested deeper than
// kDeepestSvgImage are refused, so a document that shows itself ends, and
// one load paints at most kMostSvgImagePaints of them in all, so that a
// document showing itself ten times does not fan out ten thousandfold.
// Answers 1, -792 when the bytes are no document that paints, or -790 once
// the load's paints are spent.
int32_t DecodeSvgImage(const uint8_t* bytes, size_t size, BitmapHandle* bitmap);

// A load the command starts (not one of an image inside a document) begins
// with all its SVG image paints.
void StartSvgImageBudget();
// The SVG image paints the current (or last) load on this thread has left.
int SvgImagePaintsLeft();

constexpr int32_t kLargestSvgImageSide = 2048;
constexpr int kDeepestSvgImage = 4;
constexpr int kMostSvgImagePaints = 32;

}  // namespace svgflt_host

#endif
