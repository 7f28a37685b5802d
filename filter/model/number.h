// The one decimal reader of the filter. Every number in a document is read
// here, never through the C library, whose conversions follow the process
// locale (a comma decimal separator would turn 1.5 into 1).
#ifndef SVGFLT_MODEL_NUMBER_H
#define SVGFLT_MODEL_NUMBER_H

#include <cstddef>
#include <string_view>

// Reads the longest prefix of text that forms a decimal number: an optional
// sign, digits, an optional fraction and an optional exponent ("e" or "E",
// optional sign, digits). An exponent marker without digits after it is not
// part of the number ("3em" reads 3). Answers 0 when no prefix forms a
// number; consumed (when given) receives the prefix length, 0 then.
// Magnitudes beyond the double range give an infinity of the right sign.
double ReadDecimalPrefix(std::string_view text, size_t* consumed = nullptr);

#endif
