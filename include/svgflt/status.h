/*
 * svgflt status codes: every entry point and every internal operation answers
 * one of these signed 32-bit values. 1 is success; everything else is a
 * failure, passed up unchanged until it reaches the host. Statuses of the
 * kernel and vector libraries are passed on as they are.
 *
 * The layers below the entry points include this header alone; the host
 * records live in svgflt.h.
 */
#ifndef SVGFLT_STATUS_H
#define SVGFLT_STATUS_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    StatusSuccess = 1,
    StatusNoMemory = -1,
    /* The file cannot be opened or read, or is shorter than a probe needs. */
    StatusFileRead = -7,
    /* Not an SVG document, an XML syntax error, or a record field holding a
     * value the filter does not handle (a load mode other than 0 or 1, a
     * save kind other than 1). */
    StatusBadFormat = -9,
    /* A record, drawing or other required pointer is null; also a syntax
     * error in path data and base64 text longer than its output buffer. */
    StatusMissingArgument = -13,
    StatusFileCreate = -14,
    StatusRootNotSvg = -771,
    StatusNoRootElement = -772,
    /* An element name without a reader; the tree walk skips the element. */
    StatusUnknownElement = -773,
    StatusRepeatedAttribute = -774,
    /* An attribute no parser of the element claims, or a malformed length. */
    StatusUnclaimedAttribute = -775,
    /* A value outside its syntax or keyword table. */
    StatusBadValue = -776,
    StatusMissingAttribute = -778,
    StatusOddCoordinates = -780,
    StatusBadSeparator = -781,
    /* The document needs more work or memory than its size allows: entity
     * text, nested text or nested images beyond the load's budgets, a
     * linked image beyond its size limit, or a path with more points than
     * are painted per object. */
    StatusLimitExceeded = -790,
    /* The picture is larger than the largest raster (32,768 pixels on a
     * side): a natural size asked of a drawing that large. */
    StatusTooLarge = -791,
    /* The host's decoder cannot decode an image the document embeds. */
    StatusBadImage = -792
};

#ifdef __cplusplus
}
#endif

#endif /* SVGFLT_STATUS_H */
