// Transform lists as written (one node per function of the attribute) and
// the stack on which the builder accumulates the matrices of nested groups.
#ifndef SVGFLT_MODEL_TRANSFORM_H
#define SVGFLT_MODEL_TRANSFORM_H

#include <cstdint>
#include <string_view>

struct ParseContext;

enum TransformKind : uint32_t {
    kTransformTranslate = 1,  // tx, ty
    kTransformScale = 2,      // sx, sy
    kTransformRotate = 3,     // angle (a single-precision value), cx, cy
    kTransformSkewX = 4,      // angle
    kTransformSkewY = 5,      // angle
    kTransformMatrix = 6,     // a, b, c, d, e, f
};

struct TransformOp {
    // Operands not given are 0 (sy of scale follows sx). The rotate angle is
    // kept already rounded to single precision, so that the matrices come
    // out as the documents' authors have always seen them.
    double operands[6];
    TransformOp* next;  // null at the end
    uint32_t kind;      // TransformKind
};

// x' = a·x + c·y + e, y' = b·x + d·y + f.
struct AffineMatrix {
    double a, b, c, d, e, f;
};
constexpr AffineMatrix kIdentityMatrix = {1, 0, 0, 1, 0, 0};

struct StackNode {
    uint32_t remaining;  // children still to visit
    AffineMatrix matrix;
    StackNode* below;
};

// Parses a transform attribute into a new list that replaces (and releases)
// *list; *list becomes null when the text names no function. -1 when a node
// cannot be allocated: the partial list is released and *list is kept.
int32_t ReadTransformList(std::string_view text, TransformOp** list);
// Releases every node of a list (null accepted).
void ReleaseTransformList(TransformOp* list);
// Copies every node into a new list. -1 on exhaustion (*copy null then).
int32_t CopyTransformList(const TransformOp* source, TransformOp** copy);

// An element directly inside a switch starts with a copy of the switch's
// transform, replacing what *list held. Nothing happens when parentIndex is
// -1 or the parent is not a switch. -1 on exhaustion.
int32_t TakeSwitchTransform(const ParseContext* context, int32_t parentIndex, TransformOp** list);
// The same, for a caller that already holds the parent's kind and list.
int32_t TakeSwitchTransformFrom(uint32_t parentKind, const TransformOp* parentList, TransformOp** list);

// The matrix of one operation.
AffineMatrix TransformMatrix(const TransformOp* op);
// P × T: applies T first, then P.
AffineMatrix MultiplyMatrix(const AffineMatrix& p, const AffineMatrix& t);
bool IsIdentity(const AffineMatrix& matrix);

// Pushes a node whose matrix is the top's (or the identity) times every
// operation of list, in order; list may be null. Marks the stack in use.
// -1 on exhaustion (the stack is unchanged).
int32_t PushTransform(ParseContext* context, uint32_t remaining, const TransformOp* list);
int32_t PushTransform(StackNode** top, uint32_t remaining, const TransformOp* list);
// Removes the top node; the context form clears stackInUse when the stack
// becomes empty.
void PopTransform(ParseContext* context);
void PopTransform(StackNode** top);
// Releases every node left on the stack.
void ReleaseTransformStack(StackNode** top);

#endif
