// Colours as users write them on the command line.
#ifndef SVGFLT_HOST_COLOUR_H
#define SVGFLT_HOST_COLOUR_H

#include <cstdint>
#include <string>

namespace svgflt_host {

struct Background {
    bool set = false;  // false: none, the picture's own background
    uint32_t bgr = 0;  // 0x00BBGGRR, as the records take it
};

// A CSS colour name, #rgb, #rrggbb, rrggbb, or "none"; false for anything else.
bool ReadBackground(const std::string& text, Background* background);

}  // namespace svgflt_host

#endif
