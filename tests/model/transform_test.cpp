/*
 * Follows a transform attribute from text to matrix. ReadTransformList turns the text into a
 * linked list of operations, PushTransform multiplies that list onto the matrix at the top of a
 * stack, and PopTransform removes the top again. TakeSwitchTransform gives a child of a switch
 * element its own copy of the parent's list. Lists belong to the caller, who releases them with
 * ReleaseTransformList; a push does not take them over. Several tests force an allocation to fail
 * to show that the earlier list or stack survives.
 */
#include "model/transform.h"

#include "model/context.h"
#include "model/payloads.h"

#include "basalt.h"
#include "svgflt/status.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Op {
    uint32_t kind;
    // Only the listed operands are compared, so a row may leave out the ones it does not care
    // about.
    std::vector<double> operands;  // the leading operands that matter
};

std::vector<Op> Read(const char* text, int32_t* status = nullptr) {
    // Must start as null, because ReadTransformList replaces whatever list the pointer already
    // holds.
    TransformOp* list = nullptr;
    int32_t result = ReadTransformList(text, &list);
    if (status) *status = result;
    std::vector<Op> ops;
    for (const TransformOp* op = list; op; op = op->next) {
        // Copies all six operands so that the list can be released before the caller looks at
        // them.
        ops.push_back({op->kind, std::vector<double>(op->operands, op->operands + 6)});
    }
    ReleaseTransformList(list);
    return ops;
}

TEST(ReadTransformList, FunctionsAndTheirNumbers) {
    // Omitted numbers get defaults: translate(10) has y = 0, but scale(2) repeats x and gives 2,
    // 2. Surplus numbers are dropped, except that a skew keeps the last one, so skewX(10 20)
    // yields 20. A word such as "foo" counts as 0 and still takes up its position, and the unit in
    // "45deg" is ignored. An unclosed "rotate(" still yields an operation, while an unknown name
    // yields none.
    const struct {
        const char* text;
        std::vector<Op> expected;
    } cases[] = {
        {"translate(10)", {{kTransformTranslate, {10, 0}}}},
        {"scale(2)", {{kTransformScale, {2, 2}}}},
        {"scale(2,3)", {{kTransformScale, {2, 3}}}},
        {"translate(10,20)scale(2)", {{kTransformTranslate, {10, 20}}, {kTransformScale, {2, 2}}}},
        {" rotate( 45deg , 1e1 ,-2 ) ", {{kTransformRotate, {45, 10, -2}}}},
        {"rotate(30.1)", {{kTransformRotate, {static_cast<float>(30.1), 0, 0}}}},
        {"matrix(1 2 3 4 5 6 7)", {{kTransformMatrix, {1, 2, 3, 4, 5, 6}}}},
        {"skewX(10 20)", {{kTransformSkewX, {20}}}},
        {"skewY(-5)", {{kTransformSkewY, {-5}}}},
        {"7 translate(1 2 3)", {{kTransformTranslate, {1, 2, 0}}}},  // numbers outside a function are dropped
        {"translate(foo,3)", {{kTransformTranslate, {0, 3}}}},
        {"Translate(5) rotate(", {{kTransformRotate, {0, 0, 0}}}},  // names are case-sensitive
        {" ,(\t)\n ", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        int32_t status = 0;
        std::vector<Op> ops = Read(c.text, &status);
        EXPECT_EQ(status, StatusSuccess) << c.text;
        ASSERT_EQ(ops.size(), c.expected.size()) << c.text;
        for (size_t i = 0; i < ops.size(); ++i) {
            EXPECT_EQ(ops[i].kind, c.expected[i].kind) << c.text;
            for (size_t k = 0; k < c.expected[i].operands.size(); ++k) {
                EXPECT_EQ(ops[i].operands[k], c.expected[i].operands[k]) << c.text << " operand " << k;
            }
        }
    }
    TransformOp* list = nullptr;
    // A view without data counts as missing, unlike "", which is a valid empty list in the table
    // above.
    EXPECT_EQ(ReadTransformList(std::string_view(), &list), StatusMissingArgument);
    EXPECT_EQ(ReadTransformList("scale(1)", nullptr), StatusMissingArgument);
}

TEST(ReadTransformList, ReplacesTheOldListAndKeepsItWhenMemoryRunsOut) {
    TransformOp* list = nullptr;
    ASSERT_EQ(ReadTransformList("scale(2)", &list), StatusSuccess);
    TransformOp* first = list;
    // The text needs two operations, so the failure strikes partway through. The old list must
    // still be in place, which means it is replaced only once the new one is complete.
    BasaltFailAllocationAt(2);
    EXPECT_EQ(ReadTransformList("translate(1) rotate(2)", &list), StatusNoMemory);
    BasaltFailAllocationAt(0);
    EXPECT_EQ(list, first);
    ASSERT_EQ(ReadTransformList("translate(1) rotate(2)", &list), StatusSuccess);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->kind, kTransformTranslate);
    // "none" is no known function, so it reads as an empty list and still replaces the old one.
    // That leaves null and nothing to release.
    ASSERT_EQ(ReadTransformList("none", &list), StatusSuccess);
    EXPECT_EQ(list, nullptr);
}

// Pushes the text's list, on top of the one from "below" if given, and returns the resulting top
// matrix. Each list is released right after its push, so the stack must not depend on it.
AffineMatrix Pushed(const char* text, const char* below = nullptr) {
    StackNode* top = nullptr;
    TransformOp* list = nullptr;
    if (below) {
        EXPECT_EQ(ReadTransformList(below, &list), StatusSuccess);
        EXPECT_EQ(PushTransform(&top, 1, list), StatusSuccess);
        ReleaseTransformList(list);
        list = nullptr;
    }
    EXPECT_EQ(ReadTransformList(text, &list), StatusSuccess);
    EXPECT_EQ(PushTransform(&top, 2, list), StatusSuccess);
    ReleaseTransformList(list);
    AffineMatrix m = top->matrix;
    // The lower entry was pushed with 1, so 2 confirms that the matrix came from the newer one.
    EXPECT_EQ(top->remaining, 2u);
    ReleaseTransformStack(&top);
    EXPECT_EQ(top, nullptr);
    return m;
}

TEST(PushTransform, ComposesInWrittenOrder) {
    // The function written last acts on a point first: scaling happens before the move, so e stays
    // 10. In the opposite order it would be 20.
    AffineMatrix m = Pushed("translate(10,20)scale(2)");
    EXPECT_EQ(m.a, 2);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.c, 0);
    EXPECT_EQ(m.d, 2);
    EXPECT_EQ(m.e, 10);
    EXPECT_EQ(m.f, 20);

    m = Pushed("scale(2)", "translate(5,5)");  // the parent's matrix applies last
    EXPECT_EQ(m.a, 2);
    EXPECT_EQ(m.e, 5);
    // Here the parent's scale also stretches the child's offset: 2 * 5 = 10.
    m = Pushed("translate(5,5)", "scale(2)");
    EXPECT_EQ(m.e, 10);

    // A skew is kept in the list but adds nothing to the matrix, so the parent's passes through
    // unchanged.
    m = Pushed("skewX(30)", "translate(5,5)");
    EXPECT_TRUE(m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 5 && m.f == 5);

    m = Pushed("matrix(1,2,3,4,5,6)");
    EXPECT_TRUE(m.a == 1 && m.b == 2 && m.c == 3 && m.d == 4 && m.e == 5 && m.f == 6);
    EXPECT_TRUE(IsIdentity(Pushed("")));
    EXPECT_TRUE(IsIdentity(Pushed("skewY(45)")));
    // The identity test is exact, without a tolerance. The row also shows that translate keeps
    // double precision, since 1e-300 would become 0 as a float.
    EXPECT_FALSE(IsIdentity(Pushed("translate(0,1e-300)")));
}

TEST(PushTransform, RotationIsComputedInSinglePrecision) {
    // Repeats the narrowing step by step, angle to float and then radians to float, because the
    // comparisons below demand exact equality. In double precision the cosine would differ.
    const float radians = static_cast<float>(static_cast<float>(90) * 0.017453292519943295);
    const float cosine = std::cos(radians);
    ASSERT_NEAR(cosine, -4.371139e-8, 1e-13);

    AffineMatrix m = Pushed("rotate(90)");
    EXPECT_EQ(m.a, static_cast<double>(cosine));
    EXPECT_EQ(m.d, static_cast<double>(cosine));
    EXPECT_EQ(m.b, 1);
    EXPECT_EQ(m.c, -1);
    EXPECT_EQ(m.e, 0);
    EXPECT_EQ(m.f, 0);

    // Turning about (10, 0) gives e = 10 - cos * 10 and f = -sin * 10, hence about 10 and -10. The
    // tiny cosine error remains in e, as the exact check shows.
    m = Pushed("rotate(90,10,0)");
    EXPECT_NEAR(m.e, 10, 1e-6);
    EXPECT_NEAR(m.f, -10, 1e-6);
    EXPECT_EQ(m.e, 10 - static_cast<double>(cosine) * 10);
}

TEST(PushTransform, ContextStackInUseAndExhaustion) {
    auto context = std::make_unique<ParseContext>();
    TransformOp* list = nullptr;
    ASSERT_EQ(ReadTransformList("translate(3)", &list), StatusSuccess);
    ASSERT_EQ(PushTransform(context.get(), 1, list), StatusSuccess);
    EXPECT_EQ(context->stackInUse, 1u);
    ASSERT_EQ(PushTransform(context.get(), 4, nullptr), StatusSuccess);
    EXPECT_EQ(context->transformStack->matrix.e, 3) << "a null list keeps the top's matrix";

    BasaltFailAllocationAt(1);
    EXPECT_EQ(PushTransform(context.get(), 1, list), StatusNoMemory);
    BasaltFailAllocationAt(0);
    // Still the 4 of the last good push, so the failed one added no entry.
    EXPECT_EQ(context->transformStack->remaining, 4u);

    // Removes the whole entry at once, although its remaining count is 4.
    PopTransform(context.get());
    EXPECT_EQ(context->stackInUse, 1u);
    PopTransform(context.get());
    EXPECT_EQ(context->stackInUse, 0u);
    EXPECT_EQ(context->transformStack, nullptr);
    PopTransform(context.get());  // popping an empty stack is harmless
    ReleaseTransformList(list);
}

TEST(TakeSwitchTransform, OnlyASwitchParentHandsOverItsList) {
    GroupRecord switchRecord{};
    ASSERT_EQ(ReadTransformList("scale(2) translate(1,1)", &switchRecord.transform), StatusSuccess);
    ElementRecord slots[2]{};
    slots[0].kind = kElementSwitch;
    slots[0].payload = &switchRecord;
    slots[0].parentIndex = -1;
    slots[1].kind = kElementG;
    // Shares the switch's payload, so only the element kind can keep this slot from handing over a
    // list.
    slots[1].payload = &switchRecord;
    auto context = std::make_unique<ParseContext>();
    context->elements = slots;
    context->elementCount = 2;

    TransformOp* list = nullptr;
    ASSERT_EQ(TakeSwitchTransform(context.get(), 0, &list), StatusSuccess);
    ASSERT_NE(list, nullptr);
    EXPECT_NE(list, switchRecord.transform) << "every node is copied";
    EXPECT_EQ(list->kind, kTransformScale);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->kind, kTransformTranslate);
    EXPECT_EQ(list->next->next, nullptr);

    // The element's own transform attribute later replaces the copy.
    ASSERT_EQ(ReadTransformList("rotate(5)", &list), StatusSuccess);
    EXPECT_EQ(list->kind, kTransformRotate);
    EXPECT_EQ(list->next, nullptr);

    // No parent, a parent that is not a switch, and an index beyond the two elements: each
    // succeeds and leaves the caller's list alone.
    for (int32_t parent : {-1, 1, 7}) {
        EXPECT_EQ(TakeSwitchTransform(context.get(), parent, &list), StatusSuccess);
        EXPECT_EQ(list->kind, kTransformRotate) << "parent " << parent;
    }

    ReleaseTransformList(list);
    list = nullptr;
    // The list has two nodes, so the second copy fails after the first was made. The caller must
    // still see null and not half a list.
    BasaltFailAllocationAt(2);
    EXPECT_EQ(TakeSwitchTransform(context.get(), 0, &list), StatusNoMemory);
    BasaltFailAllocationAt(0);
    EXPECT_EQ(list, nullptr);
    ReleaseTransformList(switchRecord.transform);
}

}  // namespace
