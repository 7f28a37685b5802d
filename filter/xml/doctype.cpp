// The document type declaration: its syntax is checked, and only internal
// general entities are kept (in the document's entity table). External
// subsets are never fetched.
#include "xml/parser.h"

namespace AdvXMLParser {

namespace {

// Codes of the declaration's errors. kCodeDoctypeFirst (26) covers the
// declaration itself and anything unknown inside the internal subset.
enum DoctypeCode : uint32_t {
    kCodeDoctype = kCodeDoctypeFirst,
    kCodeExternalIdBlank = 27,       // SYSTEM or PUBLIC without white space after it
    kCodeSystemLiteral = 28,         // system literal without quotes
    kCodePublicLiteral = 29,         // public identifier without quotes or with a foreign character
    kCodeElementDeclaration = 30,    // <!ELEMENT without white space or name
    kCodeContentSpec = 31,           // malformed content model of an element declaration
    kCodeElementNotClosed = 32,      // <!ELEMENT not closed by ">"
    kCodeAttlistDeclaration = 33,    // <!ATTLIST without white space or name
    kCodeAttributeType = 34,         // unknown or malformed attribute type
    kCodeAttributeDefault = 35,      // malformed default declaration
    kCodeAttlistNotClosed = 36,      // <!ATTLIST not closed by ">"
    kCodeParameterReference = 37,    // "%" without a name or without ";"
    kCodeEntityDeclaration = 38,     // <!ENTITY without white space, name, value or ">"
    kCodeEntityValue = 39,           // entity declaration without value or external identifier
    kCodeNotationDeclaration = 40,   // malformed <!NOTATION
    kCodeNData = 41,                 // NDATA without white space or name
    kCodeModelTooDeep = 42           // content model nested beyond kMaxModelDepth
};
static_assert(static_cast<uint32_t>(kCodeModelTooDeep) == static_cast<uint32_t>(kCodeDoctypeLast), "declaration codes fill 26 to 42");

// Parenthesised content models nest through recursion; this bounds it.
constexpr uint32_t kMaxModelDepth = 256;

class DoctypeReader {
public:
    DoctypeReader(Document& document, Parser& parser) : document_(document), parser_(parser) {}

    void ReadAfterKeyword() {
        if (!parser_.SkipBlanks()) parser_.Fail(kCodeDoctype);
        if (parser_.ReadName().empty()) parser_.Fail(kCodeDoctype);
        parser_.SkipBlanks();
        if (ReadExternalId(false)) parser_.SkipBlanks();
        if (parser_.Match('[')) {
            ReadInternalSubset();
            parser_.SkipBlanks();
        }
        if (!parser_.Match('>')) parser_.Fail(kCodeDoctype);
    }

private:
    void RequireBlanks(uint32_t code) {
        if (!parser_.SkipBlanks()) parser_.Fail(code);
    }

    std::string_view RequireName(uint32_t code) {
        std::string_view name = parser_.ReadName();
        if (name.empty()) parser_.Fail(code);
        return name;
    }

    void ReadSystemLiteral() {
        std::string_view ignored;
        if (!parser_.ReadQuoted(&ignored)) parser_.Fail(kCodeSystemLiteral);
    }

    // Letters, digits, white space and -'()+,./:=?;!*#@$_% (the apostrophe
    // only between double quotes).
    void ReadPublicLiteral() {
        char quote = parser_.Peek();
        if (quote != '"' && quote != '\'') parser_.Fail(kCodePublicLiteral);
        parser_.Advance();
        while (!parser_.Match(quote)) {
            char c = parser_.Peek();
            if (c == '\0') parser_.Fail(kCodeEndOfText);
            bool allowed = chars::Is(c, chars::kPubid) || (c == '\'' && quote == '"');
            if (!allowed) parser_.Fail(kCodePublicLiteral);
            parser_.Advance();
        }
    }

    // SYSTEM literal, or PUBLIC literal literal; with publicAlone (notations)
    // the system literal after a public identifier may be left out.
    bool ReadExternalId(bool publicAlone) {
        if (parser_.Match("SYSTEM")) {
            RequireBlanks(kCodeExternalIdBlank);
            ReadSystemLiteral();
            return true;
        }
        if (!parser_.Match("PUBLIC")) return false;
        RequireBlanks(kCodeExternalIdBlank);
        ReadPublicLiteral();
        const char* afterPublic = parser_.Position();
        bool blank = parser_.SkipBlanks();
        char next = parser_.Peek();
        if (publicAlone && (!blank || (next != '"' && next != '\''))) {
            parser_.SetPosition(afterPublic);
            return true;
        }
        if (!blank) parser_.Fail(kCodeExternalIdBlank);
        ReadSystemLiteral();
        return true;
    }

    void ReadInternalSubset() {
        while (true) {
            parser_.SkipBlanks();
            if (parser_.Match(']')) return;
            if (parser_.Match("<!ELEMENT")) {
                ReadElementDeclaration();
            } else if (parser_.Match("<!ATTLIST")) {
                ReadAttlistDeclaration();
            } else if (parser_.Match("<!ENTITY")) {
                ReadEntityDeclaration();
            } else if (parser_.Match("<!NOTATION")) {
                ReadNotationDeclaration();
            } else if (parser_.Match('%')) {
                ReadReferenceTail(kCodeParameterReference);
            } else {
                parser_.Fail(kCodeDoctype);
            }
        }
    }

    // Name ";" after "&" or "%".
    void ReadReferenceTail(uint32_t code) {
        RequireName(code);
        if (!parser_.Match(';')) parser_.Fail(code);
    }

    static bool IsOccurrence(char c) { return c == '?' || c == '*' || c == '+'; }

    void ReadElementDeclaration() {
        RequireBlanks(kCodeElementDeclaration);
        RequireName(kCodeElementDeclaration);
        RequireBlanks(kCodeElementDeclaration);
        if (!parser_.Match("EMPTY") && !parser_.Match("ANY")) {
            if (!parser_.Match('(')) parser_.Fail(kCodeContentSpec);
            parser_.SkipBlanks();
            if (parser_.Match("#PCDATA")) {
                ReadMixedTail();
            } else {
                ReadGroupTail(1);
                if (IsOccurrence(parser_.Peek())) parser_.Advance();
            }
        }
        parser_.SkipBlanks();
        if (!parser_.Match('>')) parser_.Fail(kCodeElementNotClosed);
    }

    // After "(#PCDATA": ")" alone, or ("|" Name)* followed by ")*".
    void ReadMixedTail() {
        bool names = false;
        while (true) {
            parser_.SkipBlanks();
            if (parser_.Match('|')) {
                parser_.SkipBlanks();
                RequireName(kCodeContentSpec);
                names = true;
                continue;
            }
            if (!parser_.Match(')')) parser_.Fail(kCodeContentSpec);
            if (parser_.Match('*') || !names) return;
            parser_.Fail(kCodeContentSpec);
        }
    }

    // A content particle: a Name or a parenthesised group, then an optional
    // occurrence mark.
    void ReadParticle(uint32_t depth) {
        if (parser_.Match('(')) {
            ReadGroupTail(depth + 1);
        } else {
            RequireName(kCodeContentSpec);
        }
        if (IsOccurrence(parser_.Peek())) parser_.Advance();
    }

    // After "(": particles separated throughout by one kind of separator,
    // "|" for a choice or "," for a sequence, up to ")".
    void ReadGroupTail(uint32_t depth) {
        if (depth > kMaxModelDepth) parser_.Fail(kCodeModelTooDeep);
        char separator = 0;
        parser_.SkipBlanks();
        ReadParticle(depth);
        while (true) {
            parser_.SkipBlanks();
            if (parser_.Match(')')) return;
            char c = parser_.Peek();
            if ((c != '|' && c != ',') || (separator && c != separator)) parser_.Fail(kCodeContentSpec);
            separator = c;
            parser_.Advance();
            parser_.SkipBlanks();
            ReadParticle(depth);
        }
    }

    // "(" token ("|" token)* ")" where a token is a Name or, for
    // enumerations, a name token.
    void ReadTokenList(bool nameTokens) {
        if (!parser_.Match('(')) parser_.Fail(kCodeAttributeType);
        while (true) {
            parser_.SkipBlanks();
            std::string_view token = nameTokens ? parser_.ReadRun(chars::kName) : parser_.ReadName();
            if (token.empty()) parser_.Fail(kCodeAttributeType);
            parser_.SkipBlanks();
            if (parser_.Match(')')) return;
            if (!parser_.Match('|')) parser_.Fail(kCodeAttributeType);
        }
    }

    void ReadAttributeType() {
        // Longer keywords first where one is the prefix of another.
        static constexpr std::string_view kTypes[] = {"CDATA",  "IDREFS",   "IDREF",    "ID",
                                                      "ENTITIES", "ENTITY", "NMTOKENS", "NMTOKEN"};
        for (std::string_view type : kTypes) {
            if (parser_.Match(type)) return;
        }
        if (parser_.Match("NOTATION")) {
            RequireBlanks(kCodeAttributeType);
            ReadTokenList(false);
            return;
        }
        if (parser_.Peek() == '(') {
            ReadTokenList(true);
            return;
        }
        parser_.Fail(kCodeAttributeType);
    }

    void ReadAttributeValue() {
        char quote = parser_.Peek();
        if (quote != '"' && quote != '\'') parser_.Fail(kCodeAttributeDefault);
        parser_.Advance();
        while (!parser_.Match(quote)) {
            char c = parser_.Peek();
            if (c == '\0') parser_.Fail(kCodeEndOfText);
            if (c == '<') parser_.Fail(kCodeAttributeDefault);
            parser_.Advance();
        }
    }

    void ReadAttlistDeclaration() {
        RequireBlanks(kCodeAttlistDeclaration);
        RequireName(kCodeAttlistDeclaration);
        while (true) {
            bool blank = parser_.SkipBlanks();
            if (parser_.Match('>')) return;
            if (!blank || parser_.ReadName().empty()) parser_.Fail(kCodeAttlistNotClosed);
            RequireBlanks(kCodeAttributeType);
            ReadAttributeType();
            RequireBlanks(kCodeAttributeDefault);
            if (parser_.Match("#REQUIRED") || parser_.Match("#IMPLIED")) continue;
            if (parser_.Match("#FIXED")) RequireBlanks(kCodeAttributeDefault);
            ReadAttributeValue();
        }
    }

    // A quoted entity value. References inside are checked and kept as
    // written: the style parser expands general entities itself.
    bool ReadEntityValue(std::string_view* value) {
        char quote = parser_.Peek();
        if (quote != '"' && quote != '\'') return false;
        parser_.Advance();
        const char* start = parser_.Position();
        while (parser_.Peek() != quote) {
            char c = parser_.Peek();
            if (c == '\0') parser_.Fail(kCodeEndOfText);
            parser_.Advance();
            if (c == '%') {
                ReadReferenceTail(kCodeParameterReference);
            } else if (c == '&') {
                if (parser_.Match('#')) ReadCharacterReference();
                else ReadReferenceTail(kCodeBadReference);
            }
        }
        *value = std::string_view(start, static_cast<size_t>(parser_.Position() - start));
        parser_.Advance();
        return true;
    }

    // After "&#": decimal digits, or "x" and hexadecimal digits, then ";".
    void ReadCharacterReference() {
        if (parser_.Match('x')) {
            if (parser_.ReadRun(chars::kHex).empty()) parser_.Fail(kCodeHexWithoutDigit);
        } else {
            const char* start = parser_.Position();
            while (parser_.Peek() >= '0' && parser_.Peek() <= '9') parser_.Advance();
            if (parser_.Position() == start) parser_.Fail(kCodeDecimalWithoutDigit);
        }
        if (!parser_.Match(';')) parser_.Fail(kCodeBadReference);
    }

    void ReadEntityDeclaration() {
        RequireBlanks(kCodeEntityDeclaration);
        bool parameter = parser_.Match('%');
        if (parameter) RequireBlanks(kCodeEntityDeclaration);
        std::string_view name = RequireName(kCodeEntityDeclaration);
        RequireBlanks(kCodeEntityDeclaration);
        std::string_view value;
        if (ReadEntityValue(&value)) {
            if (!parameter) {
                EntityTable& table = document_.Entities();
                auto found = table.find(name);
                if (found != table.end()) {
                    found->second.assign(value);
                } else {
                    table.emplace(String(name), String(value));
                }
            }
        } else if (ReadExternalId(false)) {
            const char* afterId = parser_.Position();
            if (!parameter && parser_.SkipBlanks() && parser_.Match("NDATA")) {
                RequireBlanks(kCodeNData);
                RequireName(kCodeNData);
            } else {
                parser_.SetPosition(afterId);
            }
        } else {
            parser_.Fail(kCodeEntityValue);
        }
        parser_.SkipBlanks();
        if (!parser_.Match('>')) parser_.Fail(kCodeEntityDeclaration);
    }

    void ReadNotationDeclaration() {
        RequireBlanks(kCodeNotationDeclaration);
        RequireName(kCodeNotationDeclaration);
        RequireBlanks(kCodeNotationDeclaration);
        if (!ReadExternalId(true)) parser_.Fail(kCodeNotationDeclaration);
        parser_.SkipBlanks();
        if (!parser_.Match('>')) parser_.Fail(kCodeNotationDeclaration);
    }

    Document& document_;
    Parser& parser_;
};

}  // namespace

bool ReadDoctype(Document& document, Parser& parser) {
    if (!parser.Match("<!DOCTYPE")) return false;
    DoctypeReader(document, parser).ReadAfterKeyword();
    return true;
}

}  // namespace AdvXMLParser
