/*
 * Holds two thread-local durations that one function overwrites together and the other copies out,
 * so a thread that has recorded nothing reads zeros.
 */
#include "host/phase_times.h"

#include "svgflt/svgflt.h"

namespace {

thread_local double tParseSeconds = 0;
thread_local double tConvertSeconds = 0;

}  // namespace

void RememberPhaseTimes(double parseSeconds, double convertSeconds) {
    tParseSeconds = parseSeconds;
    tConvertSeconds = convertSeconds;
}

extern "C" {

int32_t fltGetPhaseTimes(SvgfltPhaseTimes* times) {
    // The size is checked before any write, so a caller's smaller structure is left untouched.
    if (!times || times->size < sizeof(SvgfltPhaseTimes)) return StatusMissingArgument;
    times->parseSeconds = tParseSeconds;
    times->convertSeconds = tConvertSeconds;
    return StatusSuccess;
}

}  // extern "C"
