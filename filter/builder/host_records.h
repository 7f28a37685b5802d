// The host's records as they travel from an entry point through the parse to
// the conversion, whose image step takes the host's image loaders from
// whichever record is present.
#ifndef SVGFLT_BUILDER_HOST_RECORDS_H
#define SVGFLT_BUILDER_HOST_RECORDS_H

#include "svgflt/svgflt.h"

// Exactly one of the two is set: fltInfo passes {its record, null}, fltLoad
// passes {null, its record}.
struct HostRecordPair {
    FilterInfoRecord* info;
    FilterLoadRecord* load;
};

#endif
