// The conversion driver: one pass over the element array in document order,
// with the bookkeeping of groups, links and clips around the converters.
#include "builder/builder.h"

#include "basalt.h"
#include "model/packing.h"
#include "model/properties.h"
#include "svgflt/svgflt.h"

#include <cmath>
#include <cstring>

namespace {

// Turns the parsed element array into drawing objects in one forward pass. ConvertDocument runs
// the loop: elements drawn only by reference are skipped, EnterElement brings the group state in
// line with the element's parent, and ConvertElement hands the element to the code for its kind,
// then closes the links, groups and clip it completed. The tree is not walked recursively; open
// groups and links end when the count of their children still to come runs out. The steps share
// one ConversionContext, and its group frames are pushed and popped together with the parse
// context's transform nodes.
constexpr uint32_t kObjectMapMarker = 0xAA55AA55u;
constexpr uint32_t kObjectMapGrowth = 1000;
constexpr uint32_t kLibraryFlags = 4;

template <typename Record>
Record* Payload(ParseContext* parse, int32_t index) {
    return PayloadAs<Record>(&parse->elements[index]);
}

uint32_t KindOf(const ParseContext* parse, int32_t index) {
    // An index outside the array, such as the negative parent of a root, yields kElementKindCount,
    // which serves as a kind that matches none of those compared with.
    if (index < 0 || index >= parse->elementCount) return kElementKindCount;
    return parse->elements[index].kind;
}

// Elements inside defs are drawn only through use, and those directly in a
// clipPath only as clip outlines; a symbol's children only through use.
bool IsSkipped(const ParseContext* parse, int32_t index) {
    const int32_t parent = parse->elements[index].parentIndex;
    if (KindOf(parse, parent) == kElementSymbol) return true;
    int32_t ancestor = parent;
    // The step limit ends the walk even if the parent indices form a ring.
    for (int32_t steps = 0; ancestor >= 0 && steps <= parse->elementCount; ++steps) {
        // In defs > clipPath > path the path's parent is the clipPath, so it is converted. In defs
        // > clipPath > g > path the parent is the g, so the path is skipped.
        if (parse->elements[ancestor].kind == kElementDefs) return KindOf(parse, parent) != kElementClipPath;
        ancestor = parse->elements[ancestor].parentIndex;
    }
    return false;
}

int32_t PushGroupFrame(ConversionContext* context, TraceryRef groupRef, uint32_t placed) {
    if (context->groupFrameCount == context->groupFrameCapacity) {
        const uint32_t capacity = context->groupFrameCapacity ? context->groupFrameCapacity * 2 : 8;
        void* block = BASALT_REALLOC(context->groupFrames, capacity * sizeof(GroupFrame));
        // After a failed realloc the old array is still valid and stays with the context, which
        // frees it in ReleaseContext.
        if (!block) return StatusNoMemory;
        context->groupFrames = static_cast<GroupFrame*>(block);
        context->groupFrameCapacity = capacity;
    }
    context->groupFrames[context->groupFrameCount++] = GroupFrame{groupRef, placed};
    return StatusSuccess;
}

void PopGroupLevel(ConversionContext* context) {
    PopTransform(context->parse);
    if (context->groupFrameCount > 0) --context->groupFrameCount;
    // Both fields are read again after the pop; groupNode would otherwise still point at the node
    // just removed. groupRef is left as it is, and EnterElement sets it when the next element
    // needs it.
    context->inGroup = context->parse->stackInUse;
    context->groupNode = context->parse->transformStack;
}

// Compares addresses and does not read through node, so it can be asked about a node that has
// already been popped.
bool NodeIsOnStack(const ParseContext* parse, const StackNode* node) {
    for (const StackNode* n = parse->transformStack; n; n = n->below)
        if (n == node) return true;
    return false;
}

// The matrix a link's transform was composed into, wherever it lives now.
void RestoreLinkMatrix(ConversionContext* context, StackNode* owner, const AffineMatrix& matrix) {
    if (owner) {
        // If the group ended before its link, there is no node left to restore.
        if (NodeIsOnStack(context->parse, owner)) owner->matrix = matrix;
    } else {
        context->linkMatrix = matrix;
    }
}

int32_t StartLink(ConversionContext* context, int32_t index) {
    GroupRecord* link = Payload<GroupRecord>(context->parse, index);
    if (!link) return StatusSuccess;
    // From here until the outermost link ends, AddObject places objects in the drawing itself and
    // not in the current group.
    context->inLink = 1;
    StackNode* owner = context->groupNode;
    const AffineMatrix current = owner ? owner->matrix : context->linkMatrix;
    // linkRemaining is -1 when no link is open and otherwise the number of children still to come.
    // Above 0 this is a link inside a link, and the outer one's state moves to a frame. It is
    // stored with one child fewer, because the inner link is itself one of those children.
    if (context->linkRemaining > 0) {
        if (context->linkFrameCount == context->linkFrameCapacity) {
            const uint32_t capacity = context->linkFrameCapacity ? context->linkFrameCapacity * 2 : 4;
            void* block = BASALT_REALLOC(context->linkFrames, capacity * sizeof(LinkFrame));
            if (!block) return StatusNoMemory;
            context->linkFrames = static_cast<LinkFrame*>(block);
            context->linkFrameCapacity = capacity;
        }
        context->linkFrames[context->linkFrameCount++] =
            LinkFrame{context->linkRemaining - 1, context->linkText, current, owner};
        // The frame owns the outer text now. Clearing the pointer keeps the new text from
        // replacing it.
        context->linkText = nullptr;
    } else {
        ReleaseOwnedText(&context->linkText);
        // The outermost link needs no frame: the matrix to return to and the node it belongs to
        // are kept in the context itself.
        context->linkSavedMatrix = current;
        context->linkMatrixOwner = owner;
    }
    if (link->linkTarget && StoreOwnedText(&context->linkText, link->linkTarget) != StatusSuccess)
        return StatusNoMemory;
    // Outside every group the transform has no node to live in: it is kept
    // as the link matrix and placed on the link's own objects.
    const AffineMatrix composed = ElementMatrix(current, link->transform);
    if (owner)
        owner->matrix = composed;
    else
        context->linkMatrix = composed;
    const ElementRecord& slot = context->parse->elements[index];
    context->linkRemaining = static_cast<int32_t>(slot.childCount);
    // The group has to stay open until the link's children are through. EnterElement counts them
    // off, as it treats a parent A like a parent G.
    if (context->groupNode) context->groupNode->remaining += slot.childCount;
    return StatusSuccess;
}

void EndLinkIfDone(ConversionContext* context) {
    // Called after each converted element, so a positive count or -1 returns at once. A link
    // without children is at 0 from the start and ends in the same ConvertElement call that opened
    // it.
    if (context->linkRemaining != 0) return;
    context->linkRemaining = -1;
    ReleaseOwnedText(&context->linkText);
    if (context->linkFrameCount > 0) {
        LinkFrame frame = context->linkFrames[--context->linkFrameCount];
        context->linkRemaining = frame.remaining;
        context->linkText = frame.text;
        RestoreLinkMatrix(context, frame.matrixOwner, frame.matrix);
        // If the inner link was the outer one's last child, the restored count is 0 and the outer
        // link ends here as well.
        if (context->linkRemaining == 0) EndLinkIfDone(context);
        return;
    }
    // Reached only when the outermost link ends; while an outer one is still open, inLink stays
    // set.
    context->inLink = 0;
    RestoreLinkMatrix(context, context->linkMatrixOwner, context->linkSavedMatrix);
    context->linkMatrixOwner = nullptr;
}

int32_t SetupRoot(ConversionContext* context, int32_t index) {
    SvgRecord* svg = Payload<SvgRecord>(context->parse, index);
    if (!svg) return StatusSuccess;
    context->flipBase = 0.0;
    auto truncated = [](double v) -> int32_t {
        // Converting a NaN or a value beyond the int32_t range is undefined in C++, so such values
        // become 0. The limits lie just inside that range; 99.9 becomes 99.
        if (!std::isfinite(v) || v > 2.0e9 || v < -2.0e9) return 0;
        return static_cast<int32_t>(v);
    };
    context->rootRect[0] = truncated(svg->x.value);
    context->rootRect[1] = truncated(svg->y.value);
    context->rootRect[2] = truncated(svg->width.value);
    context->rootRect[3] = truncated(svg->height.value);
    context->viewportWidth = context->rootRect[2];
    context->viewportHeight = context->rootRect[3];
    // A percentage size says nothing about the user space; the view box
    // does, when there is one.
    if (svg->width.isPercent == 1 && svg->viewBox.width > 0) context->viewportWidth = truncated(svg->viewBox.width);
    if (svg->height.isPercent == 1 && svg->viewBox.height > 0)
        context->viewportHeight = truncated(svg->viewBox.height);
    context->parse->xmlSpaceMode = svg->xmlSpace;
    if (index == 0) {
        int32_t status = RecordDocumentFrame(context, *svg);
        if (status != StatusSuccess) return status;
    }
    LayerDescriptor layer{};
    layer.size = sizeof(LayerDescriptor);
    layer.name[0] = u'0';
    layer.one = 1;
    TraceryRef layerRef = 0;
    // A layer that cannot be added does not stop the conversion; the active layer is then left as
    // it was.
    if (TraceryAddLayer(context->drawing, &layer, &layerRef, kLibraryFlags) == StatusSuccess)
        TracerySetActiveLayer(context->drawing, layerRef);
    return StatusSuccess;
}

int32_t StartGroup(ConversionContext* context, int32_t index) {
    ParseContext* parse = context->parse;
    GroupRecord* group = Payload<GroupRecord>(parse, index);
    const ElementRecord& slot = parse->elements[index];
    // A negative count is taken as 0, since the cast would otherwise turn it into a huge number of
    // children to wait for.
    const uint32_t counted = slot.countedChildren > 0 ? static_cast<uint32_t>(slot.countedChildren) : 0;
    // This has to be asked before PushTransform, after which the stack has at least this group's
    // node.
    const bool outside = parse->transformStack == nullptr;
    int32_t status = PushTransform(parse, counted, group ? group->transform : nullptr);
    if (status != StatusSuccess) return status;
    // The node's matrix again with skews, and, outside every group, after
    // the link's transform.
    StackNode* node = parse->transformStack;
    const AffineMatrix base = outside ? context->linkMatrix : node->below->matrix;
    node->matrix = ElementMatrix(base, group ? group->transform : nullptr);
    const uint32_t placed = group ? group->savedPlacementFlag : slot.placementFlag;
    // A g directly inside another g shares the drawing group of its parent, so groupRef stays as
    // it is. Otherwise a new drawing group is made.
    if (KindOf(parse, slot.parentIndex) != kElementG || outside) {
        TraceryRef groupRef = 0;
        status = TraceryAddGroup(context->drawing, &context->groupDescriptor, &groupRef, kLibraryFlags);
        if (status != StatusSuccess) {
            // The node is popped again on failure, so that the transform stack does not end up
            // higher than the group frames.
            PopTransform(parse);
            return status;
        }
        if (group) group->groupReference = groupRef;
        context->groupRef = groupRef;
    }
    status = PushGroupFrame(context, context->groupRef, placed);
    if (status != StatusSuccess) {
        PopTransform(parse);
        return status;
    }
    context->groupNode = parse->transformStack;
    context->inGroup = 1;
    // As a child of the link the group is done, and its own children are counted in its place. A
    // link around one g with three shapes goes from 1 to 1 + 3 - 1 = 3; around an empty g it goes
    // to 0 and ends.
    if (context->linkRemaining > 0) context->linkRemaining += static_cast<int32_t>(counted) - 1;
    return StatusSuccess;
}

int32_t PlaceGroupInstance(ConversionContext* context, TraceryRef groupRef) {
    GroupInstanceObject instance{};
    TraceryInitObject(&instance);
    instance.header.size = sizeof(GroupInstanceObject);
    instance.header.kind = GroupInstanceObjectKind;
    instance.group = groupRef;
    instance.instanceFlags |= 8;
    // The record starts out as zeros, and a scale of 0 would shrink the group to nothing.
    instance.scaleX = instance.scaleY = instance.scaleZ = 1.0;
    return TraceryAddObject(context->drawing, nullptr, GroupInstanceObjectKind, &instance, nullptr);
}

int32_t EndFinishedGroups(ConversionContext* context) {
    // The signed cast makes a count that has dropped below 0 read as finished. The loop is needed
    // because one element can finish several levels: a g whose only child is another g reached 0
    // when that child was entered, and both close after the inner one's last shape.
    while (context->inGroup && context->groupNode && static_cast<int32_t>(context->groupNode->remaining) <= 0) {
        // Only the outermost group is placed, and before the pop, since its reference and its
        // placed flag are kept in the frame.
        if (!context->groupNode->below && context->groupFrameCount > 0) {
            const GroupFrame& frame = context->groupFrames[context->groupFrameCount - 1];
            if (frame.placed) {
                int32_t status = PlaceGroupInstance(context, frame.groupRef);
                if (status != StatusSuccess) return status;
            }
        }
        PopGroupLevel(context);
    }
    return StatusSuccess;
}

void EnterElement(ConversionContext* context, int32_t index) {
    ParseContext* parse = context->parse;
    if (parse->transformStack && parse->transformStack->remaining == 0) PopGroupLevel(context);
    context->inGroup = parse->stackInUse;
    context->groupNode = parse->transformStack;
    const int32_t parent = parse->elements[index].parentIndex;
    const uint32_t parentKind = KindOf(parse, parent);
    if (context->groupNode) {
        // An inner group may have left its own reference in groupRef, so it is taken again from
        // the innermost open frame.
        if (parentKind != kElementG && context->groupFrameCount > 0)
            context->groupRef = context->groupFrames[context->groupFrameCount - 1].groupRef;
        // The child is counted off on entry, so that EndFinishedGroups sees the group finished
        // right after its last child. The test against 0 keeps the count from wrapping.
        if ((parentKind == kElementG || parentKind == kElementA) && context->groupNode->remaining > 0)
            --context->groupNode->remaining;
    }
}

int32_t ClipIfNamed(ConversionContext* context, int32_t index, const AffineMatrix& matrix) {
    if (!ClipPathIdOf(context->parse, index)) return StatusSuccess;
    int32_t status = SetupClip(context, index, matrix);
    if (status != StatusSuccess) return status;
    // Raised after the members are added. It sends the element's own objects to the drawing
    // itself, where the members are, and makes ConvertElement call EndClip.
    context->clipPending = 1;
    return StatusSuccess;
}

int32_t ConvertElement(ConversionContext* context, int32_t index) {
    ParseContext* parse = context->parse;
    const uint32_t kind = parse->elements[index].kind;
    // Taken before the switch, because StartGroup and StartLink change the group node or the
    // matrix this is read from.
    const AffineMatrix enclosing = EnclosingMatrix(context);
    TransformOp** own = GetElementTransform(&parse->elements[index]);
    const AffineMatrix matrix = ElementMatrix(enclosing, own ? *own : nullptr);
    int32_t status = StatusSuccess;
    bool linkable = true;
    switch (kind) {
        case kElementSvg: {
            status = ResolveStyle(context, parse, index);
            if (status == StatusSuccess) status = SetupRoot(context, index);
            const int32_t counted = parse->elements[index].countedChildren;
            if (context->groupNode && counted > 0) context->groupNode->remaining += static_cast<uint32_t>(counted);
            linkable = false;
            break;
        }
        case kElementG:
            status = ResolveStyle(context, parse, index);
            if (status == StatusSuccess) status = StartGroup(context, index);
            linkable = false;
            break;
        case kElementUse:
            status = ResolveStyle(context, parse, index);
            // The use gets the enclosing matrix, without its own transform in it, and so does text
            // below; images and shapes get the composed one.
            if (status == StatusSuccess) status = InstantiateUse(context, index, enclosing);
            break;
        case kElementImage:
            status = ResolveStyle(context, parse, index);
            if (status == StatusSuccess) status = ClipIfNamed(context, index, matrix);
            if (status == StatusSuccess) status = ConvertImage(context, index, matrix, &context->lastObject);
            break;
        case kElementText: status = ConvertText(context, index, enclosing, &context->lastObject); break;
        case kElementA:
            status = StartLink(context, index);
            linkable = false;
            break;
        default:
            if (IsShapeKind(kind)) {
                status = ResolveStyle(context, parse, index);
                if (status == StatusSuccess) status = ClipIfNamed(context, index, matrix);
                if (status == StatusSuccess)
                    status = ConvertShape(context, index, matrix, &context->lastObject, &context->secondObject);
            } else {
                linkable = false;
            }
            break;
    }
    if (status != StatusSuccess) return status;
    // ConvertDocument clears both object references beforehand. An element that drew nothing
    // therefore has id 0 and gets no link, yet still counts as one of the link's children.
    if (linkable && context->linkRemaining > 0) {
        status = SetObjectLink(context->drawing, &context->lastObject, context->linkText);
        if (status == StatusSuccess && context->secondObject.id != 0)
            status = SetObjectLink(context->drawing, &context->secondObject, context->linkText);
        if (status != StatusSuccess) return status;
        --context->linkRemaining;
    }
    // The link is ended before the groups, because its saved matrix may belong to the node that
    // EndFinishedGroups is about to pop.
    EndLinkIfDone(context);
    status = EndFinishedGroups(context);
    if (status == StatusSuccess && context->clipPending) status = EndClip(context);
    return status;
}

void InitContext(ConversionContext* context, VectorHandle* drawing, ParseContext* parse, HostRecordPair records) {
    // Zeroing makes the pointers null, so ReleaseContext can run at any point after this, before
    // any of the arrays exist.
    std::memset(context, 0, sizeof(*context));
    context->drawing = drawing;
    context->parse = parse;
    context->records = records;
    context->fillColor = 0xFFFFFF;
    context->pen.size = sizeof(VectorPen);
    context->pen.width = 1;
    context->pen.fixedWord = 0x10000;
    context->brush.plain.size = TRACERY_BRUSH_PLAIN_SIZE;
    context->brush.plain.color = 0xFFFFFF;
    context->fillMode = TRACERY_FILL_EVENODD;
    context->visible = 1;
    context->clipObjectId = -1;
    context->groupDescriptor.size = sizeof(GroupDescriptor);
    CopyUtf16("My Group", 8, context->groupDescriptor.name, 64);
    context->emSize = -1;
    context->viewportWidth = -1;
    context->viewportHeight = -1;
    context->opacity = 1.0f;
    // Zero would not do for these: a count of 0 would tell EndLinkIfDone that a link had just
    // finished, and a zero matrix would collapse whatever is drawn outside the groups.
    context->linkRemaining = -1;
    context->linkMatrix = kIdentityMatrix;
    context->linkSavedMatrix = kIdentityMatrix;
}

void ReleaseContext(ConversionContext* context) {
    TraceryListFree(&context->objectMap);
    BASALT_FREE(context->firstObjects);
    context->firstObjects = nullptr;
    BASALT_FREE(context->pointBuffer);
    context->pointBuffer = nullptr;
    ReleaseClipCache(context);
    ReleaseOwnedText(&context->linkText);
    // When the conversion stops early, links may still be open, and the texts of the outer ones
    // are held by their frames.
    for (uint32_t i = 0; i < context->linkFrameCount; ++i) ReleaseOwnedText(&context->linkFrames[i].text);
    BASALT_FREE(context->linkFrames);
    BASALT_FREE(context->groupFrames);
    // The stack belongs to the parse context, which outlives this one, so nodes of groups left
    // open are released and the stack is left empty.
    ReleaseTransformStack(&context->parse->transformStack);
    context->parse->stackInUse = 0;
}

}  // namespace

AffineMatrix EnclosingMatrix(const ConversionContext* context) {
    // Outside the groups this is linkMatrix, the identity unless a link has composed its transform
    // into it.
    return context->groupNode ? context->groupNode->matrix : context->linkMatrix;
}

AffineMatrix OperationMatrix(const TransformOp* op) {
    constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
    AffineMatrix m = kIdentityMatrix;
    // Skews are worked out here and the other kinds are left to TransformMatrix. The angle is in
    // degrees: skewX(45) has a tangent of 1, so the point (2,3) moves to (5,3).
    if (op->kind == kTransformSkewX) {
        m.c = std::tan(op->operands[0] * kRadiansPerDegree);
    } else if (op->kind == kTransformSkewY) {
        m.b = std::tan(op->operands[0] * kRadiansPerDegree);
    } else {
        m = TransformMatrix(op);
    }
    return m;
}

AffineMatrix ElementMatrix(const AffineMatrix& enclosing, const TransformOp* list) {
    AffineMatrix m = enclosing;
    int32_t guard = 0;
    // Operations are multiplied on in list order, so the last one acts on a point first: with
    // translate(10,0) scale(2), x = 1 becomes 2 and then 12. An empty list returns the enclosing
    // matrix, and the guard ends a list that loops.
    for (const TransformOp* op = list; op && guard < 100000; op = op->next, ++guard)
        m = MultiplyMatrix(m, OperationMatrix(op));
    return m;
}

int32_t AddObject(ConversionContext* context, uint32_t kind, void* record, int32_t elementIndex, ObjectRef* out) {
    // Whatever the kind, the record must begin with an ObjectHeader, since the clip id is written
    // through it.
    auto* header = static_cast<ObjectHeader*>(record);
    header->clipId = context->clipObjectId;
    ObjectRef local{};
    // The caller may pass a null out, but the new object's id is still needed below for the map.
    ObjectRef* target = out ? out : &local;
    int32_t status;
    // Objects that are linked or clipped go to the drawing itself even inside a group; a clipped
    // one has to follow its clip members, which AddMember puts there.
    if (context->inGroup && !context->inLink && !context->clipPending)
        status = TraceryAddObjectToGroup(context->drawing, context->groupRef, kind, record, target);
    else
        status = TraceryAddObject(context->drawing, nullptr, kind, record, target);
    if (status != StatusSuccess) return status;
    const uint32_t item[2] = {static_cast<uint32_t>(elementIndex), target->id};
    const int32_t appended = TraceryListAppend(&context->objectMap, item, sizeof(item));
    if (appended < 0) return appended;
    // Only an element's first object is noted, as its id plus 1 so that 0 can mean none. Object 7
    // is stored as 8, and AddClipMembers takes the 1 off again.
    if (context->firstObjects && elementIndex >= 0 && elementIndex < context->parse->elementCount &&
        context->firstObjects[elementIndex] == 0)
        context->firstObjects[elementIndex] = target->id + 1;
    return StatusSuccess;
}

int32_t SetObjectLink(VectorHandle* drawing, const ObjectRef* object, const char* linkText) {
    // An id of 0 stands for no object and is not an error. A null linkText further down still sets
    // a link record, one with empty text.
    if (!object || object->id == 0) return StatusSuccess;
    LinkRecord link{};
    if (linkText) CopyUtf16(linkText, std::strlen(linkText), link.text, 264);
    return TracerySetObjectLink(drawing, object, &link);
}

int32_t ReservePoints(ConversionContext* context, uint32_t count) {
    // A buffer that is large enough is kept with its old points in it; only a new block is zeroed.
    if (count <= context->pointCapacity && context->pointBuffer) return StatusSuccess;
    void* block = BASALT_ALLOC_ZEROED(count ? count : 1, sizeof(VectorPoint));
    if (!block) return StatusNoMemory;
    // The old points are not carried over, and pointers into the old buffer end here. It is freed
    // only after the new block exists, so a failure leaves the buffer usable.
    BASALT_FREE(context->pointBuffer);
    context->pointBuffer = static_cast<VectorPoint*>(block);
    context->pointCapacity = count;
    return StatusSuccess;
}

int32_t ConvertDocument(ParseContext* parse, VectorHandle* drawing, HostRecordPair records) {
    if (!parse || !drawing) return StatusMissingArgument;
    ConversionContext context;
    InitContext(&context, drawing, parse, records);
    int32_t status = TraceryListInit(&context.objectMap, 8, kObjectMapGrowth, kObjectMapMarker);
    if (status != StatusSuccess) return status;
    context.firstObjects =
        static_cast<uint32_t*>(BASALT_ALLOC_ZEROED(static_cast<size_t>(parse->elementCount) + 1, sizeof(uint32_t)));
    if (!context.firstObjects) {
        ReleaseContext(&context);
        return StatusNoMemory;
    }
    // Nodes left on the stack from earlier would make the first g look nested and apply their
    // matrix to it.
    ReleaseTransformStack(&parse->transformStack);
    parse->stackInUse = 0;
    ReleasePlan plan;
    // The plan is made from the whole array before the pass starts to release anything.
    PlanRelease(parse, &plan);
    for (int32_t i = 0; i < parse->elementCount && status == StatusSuccess; ++i) {
        context.placed = parse->elements[i].placementFlag;
        context.lastObject = ObjectRef{};
        context.secondObject = ObjectRef{};
        if (IsSkipped(parse, i)) continue;
        EnterElement(&context, i);
        status = ConvertElement(&context, i);
        // Skipped elements do not get this far, so this loop does not release them and a later use
        // can still find them.
        if (status == StatusSuccess) ReleaseIfDrawn(parse, plan, i);
    }
    FreeReleasePlan(&plan);
    ReleaseContext(&context);
    // A record that could not be unpacked was passed over as if absent.
    if (status == StatusSuccess && PayloadPackingRanOut(parse)) status = StatusNoMemory;
    // These steps run only after a complete conversion, and each only if the one before succeeded,
    // so the first failure is the status returned.
    if (status == StatusSuccess) status = TraceryFinishDrawing(drawing, nullptr);
    if (status == StatusSuccess) status = TraceryResetViewState(drawing, nullptr);
    if (status == StatusSuccess) status = TracerySetDefaultView(drawing, nullptr);
    return status;
}
