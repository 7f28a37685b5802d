// The path reader and the path data parser.
#include "readers/attributes.h"
#include "readers/readers.h"

#include "model/number.h"
#include "model/values.h"
#include "svgflt/status.h"

#include "basalt.h"

namespace {

constexpr uint32_t kFirstSegments = 15;
constexpr uint32_t kSegmentGrowth = 20;
// Digits beyond these are not part of a number's value.
constexpr size_t kMaxNumberCharacters = 31;

struct CommandInfo {
    char letter;
    uint32_t kind;      // PathSegmentKind
    uint32_t operands;  // values per segment
};

// Upper case first, then lower case, in the order the letters are numbered.
constexpr CommandInfo kCommands[] = {
    {'M', kSegmentMoveto, 2},    {'Z', kSegmentClosepath, 0}, {'L', kSegmentLine, 2},
    {'H', kSegmentLine, 1},      {'V', kSegmentLine, 1},      {'C', kSegmentCubic, 6},
    {'S', kSegmentCubic, 4},     {'Q', kSegmentQuadratic, 4}, {'T', kSegmentQuadratic, 2},
    {'A', kSegmentArc, 7},
};

struct Command {
    char letter = 0;  // upper case; 0 for none
    bool relative = false;
};

const CommandInfo* FindCommand(char letter) {
    for (const CommandInfo& info : kCommands)
        if (info.letter == letter) return &info;
    return nullptr;
}

char UpperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The letters of an unexpanded character reference ("&#xD;") cancel the
// current command, so that a number after them is refused.
bool IsReferenceLetter(char c) { return c == '#' || c == '&' || c == ';' || c == 'D' || c == 'x'; }

int32_t AppendSegment(PathData* data, PathSegment** segment) {
    if (data->count == data->capacity) {
        if (!data->segments) {
            data->segments = static_cast<PathSegment*>(BASALT_ALLOC_ZEROED(kFirstSegments, sizeof(PathSegment)));
            if (!data->segments) return StatusNoMemory;
            data->capacity = kFirstSegments;
        } else {
            const size_t capacity = GrownCapacity(data->capacity, kSegmentGrowth);
            if (capacity > UINT32_MAX || GrowZeroed(&data->segments, capacity, data->capacity) != StatusSuccess)
                return StatusNoMemory;
            data->capacity = static_cast<uint32_t>(capacity);
        }
    }
    *segment = &data->segments[data->count++];
    return StatusSuccess;
}

// Scans the number that starts at text[*pos]; *pos ends after it. -13 for
// a malformed number.
int32_t ScanNumber(std::string_view text, size_t* pos, double* value) {
    const size_t start = *pos;
    size_t i = start;
    bool mantissaDigit = false, point = false, exponent = false, exponentDigit = false;
    bool exponentMinus = false, exponentPlus = false;
    if (text[i] == '-') ++i;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            (exponent ? exponentDigit : mantissaDigit) = true;
        } else if (c == '.') {
            if (point || exponent) break;  // 0.5.5 is 0.5 then .5
            point = true;
        } else if (c == 'e') {
            if (exponent || !mantissaDigit) return StatusMissingArgument;
            exponent = true;
        } else if (c == '-') {
            if (!exponent) break;  // 10-20 is 10 then -20
            if (exponentDigit || exponentMinus) return StatusMissingArgument;
            exponentMinus = true;
        } else if (c == '+') {
            if (!exponent || exponentDigit || exponentPlus) return StatusMissingArgument;
            exponentPlus = true;
        } else if (c == 'E') {
            return StatusMissingArgument;
        } else {
            break;
        }
    }
    if (!mantissaDigit || (exponent && !exponentDigit)) return StatusMissingArgument;
    *pos = i;
    const size_t length = i - start < kMaxNumberCharacters ? i - start : kMaxNumberCharacters;
    *value = ReadDecimalPrefix(text.substr(start, length));
    return StatusSuccess;
}

// Puts value number n (from 1) of a segment into its field.
void StoreOperand(PathSegment* segment, char letter, uint32_t n, double value) {
    PathSegment::Operands& o = segment->operands;
    switch (letter) {
    case 'M': (n == 1 ? o.moveto.x : o.moveto.y) = value; break;
    case 'L': (n == 1 ? o.line.x : o.line.y) = value; break;
    case 'H': o.line.x = value; break;
    case 'V': o.line.y = value; break;
    case 'C': {
        double* fields[] = {&o.cubic.x1, &o.cubic.y1, &o.cubic.x2, &o.cubic.y2, &o.cubic.x, &o.cubic.y};
        *fields[n - 1] = value;
        break;
    }
    case 'S': {
        double* fields[] = {&o.cubic.x2, &o.cubic.y2, &o.cubic.x, &o.cubic.y};
        *fields[n - 1] = value;
        break;
    }
    case 'Q': {
        double* fields[] = {&o.quadratic.x1, &o.quadratic.y1, &o.quadratic.x, &o.quadratic.y};
        *fields[n - 1] = value;
        break;
    }
    case 'T': (n == 1 ? o.quadratic.x : o.quadratic.y) = value; break;
    case 'A':
        switch (n) {
        case 1: o.arc.rx = value; break;
        case 2: o.arc.ry = value; break;
        case 3: o.arc.rotation = value; break;
        case 4: o.arc.largeArc = value != 0 ? 1 : 0; break;
        case 5: o.arc.sweep = value != 0 ? 1 : 0; break;
        case 6: o.arc.x = value; break;
        default: o.arc.y = value; break;
        }
        break;
    default:
        break;
    }
}

void StartSegment(PathSegment* segment, const Command& command) {
    const CommandInfo* info = FindCommand(command.letter);
    segment->relative = command.relative ? 1 : 0;
    segment->kind = info->kind;
    if (command.letter == 'H') segment->operands.line.horizontalOnly = 1;
    if (command.letter == 'V') segment->operands.line.verticalOnly = 1;
    if (command.letter == 'S') segment->operands.cubic.smooth = 1;
    if (command.letter == 'T') segment->operands.quadratic.smooth = 1;
}

}  // namespace

int32_t ReadPathData(std::string_view text, PathData* data) {
    if (text.data() == nullptr || !data) return StatusMissingArgument;
    Command command;
    uint32_t n = 0;
    PathSegment* segment = nullptr;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const CommandInfo* info = FindCommand(UpperCase(c));
        const bool isLetter = info && (c == info->letter || c == static_cast<char>(info->letter - 'A' + 'a'));
        if (isLetter) {
            command.letter = info->letter;
            command.relative = c != info->letter;
            n = 0;
            ++i;
            if (command.letter == 'Z') {
                int32_t status = AppendSegment(data, &segment);
                if (status != StatusSuccess) return status;
                StartSegment(segment, command);
            }
            continue;
        }
        if (IsBlank(c) || c == ',') {
            ++i;
            continue;
        }
        if (IsReferenceLetter(c)) {
            command.letter = 0;
            ++i;
            continue;
        }
        if (!IsDigit(c) && c != '.' && c != '-') return StatusMissingArgument;
        double value = 0;
        int32_t status = ScanNumber(text, &i, &value);
        if (status != StatusSuccess) return status;
        // Numbers after Z have no operand to fill.
        if (command.letter == 0 || command.letter == 'Z') return StatusMissingArgument;
        if (n == FindCommand(command.letter)->operands) {
            // Further pairs after a moveto are lines.
            if (command.letter == 'M') command.letter = 'L';
            n = 0;
        }
        if (++n == 1) {
            status = AppendSegment(data, &segment);
            if (status != StatusSuccess) return status;
            StartSegment(segment, command);
        }
        StoreOperand(segment, command.letter, n, value);
    }
    return StatusSuccess;
}

namespace {

constexpr uint32_t kPathChain = kChainEvents | kChainColour | kChainPaint | kChainGeneral | kChainMarkers;

constexpr auto kPathTests = Tests<PathRecord>(
    Once<PathRecord>("id", Match::Caseless, ReadIdValue<PathRecord>),
    // Editors' own attributes, and one the chain of a path does not take.
    Ignored<PathRecord>("i:", Match::Prefix), Ignored<PathRecord>("font", Match::Prefix),
    Ignored<PathRecord>("a:", Match::Prefix), Ignored<PathRecord>("enable-background", Match::Prefix),
    Repeatable<PathRecord>("xml:", Match::Prefix, ReadXmlNames<PathRecord>), ConditionalTests<PathRecord>(),
    StyleTests<PathRecord>(), TransformTest<PathRecord>(),
    Once<PathRecord>("d", Match::Exact, ReadInto<&PathRecord::pathData, ReadPathData>),
    Once<PathRecord>("pathLength", Match::Exact, ReadInto<&PathRecord::pathLength, ReadNumberOrPercent>),
    Ignored<PathRecord>("title", Match::Exact), Ignored<PathRecord>("xmlns", Match::Prefix),
    ChainTest<PathRecord, kPathChain>());

// A path without data is refused even when an attribute failed before.
int32_t FinishPath(ReaderState& state, PathRecord& record, int32_t status) {
    if (!WasRead(state, kPathTests, "d")) return MissingAttribute(state, "d");
    return CascadeOnSuccess(state, record, status);
}

}  // namespace

int32_t ReadPathElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementPath, kPathTests,
                           {StartWithSwitchTransform<PathRecord>, FinishPath});
}
