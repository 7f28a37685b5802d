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

namespace {

// The arc flags of SVG's path grammar: one character, 0 or 1, which needs
// nothing after it ("a25 25 0 10 -25 25" holds the flags 1 and 0).
bool IsArcFlag(const Command& command, uint32_t n) {
    return command.letter == 'A' && (n == 4 || n == 5);
}

// The length of the character reference of white space ("&#x20;", "&#9;")
// that text starts with; 0 when it starts with anything else.
size_t BlankReferenceLength(std::string_view text) {
    if (text.size() < 4 || text[0] != '&' || text[1] != '#') return 0;
    const bool hex = text[2] == 'x';
    uint32_t code = 0;
    size_t i = hex ? 3 : 2;
    const size_t digitsFrom = i;
    for (; i < text.size() && i < 12 && text[i] != ';'; ++i) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
        else return 0;
        code = code * (hex ? 16 : 10) + digit;
    }
    if (i == digitsFrom || i >= text.size() || text[i] != ';') return 0;
    return code == 0x20 || code == 0x9 || code == 0xA || code == 0xD ? i + 1 : 0;
}

// Where a reading stopped: the command and how many of its operands the
// last segment holds.
struct PathProgress {
    char letter = 0;
    uint32_t n = 0;
};

int32_t ReadPathDataAs(std::string_view text, PathData* data, bool svgGrammar, PathProgress* progress) {
    if (text.data() == nullptr || !data) return StatusMissingArgument;
    Command command;
    uint32_t n = 0;
    struct Report {
        PathProgress* out;
        const Command& command;
        const uint32_t& n;
        ~Report() {
            if (out) *out = PathProgress{command.letter, n};
        }
    } report{progress, command, n};
    bool started = false;  // a command letter has been read
    PathSegment* segment = nullptr;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const CommandInfo* info = FindCommand(UpperCase(c));
        const bool isLetter = info && (c == info->letter || c == static_cast<char>(info->letter - 'A' + 'a'));
        if (isLetter) {
            // By SVG's grammar a segment short of its operands is an error,
            // and so is data that does not start with a moveto.
            if (svgGrammar && command.letter && n > 0 && n < FindCommand(command.letter)->operands)
                return StatusMissingArgument;
            if (svgGrammar && !command.letter && !started && info->letter != 'M') return StatusMissingArgument;
            started = true;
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
        if (svgGrammar && c == '&') {
            // The value as written: a character reference of white space
            // separates like the space itself.
            const size_t skipped = BlankReferenceLength(text.substr(i));
            if (skipped == 0) return StatusMissingArgument;
            i += skipped;
            continue;
        }
        if (svgGrammar && IsReferenceLetter(c)) return StatusMissingArgument;
        if (IsReferenceLetter(c)) {
            command.letter = 0;
            ++i;
            continue;
        }
        if (!IsDigit(c) && c != '.' && c != '-') return StatusMissingArgument;
        double value = 0;
        int32_t status = StatusSuccess;
        const uint32_t operands = command.letter ? FindCommand(command.letter)->operands : 0;
        if (svgGrammar && IsArcFlag(command, n == operands ? 1 : n + 1)) {
            if (c != '0' && c != '1') return StatusMissingArgument;
            value = c - '0';
            ++i;
        } else {
            status = ScanNumber(text, &i, &value);
            if (status != StatusSuccess) return status;
        }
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

}  // namespace

int32_t ReadPathData(std::string_view text, PathData* data) { return ReadPathDataAs(text, data, false, nullptr); }

// SVG draws a path up to its last whole segment: one short of its operands
// is dropped, and the data that ends in it is in error.
int32_t ReadSvgPathData(std::string_view text, PathData* data) {
    PathProgress progress;
    int32_t status = ReadPathDataAs(text, data, true, &progress);
    if (status == StatusNoMemory || !data) return status;
    if (progress.letter && progress.letter != 'Z' && progress.n > 0 &&
        progress.n < FindCommand(progress.letter)->operands && data->count > 0) {
        --data->count;
        if (status == StatusSuccess) status = StatusMissingArgument;
    }
    return status;
}

namespace {

// The lenient reading takes path data by SVG's own grammar; the toolkit's
// reading keeps its number-by-number one.
int32_t ReadPathD(ReaderState& state, PathRecord& record, std::string_view, std::string_view value) {
    return IsLenientRead(state.context) ? ReadSvgPathData(value, &record.pathData)
                                        : ReadPathData(value, &record.pathData);
}

constexpr uint32_t kPathChain = kChainEvents | kChainColour | kChainPaint | kChainGeneral | kChainMarkers;

constexpr auto kPathTests = Tests<PathRecord>(
    Once<PathRecord>("id", Match::Caseless, ReadIdValue<PathRecord>),
    // Editors' own attributes, and one the chain of a path does not take.
    Ignored<PathRecord>("i:", Match::Prefix), Ignored<PathRecord>("font", Match::Prefix),
    Ignored<PathRecord>("a:", Match::Prefix), Ignored<PathRecord>("enable-background", Match::Prefix),
    Repeatable<PathRecord>("xml:", Match::Prefix, ReadXmlNames<PathRecord>), ConditionalTests<PathRecord>(),
    StyleTests<PathRecord>(), TransformTest<PathRecord>(),
    Once<PathRecord>("d", Match::Exact, ReadPathD),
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
