// Letting go of element records as soon as they are drawn. A shape's record
// is read when the shape is converted, and afterwards only through a
// reference: a use of it or of a group around it, a clip, paint or any other
// reference by id, which the converters resolve as they meet them. The
// shapes no reference reaches, below svg, g and a elements alone, go once
// drawn, so that a large document's records and its drawing never peak
// together.
#include "builder/builder.h"

#include "basalt.h"
#include "model/options.h"
#include "model/packing.h"

namespace {

// Smaller documents gain nothing worth a pass over their records.
constexpr int32_t kFewestElements = 1024;

// The id a kind's own record refers to, or null.
const char* ReferencedIdOf(const ElementRecord& slot) {
    if (auto* use = PayloadAs<UseRecord>(&slot)) return use->referencedId;
    if (auto* tref = PayloadAs<TrefRecord>(&slot)) return tref->referencedId;
    if (auto* path = PayloadAs<TextPathRecord>(&slot)) return path->referencedId;
    if (auto* glyph = PayloadAs<AltGlyphRecord>(&slot)) return glyph->referencedId;
    if (auto* glyph = PayloadAs<GlyphRefRecord>(&slot)) return glyph->referencedId;
    if (auto* linear = PayloadAs<LinearGradientRecord>(&slot)) return linear->referencedId;
    if (auto* radial = PayloadAs<RadialGradientRecord>(&slot)) return radial->referencedId;
    if (auto* pattern = PayloadAs<PatternRecord>(&slot)) return pattern->referencedId;
    if (auto* profile = PayloadAs<ColorProfileRecord>(&slot)) return profile->referencedId;
    if (auto* uri = PayloadAs<FontFaceUriRecord>(&slot)) return uri->referencedId;
    return nullptr;
}

bool DrawsWhereItStands(uint32_t kind) { return kind == kElementSvg || kind == kElementG || kind == kElementA; }

}  // namespace

void PlanRelease(const ParseContext* parse, ReleasePlan* plan) {
    plan->keep = nullptr;
    if (!parse->options || parse->options->mode != RenderMode::kToolkit || parse->elementCount < kFewestElements)
        return;
    const int32_t count = parse->elementCount;
    auto* keep = static_cast<uint8_t*>(BASALT_ALLOC_ZEROED(static_cast<size_t>(count), 1));
    if (!keep) return;  // nothing goes early: the load only needs more memory
    auto note = [&](const char* id) {
        const int32_t target = FindElementById(parse, id);
        if (target >= 0) keep[target] = 1;
    };
    for (int32_t i = 0; i < count; ++i) {
        // Read in place: unpacking every record here would hold them all
        // at their full size at once.
        const PayloadPeek peek(parse->elements[i]);
        if (const PresentationProperties* p = peek.Properties()) {
            if (p->fill.kind == kPaintReference) note(p->fill.color.text);
            if (p->stroke.kind == kPaintReference) note(p->stroke.color.text);
            if (p->clipPath.kind == kClipPathReference) note(p->clipPath.id);
            for (const MarkerRef* marker : {&p->marker, &p->markerStart, &p->markerMid, &p->markerEnd})
                if (marker->kind == kMarkerReference) note(marker->id);
            if (p->colorProfile.kind == kProfileReference) note(p->colorProfile.urlId);
        }
        note(ReferencedIdOf(peek.Slot()));
    }
    // What lies below a referenced element is read with it; parents come
    // before their children in the array.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t parent = parse->elements[i].parentIndex;
        if (parent < 0 || parent >= i) continue;
        if (keep[parent] || !DrawsWhereItStands(parse->elements[parent].kind)) keep[i] = 1;
    }
    plan->keep = keep;
}

void ReleaseIfDrawn(ParseContext* parse, const ReleasePlan& plan, int32_t index) {
    if (!plan.keep || plan.keep[index]) return;
    const ElementRecord& slot = parse->elements[index];
    if (IsShapeKind(slot.kind) && slot.childCount == 0) ReleaseElementPayload(parse, index);
}

void FreeReleasePlan(ReleasePlan* plan) {
    BASALT_FREE(plan->keep);
    plan->keep = nullptr;
}
