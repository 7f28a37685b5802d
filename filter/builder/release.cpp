// Letting go of element records as soon as they are drawn. A shape's record
// is read when the shape is converted, and afterwards only through a
// reference: a use of it or of a group around it, a clip, paint or any other
// reference by id, which the converters resolve as they meet them. The
// shapes no reference reaches, below svg, g and a elements alone, go once
// drawn, so that a large document's records and its drawing never peak
// together. When the records outlive the conversion, they go back to their
// packed form instead.
#include "builder/builder.h"

#include "basalt.h"
#include "model/packing.h"

namespace {

// Smaller documents gain nothing worth a pass over their records.
constexpr int32_t kFewestElements = 1024;

bool DrawsWhereItStands(uint32_t kind) { return kind == kElementSvg || kind == kElementG || kind == kElementA; }

}  // namespace

void PlanRelease(const ParseContext* parse, ReleasePlan* plan) {
    plan->keep = nullptr;
    if (!parse->options || parse->elementCount < kFewestElements) return;
    const int32_t count = parse->elementCount;
    auto* keep = static_cast<uint8_t*>(BASALT_ALLOC_ZEROED(static_cast<size_t>(count), 1));
    if (!keep) return;  // nothing goes early: the load only needs more memory
    auto note = [&](const char* id) {
        const int32_t target = FindElementById(parse, id);
        if (target >= 0) keep[target] = 1;
    };
    for (int32_t i = 0; i < count; ++i) {
        // Most records name nothing, which packing noted. The rest are read
        // in place: unpacking every record here would hold them all at their
        // full size at once.
        if (!MayNameOtherElements(parse->elements[i])) continue;
        const PayloadPeek peek(parse->elements[i]);
        const char* ids[kMostReferencedIds];
        const size_t named = ReferencedIds(peek.Slot(), ids);
        for (size_t k = 0; k < named; ++k) note(ids[k]);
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
    ElementRecord& slot = parse->elements[index];
    if (!IsShapeKind(slot.kind) || slot.childCount != 0) return;
    if (parse->recordsOutliveConversion) PackPayload(parse, &slot);
    else ReleaseElementPayload(parse, index);
}

void FreeReleasePlan(ReleasePlan* plan) {
    BASALT_FREE(plan->keep);
    plan->keep = nullptr;
}
