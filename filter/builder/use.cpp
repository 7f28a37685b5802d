// use and symbol: the referenced element, or each child of a referenced
// symbol, converted again under the instance matrix, inheriting from the
// use instead of its own parent.
#include "builder/builder.h"

#include "model/values.h"
#include "svgflt/status.h"

#include <cmath>
#include <cstring>

namespace {

AffineMatrix Translation(double x, double y) { return AffineMatrix{1, 0, 0, 1, x, y}; }
AffineMatrix Scaling(double x, double y) { return AffineMatrix{x, 0, 0, y, 0, 0}; }

uint32_t ListLength(const TransformOp* list) {
    uint32_t n = 0;
    for (; list && n < 100000; list = list->next) ++n;
    return n;
}

bool IsDrawingKind(uint32_t kind) {
    return IsShapeKind(kind) || kind == kElementImage;
}

// The reader hands the transform of every use that names a symbol on to the
// symbol's first drawing child (appended to the child's own list). The
// instance matrix carries the use's transform already, so those appended
// operations are left out here: the child's own operations are the first
// ones of its list.
uint32_t OwnOperationCount(const ParseContext* parse, int32_t index, const TransformOp* list) {
    const uint32_t total = ListLength(list);
    const int32_t parent = parse->elements[index].parentIndex;
    if (parent < 0 || parent + 1 != index || parse->elements[parent].kind != kElementSymbol) return total;
    const uint32_t kind = parse->elements[index].kind;
    if (!IsDrawingKind(kind) && kind != kElementText) return total;  // the reader hands nothing to these
    uint32_t handed = 0;
    for (int32_t i = index + 1; i < parse->elementCount; ++i) {
        const UseRecord* use = PayloadAs<UseRecord>(&parse->elements[i]);
        if (!use || !use->transform || !use->referencedId) continue;
        if (FindId(parse, use->referencedId) == parent) handed += ListLength(use->transform);
    }
    return handed <= total ? total - handed : total;
}

AffineMatrix OwnMatrix(const ParseContext* parse, int32_t index, const AffineMatrix& outer) {
    TransformOp** list = GetElementTransform(&parse->elements[index]);
    if (!list || !*list) return outer;
    const uint32_t own = OwnOperationCount(parse, index, *list);
    AffineMatrix m = outer;
    uint32_t n = 0;
    for (const TransformOp* op = *list; op && n < own; op = op->next, ++n) m = MultiplyMatrix(m, OperationMatrix(op));
    return m;
}

int32_t InstantiateElement(ConversionContext* context, int32_t index, const AffineMatrix& outer, int32_t depth);

int32_t InstantiateGroup(ConversionContext* context, int32_t index, const AffineMatrix& matrix, int32_t depth) {
    const ElementRecord& slot = context->parse->elements[index];
    int32_t status = StatusSuccess;
    for (uint32_t i = 0; i < slot.childCount && status == StatusSuccess; ++i) {
        const uint32_t child = slot.children[i];
        if (child >= static_cast<uint32_t>(context->parse->elementCount)) break;
        status = InstantiateElement(context, static_cast<int32_t>(child), matrix, depth + 1);
    }
    return status;
}

int32_t InstantiateElement(ConversionContext* context, int32_t index, const AffineMatrix& outer, int32_t depth) {
    if (depth > kMaxInstanceDepth || context->instancedElements >= kMaxInstancedElements) return StatusSuccess;
    ++context->instancedElements;
    ParseContext* parse = context->parse;
    const uint32_t kind = parse->elements[index].kind;
    const AffineMatrix matrix = OwnMatrix(parse, index, outer);
    int32_t status = StatusSuccess;
    ObjectRef first{}, second{};
    if (kind == kElementG) {
        status = ResolveStyle(context, parse, index);
        if (status == StatusSuccess) status = InstantiateGroup(context, index, matrix, depth);
        return status;
    }
    if (kind == kElementUse) {
        status = ResolveStyle(context, parse, index);
        if (status == StatusSuccess) status = InstantiateUse(context, index, outer);
        return status;
    }
    if (kind == kElementText) return ConvertText(context, index, outer, &first);
    if (!IsDrawingKind(kind)) return StatusSuccess;
    status = ResolveStyle(context, parse, index);
    const bool clipped = status == StatusSuccess && ClipPathIdOf(parse, index) != nullptr;
    if (clipped) {
        status = SetupClip(context, index, matrix);
        if (status == StatusSuccess) context->clipPending = 1;
    }
    if (status == StatusSuccess) {
        status = kind == kElementImage ? ConvertImage(context, index, matrix, &first)
                                       : ConvertShape(context, index, matrix, &first, &second);
    }
    if (context->clipPending) {
        const int32_t ended = EndClip(context);
        if (status == StatusSuccess) status = ended;
    }
    return status;
}

bool IsActive(const ConversionContext* context, int32_t useIndex) {
    for (int32_t i = 0; i < context->activeUseCount; ++i)
        if (context->activeUses[i] == useIndex) return true;
    return false;
}

// The placement of a symbol's view box in the use's rectangle: uniform
// scale, centred, unless preserveAspectRatio is none.
// A use without a size takes the whole viewport, as a size of 100 % would.
AffineMatrix ViewBoxMatrix(const ConversionContext* context, const SymbolRecord* symbol, double width,
                           double height) {
    const ViewBox& box = symbol->viewBox;
    if (!(box.width > 0 && box.height > 0)) return Translation(-box.minX, -box.minY);
    if (width <= 0) width = context->viewportWidth > 0 ? context->viewportWidth : box.width;
    if (height <= 0) height = context->viewportHeight > 0 ? context->viewportHeight : box.height;
    double sx = width / box.width, sy = height / box.height;
    double tx = 0, ty = 0;
    if (symbol->preserveAspectRatio.align != 0) {
        const double s = symbol->preserveAspectRatio.meetOrSlice == 1 ? std::fmax(sx, sy) : std::fmin(sx, sy);
        tx = (width - box.width * s) / 2;
        ty = (height - box.height * s) / 2;
        sx = sy = s;
    }
    return MultiplyMatrix(Translation(tx, ty),
                          MultiplyMatrix(Scaling(sx, sy), Translation(-box.minX, -box.minY)));
}

}  // namespace

int32_t InstantiateUse(ConversionContext* context, int32_t useIndex, const AffineMatrix& outer) {
    ParseContext* parse = context->parse;
    const UseRecord* use = PayloadAs<UseRecord>(&parse->elements[useIndex]);
    if (!use || !use->referencedId) return StatusSuccess;
    // A use met again while it is being drawn would draw itself without end.
    if (IsActive(context, useIndex) || context->activeUseCount >= kMaxInstanceDepth ||
        parse->referenceCount >= kReferenceStackSize)
        return StatusSuccess;
    LengthValue lengths[4] = {use->x, use->y, use->width, use->height};
    double values[4];
    for (int i = 0; i < 4; ++i) {
        int32_t status = ResolveLength(&lengths[i], i % 2 == 1, 1, context->emSize, context->viewportWidth,
                                       context->viewportHeight);
        if (status != StatusSuccess) return status;
        values[i] = lengths[i].value;
    }
    const int32_t target = FindElementById(parse, use->referencedId);
    if (target < 0 || target == useIndex) return StatusSuccess;
    // A use inside what it names would draw its own ancestor again, and
    // itself within it: such a reference draws nothing.
    for (int32_t up = parse->elements[useIndex].parentIndex, steps = 0; up >= 0 && steps <= parse->elementCount;
         up = parse->elements[up].parentIndex, ++steps)
        if (up == target) return StatusSuccess;

    // The use's own transform applies outside its x and y.
    AffineMatrix instance = MultiplyMatrix(ElementMatrix(outer, use->transform), Translation(values[0], values[1]));
    const ElementRecord& targetSlot = parse->elements[target];
    const SymbolRecord* symbol = PayloadAs<SymbolRecord>(&parse->elements[target]);
    const bool viaSymbol = symbol && targetSlot.childCount > 0;
    if (symbol && !viaSymbol) return StatusSuccess;
    if (viaSymbol) instance = MultiplyMatrix(instance, ViewBoxMatrix(context, symbol, values[2], values[3]));

    ReferenceEntry& entry = parse->referenceStack[parse->referenceCount++];
    entry.elementIndex = target;
    entry.savedParent = targetSlot.parentIndex;
    entry.overrideParent = useIndex;
    context->activeUses[context->activeUseCount++] = useIndex;
    int32_t status = StatusSuccess;
    if (viaSymbol) {
        for (uint32_t i = 0; i < targetSlot.childCount; ++i) {
            const uint32_t child = targetSlot.children[i];
            if (child >= static_cast<uint32_t>(parse->elementCount)) break;
            status = InstantiateElement(context, static_cast<int32_t>(child), instance, context->activeUseCount);
        }
    } else {
        status = InstantiateElement(context, target, instance, context->activeUseCount);
    }
    --context->activeUseCount;
    --parse->referenceCount;
    return status;
}
