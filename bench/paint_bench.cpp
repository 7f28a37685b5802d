// Painting speed: a drawing of 100,000 mixed objects painted into a
// 1024 x 1024 bitmap, the time per paint in milliseconds.
#include "basalt.h"
#include "tracery.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Each of the eight slots in AddMixed gets 12,500 objects: 25,000 rectangles, 25,000 polygons,
// 12,500 each of ellipses, lines and paths, and a last slot of 1,250 texts and 11,250 polylines.
constexpr int kObjects = 100000;
constexpr int kSide = 1024;

// A small fixed generator, so every run paints the same drawing.
struct Random {
    // The draws form one sequence shared by all objects, so adding or removing a single Next()
    // call changes every object after it and makes earlier timings incomparable.
    uint32_t state = 12345;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        // The low bits of a generator with a power-of-two modulus repeat quickly, so the lowest
        // eight are dropped and 24 bits remain.
        return state >> 8;
    }
    // Ranges over [0, 1): the largest draw, 2^24 - 1, still divides to less than 1.
    double Unit() { return Next() / double(1u << 24); }
};

// Record needs a header member with size and kind. Both are written after TraceryInitObject, so
// they hold whatever that call stores there.
template <typename Record>
Record Prepared(uint32_t kind) {
    Record record;
    std::memset(&record, 0, sizeof(record));
    TraceryInitObject(&record);
    record.header.size = sizeof(Record);
    record.header.kind = kind;
    return record;
}

VectorPoint At(double x, double y) {
    VectorPoint point{};
    point.x = x;
    point.y = y;
    return point;
}

VectorPen MakePen(Random& random) {
    VectorPen pen{};
    pen.size = sizeof(pen);
    // One pen in four is null. The others take a second draw for a style from 0 to 4, so a pen
    // uses three or four draws in total.
    pen.style = random.Next() % 4 == 0 ? TRACERY_PEN_NULL : (random.Next() % 5) | TRACERY_PEN_CAP_SQUARE;
    pen.width = 1 + random.Next() % 3;
    pen.fixedWord = 0x10000;
    pen.color = random.Next() & 0xFFFFFF;
    return pen;
}

VectorBrush MakeBrush(Random& random) {
    VectorBrush brush{};
    // Of the ten choices, 0 and 1 give a blend, 2 a hatch and 3 to 9 a solid brush.
    const uint32_t choice = random.Next() % 10;
    if (choice < 2) {
        brush.blend.size = TRACERY_BRUSH_BLEND_SIZE;
        brush.blend.form = 2;
        brush.blend.firstColor = random.Next() & 0xFFFFFF;
        brush.blend.secondColor = random.Next() & 0xFFFFFF;
        brush.blend.level = 255;
        brush.blend.pattern = choice == 0 ? random.Next() % 8 : 30;
        return brush;
    }
    brush.plain.size = TRACERY_BRUSH_PLAIN_SIZE;
    brush.plain.style = choice == 2 ? TRACERY_BRUSH_HATCHED : TRACERY_BRUSH_SOLID;
    // Drawn for solid brushes too, so both plain styles use the same number of draws.
    brush.plain.hatch = random.Next() % 6;
    brush.plain.color = random.Next() & 0xFFFFFF;
    return brush;
}

void AddMixed(VectorHandle* drawing, Random& random, int index) {
    const double x = random.Unit() * 1000, y = random.Unit() * 1000;
    // Sizes lie in [2, 22) and positions in [0, 1000), so a path, three sizes wide, can reach past
    // the bitmap's right edge at 1024.
    const double size = 2 + random.Unit() * 20;
    switch (index % 8) {
    case 0:
    case 1: {
        auto rect = Prepared<RectObject>(RectObjectKind);
        rect.first = At(x, y);
        rect.opposite = At(x + size, y + size * 0.7);
        rect.pen = MakePen(random);
        rect.brush = MakeBrush(random);
        TraceryAddObject(drawing, nullptr, RectObjectKind, &rect, nullptr);
        break;
    }
    case 2: {
        auto circle = Prepared<EllipseObject>(EllipseObjectKind);
        circle.centre = At(x, y);
        circle.radiusX = size / 2;
        circle.radiusY = size / 3;
        circle.pen = MakePen(random);
        circle.brush = MakeBrush(random);
        TraceryAddObject(drawing, nullptr, EllipseObjectKind, &circle, nullptr);
        break;
    }
    case 3: {
        auto line = Prepared<LineObject>(LineObjectKind);
        line.start = At(x, y);
        line.end = At(x + size, y - size);
        line.pen = MakePen(random);
        // Drops whatever style MakePen drew and keeps the bits outside the mask. A line gets no
        // brush here, so only its pen can show it.
        line.pen.style &= ~TRACERY_PEN_STYLE_MASK;
        TraceryAddObject(drawing, nullptr, LineObjectKind, &line, nullptr);
        break;
    }
    case 4:
    case 5: {
        VectorPoint points[5];
        for (int i = 0; i < 5; ++i) points[i] = At(x + random.Unit() * size, y + random.Unit() * size);
        auto polygon = Prepared<PolygonObject>(PolygonObjectKind);
        // The array is local to this case, so the record's pointer is valid only until the block
        // ends, after the add has returned.
        polygon.points = points;
        polygon.count = 5;
        polygon.pen = MakePen(random);
        polygon.brush = MakeBrush(random);
        polygon.fillMode = 1 + random.Next() % 2;
        TraceryAddObject(drawing, nullptr, PolygonObjectKind, &polygon, nullptr);
        break;
    }
    case 6: {
        // One start point and three Bezier points make a single cubic, with its control points on
        // opposite sides of the line between its ends.
        VectorPoint points[4] = {At(x, y), At(x + size, y + size), At(x + 2 * size, y - size), At(x + 3 * size, y)};
        uint8_t types[4] = {TRACERY_PT_MOVETO, TRACERY_PT_BEZIERTO, TRACERY_PT_BEZIERTO,
                            TRACERY_PT_BEZIERTO | TRACERY_PT_CLOSE};
        auto path = Prepared<PathObject>(PathObjectKind);
        path.points = points;
        path.types = types;
        path.count = 4;
        path.pen = MakePen(random);
        path.brush = MakeBrush(random);
        TraceryAddObject(drawing, nullptr, PathObjectKind, &path, nullptr);
        break;
    }
    default: {
        // One object in 80 is a text run, the rest of this slot small polylines.
        if (index % 80 == 7) {
            auto text = Prepared<TextObject>(TextObjectKind);
            text.anchor = At(x, y);
            // The field wants a mutable pointer, but this is a string literal: nothing may write
            // through it.
            text.text = const_cast<char16_t*>(u"Label 42");
            text.flags = 4 | TRACERY_TEXT_ONE_COLOUR;
            text.height = 6 + size / 2;
            text.pen = MakePen(random);
            // Replaces the style only after MakePen has taken its draws; the brush alone colours
            // the text.
            text.pen.style = TRACERY_PEN_NULL;
            text.brush = MakeBrush(random);
            text.fontSize = 92;
            // Text indices step by 80, so weights alternate: 7 is bold, 87 regular, 167 bold.
            text.font.weight = index % 160 == 7 ? 700 : 400;
            std::memcpy(text.font.faceName, u"Arial", sizeof(u"Arial"));
            TraceryAddObject(drawing, nullptr, TextObjectKind, &text, nullptr);
        } else {
            VectorPoint points[3] = {At(x, y), At(x + size, y), At(x + size, y + size)};
            auto polyline = Prepared<PolylineObject>(PolylineObjectKind);
            polyline.points = points;
            polyline.count = 3;
            polyline.pen = MakePen(random);
            TraceryAddObject(drawing, nullptr, PolylineObjectKind, &polyline, nullptr);
        }
    }
    }
}

// The drawing and the bitmap are built once, outside the timed loop. Each run starts a new Random
// from the same seed, so both painting options get the same objects.
void BM_PaintMixedDrawing(benchmark::State& state) {
    VectorHandle drawing;
    std::memset(&drawing, 0, sizeof(drawing));
    TraceryInit(&drawing);
    Random random;
    for (int i = 0; i < kObjects; ++i) AddMixed(&drawing, random, i);
    TraceryFinishDrawing(&drawing, nullptr);
    TraceryResetViewState(&drawing, nullptr);
    TracerySetDefaultView(&drawing, nullptr);
    drawing.paintOption = static_cast<uint32_t>(state.range(0));

    BitmapHandle bitmap;
    std::memset(&bitmap, 0, sizeof(bitmap));
    BasaltInitBitmap(&bitmap, 284, kSide, kSide, 24);
    BasaltAllocBitmap(&bitmap, 1);
    // Set after TracerySetDefaultView, so that call cannot replace the extent that matches the
    // bitmap.
    drawing.viewRight = kSide;
    drawing.viewBottom = kSide;
    BasaltDeviceContext* dc = BasaltCreateBitmapDC(&bitmap);
    for (auto _ : state) {
        // Clearing is inside the timed loop, so its cost, about 3 MB of pixels, counts towards
        // each paint.
        BasaltFillBitmap(&bitmap, 0xFFFFFF);
        if (TraceryPaint(dc, &drawing, 1) != 1) state.SkipWithError("painting failed");
    }
    state.counters["objects"] = kObjects;
    // The device context was made from the bitmap, so it goes first.
    BasaltDeleteBitmapDC(dc);
    BasaltFreeBitmap(&bitmap);
    TraceryFree(&drawing);
}
// Argument: the painting option (0 anti-aliased, 1 pixel-exact).
BENCHMARK(BM_PaintMixedDrawing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
