// The tree walk: turns the XML tree of one document into the element array
// of the parse context, one slot per element with a reader, in document
// order, and has each element's reader fill its slot.
#ifndef SVGFLT_MODEL_WALK_H
#define SVGFLT_MODEL_WALK_H

#include "basalt.h"
#include "model/context.h"

#include <cstdint>

// Reads the whole file from its current position, builds the XML tree,
// checks that the root is an element named exactly "svg" and walks it. 1;
// -7 for an empty or unreadable file; -1 on exhaustion; -9 for an XML syntax
// error; -772 without a root element; -771 for a root not named "svg"; or
// the first status other than 1 that a reader answered. The XML document is
// released before this returns; the slots read so far stay in the context.
int32_t ParseDocument(ParseContext* context, BasaltFile file);

// Walks a tree that is already built (ParseDocument without the file): the
// root check and the walk, with xmlDocument set for the readers meanwhile.
//
// The walk, the dispatch and ParseDocument need context->readers: a context
// without readers is a caller's mistake, stopped by an assertion in debug
// builds and answered with -13 before anything is read.
int32_t WalkDocument(ParseContext* context, AdvXMLParser::Document* document);

// Gives element a slot (unless its name has no reader), reads it and walks
// its element children, depth first. inheritedPlacement is the placement
// flag handed down from the parent, parentIndex the parent's slot or -1.
int32_t WalkElement(ParseContext* context, const AdvXMLParser::Element* element, uint32_t inheritedPlacement,
                    int32_t parentIndex);

// Calls the reader for the element's name on the slot at elementCount. The
// reader's status, or -773 when the name has no reader (the six names of
// the 1.1 flow-text extensions have one only while the version is exactly
// 1.1).
int32_t DispatchElement(ParseContext* context, const AdvXMLParser::Element* element);

// The element's name as the readers are chosen by: as written, or in the
// full mode its local name when it is in SVG's namespace (and empty when it
// is in another).
std::string_view DispatchedName(const ParseContext* context, const AdvXMLParser::Element* element);

// The kind whose reader the name selects under the given document version,
// or -1 for a name without a reader.
int32_t ElementKindForName(std::string_view name, double version);

#endif
