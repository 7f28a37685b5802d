/*
 * Turns the text of a transform attribute into a linked list of operations and folds such lists
 * into affine matrices kept on a stack. Parsing splits the text into words: a function name opens
 * a node, and the numbers after it fill that node's operands by position. Copying a list lets a
 * child of a switch start from its parent's operations. A push multiplies the matrix on top by the
 * list's operations, so a stack node holds the product of everything below it and a pop brings
 * back the enclosing matrix. Each push therefore needs its own pop, or the final release of the
 * stack.
 */
#include "model/transform.h"

#include "model/context.h"
#include "model/number.h"
#include "model/payloads.h"

#include "basalt.h"
#include "svgflt/status.h"

#include <cmath>

namespace {

struct FunctionName {
    std::string_view name;
    TransformKind kind;
};
// Names are matched in their exact case: "skewx" is no function name and counts as a stray word
// given to the function before it.
constexpr FunctionName kFunctions[] = {
    {"matrix", kTransformMatrix}, {"translate", kTransformTranslate}, {"scale", kTransformScale},
    {"rotate", kTransformRotate}, {"skewX", kTransformSkewX},         {"skewY", kTransformSkewY},
};

constexpr double kRadiansPerDegree = 0.017453292519943295;

// Parentheses and commas separate words just as blanks do, so "translate(10,5)" splits into
// "translate", "10" and "5".
constexpr bool IsTransformSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '(' || c == ')' || c == ',';
}

// The zeroed block is what makes omitted operands 0 and next null: rotate(45) turns about 0, 0
// without further code. Null when memory is exhausted.
TransformOp* NewOp(TransformKind kind) {
    auto* op = static_cast<TransformOp*>(BASALT_ALLOC_ZEROED(1, sizeof(TransformOp)));
    if (op) op->kind = kind;
    return op;
}

// Places the index-th number given to a function.
void TakeOperand(TransformOp* op, uint32_t index, double value) {
    switch (op->kind) {
        case kTransformTranslate:
            if (index < 2) op->operands[index] = value;
            break;
        case kTransformScale:
            // The first number sets both factors and a second one overwrites sy: scale(2) gives 2,
            // 2 and scale(2,3) gives 2, 3.
            if (index == 0) op->operands[0] = op->operands[1] = value;
            if (index == 1) op->operands[1] = value;
            break;
        case kTransformRotate:
            // The angle is held in single precision, as the matrices built
            // from it have always been.
            if (index == 0) op->operands[0] = static_cast<float>(value);
            if (index == 1 || index == 2) op->operands[index] = value;
            break;
        case kTransformSkewX:
        case kTransformSkewY:
            op->operands[0] = value;  // the last number given counts
            break;
        case kTransformMatrix:
            if (index < 6) op->operands[index] = value;
            break;
        default: break;
    }
}

}  // namespace

void ReleaseTransformList(TransformOp* list) {
    while (list) {
        // The link is read before its node is freed.
        TransformOp* next = list->next;
        BASALT_FREE(list);
        list = next;
    }
}

int32_t ReadTransformList(std::string_view text, TransformOp** list) {
    if (text.data() == nullptr || !list) return StatusMissingArgument;
    // The new list grows apart from *list, so running out of memory halfway leaves the caller's
    // list as it was.
    TransformOp* head = nullptr;
    TransformOp* current = nullptr;
    uint32_t numbers = 0;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsTransformSeparator(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !IsTransformSeparator(text[i])) ++i;
        // Nothing but separators was left, such as the ")" that closes the last function.
        if (i == start) break;
        std::string_view token = text.substr(start, i - start);

        const FunctionName* function = nullptr;
        for (const FunctionName& candidate : kFunctions) {
            if (token == candidate.name) function = &candidate;
        }
        // A number that comes before the first function name has no node to go to and is dropped.
        if (function) {
            TransformOp* op = NewOp(function->kind);
            if (!op) {
                ReleaseTransformList(head);
                return StatusNoMemory;
            }
            if (current) {
                current->next = op;
            } else {
                head = op;
            }
            current = op;
            numbers = 0;
        } else if (current) {
            // Not checked: "45deg" counts as 45 and a stray word as 0.
            TakeOperand(current, numbers, ReadDecimalPrefix(token));
            // The count stops at its maximum; wrapping to 0 would send a later number into the
            // first operand again.
            if (numbers < UINT32_MAX) ++numbers;
        }
    }
    ReleaseTransformList(*list);
    *list = head;
    return StatusSuccess;
}

// *copy is overwritten without being released, so it must not own a list on entry. A null source
// gives an empty list and success.
int32_t CopyTransformList(const TransformOp* source, TransformOp** copy) {
    if (!copy) return StatusMissingArgument;
    *copy = nullptr;
    // Points at the link to fill next, first *copy and then the next field of the newest node,
    // which keeps the order and spares a special case for the head.
    TransformOp** tail = copy;
    for (; source; source = source->next) {
        auto* op = static_cast<TransformOp*>(BASALT_ALLOC(1, sizeof(TransformOp)));
        if (!op) {
            ReleaseTransformList(*copy);
            *copy = nullptr;
            return StatusNoMemory;
        }
        *op = *source;
        // The assignment also copied the source's link. Left in place, it would make the clean-up
        // after a failed allocation free the source's own nodes.
        op->next = nullptr;
        *tail = op;
        tail = &op->next;
    }
    return StatusSuccess;
}

int32_t TakeSwitchTransformFrom(uint32_t parentKind, const TransformOp* parentList, TransformOp** list) {
    if (!list) return StatusMissingArgument;
    if (parentKind != kElementSwitch) return StatusSuccess;
    TransformOp* copy = nullptr;
    int32_t status = CopyTransformList(parentList, &copy);
    if (status != StatusSuccess) return status;
    // Released only once the copy is complete, so exhaustion keeps the old list. A switch without
    // a transform leaves *list null.
    ReleaseTransformList(*list);
    *list = copy;
    return StatusSuccess;
}

int32_t TakeSwitchTransform(const ParseContext* context, int32_t parentIndex, TransformOp** list) {
    if (!context || !list) return StatusMissingArgument;
    if (parentIndex < 0 || parentIndex >= context->elementCount) return StatusSuccess;
    const ElementRecord& parent = context->elements[parentIndex];
    // The payload is taken as a GroupRecord only after the kind has been checked.
    const GroupRecord* group = parent.kind == kElementSwitch ? PayloadAs<GroupRecord>(&parent) : nullptr;
    if (!group) return StatusSuccess;
    return TakeSwitchTransformFrom(parent.kind, group->transform, list);
}

AffineMatrix TransformMatrix(const TransformOp* op) {
    AffineMatrix t = kIdentityMatrix;
    if (!op) return t;
    const double* v = op->operands;
    switch (op->kind) {
        case kTransformTranslate:
            t.e = v[0];
            t.f = v[1];
            break;
        case kTransformScale:
            t.a = v[0];
            t.d = v[1];
            break;
        case kTransformRotate: {
            // Radians rounded to single precision and single-precision
            // trigonometry: rotate(90) gives a cosine of about -4.4e-8, not 0.
            const float radians = static_cast<float>(static_cast<float>(v[0]) * kRadiansPerDegree);
            const float cf = std::cos(radians);
            const float sf = std::sin(radians);
            const double cx = v[1];
            const double cy = v[2];
            t.a = cf;
            t.b = sf;
            t.c = -sf;
            t.d = cf;
            // e and f keep the centre in place: rotate(90,10,0) gives e near 10 and f near -10, so
            // the point 10, 0 maps back to 10, 0.
            t.e = cx - cf * cx + sf * cy;
            t.f = cy - sf * cx - cf * cy;
            break;
        }
        case kTransformMatrix: t = AffineMatrix{v[0], v[1], v[2], v[3], v[4], v[5]}; break;
        default: break;  // skewX and skewY are kept but do not move anything
    }
    return t;
}

// The order matters: with P a translation by 10 along x and T a scale by 2, x = 1 goes to 12,
// while the swapped product sends it to 22.
AffineMatrix MultiplyMatrix(const AffineMatrix& p, const AffineMatrix& t) {
    return AffineMatrix{
        p.a * t.a + p.c * t.b, p.b * t.a + p.d * t.b,       p.a * t.c + p.c * t.d,
        p.b * t.c + p.d * t.d, p.a * t.e + p.c * t.f + p.e, p.b * t.e + p.d * t.f + p.f,
    };
}

// Compares exactly, without a tolerance: the single-precision sine of rotate(360) is not quite 0,
// so its matrix is not an identity here.
bool IsIdentity(const AffineMatrix& m) { return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0; }

int32_t PushTransform(StackNode** top, uint32_t remaining, const TransformOp* list) {
    if (!top) return StatusMissingArgument;
    auto* node = static_cast<StackNode*>(BASALT_ALLOC_ZEROED(1, sizeof(StackNode)));
    if (!node) return StatusNoMemory;
    // Starting from the enclosing matrix makes the result cumulative; a null list pushes a plain
    // copy of it, so pushes and pops stay paired.
    AffineMatrix m = *top ? (*top)->matrix : kIdentityMatrix;
    for (const TransformOp* op = list; op; op = op->next) m = MultiplyMatrix(m, TransformMatrix(op));
    node->remaining = remaining;
    node->matrix = m;
    node->below = *top;
    *top = node;
    return StatusSuccess;
}

int32_t PushTransform(ParseContext* context, uint32_t remaining, const TransformOp* list) {
    if (!context) return StatusMissingArgument;
    int32_t status = PushTransform(&context->transformStack, remaining, list);
    // Raised only after a successful push, so that a failure leaves the flag in step with the
    // stack.
    if (status == StatusSuccess) context->stackInUse = 1;
    return status;
}

void PopTransform(StackNode** top) {
    if (!top || !*top) return;
    StackNode* node = *top;
    *top = node->below;
    BASALT_FREE(node);
}

void PopTransform(ParseContext* context) {
    if (!context) return;
    PopTransform(&context->transformStack);
    if (!context->transformStack) context->stackInUse = 0;
}

// Leaves *top null, so a second call does nothing.
void ReleaseTransformStack(StackNode** top) {
    while (top && *top) PopTransform(top);
}
