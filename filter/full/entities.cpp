// Internal entities for the full mode: the entities a document declares in
// its internal subset, expanded where the document names them in content
// and attribute values, as an XML processor that reads the internal subset
// does. The XML reader itself keeps such a reference as a node, which the
// toolkit's reading requires; the full mode reads the expanded text instead.
#include "full/picture.h"

#include "model/limits.h"

#include <cstring>

namespace {

constexpr int kMaxNesting = 8;  // an entity naming an entity, and so on

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsPredefined(std::string_view name) {
    return name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
}

class Expander {
public:
    Expander(const AdvXMLParser::EntityTable& entities, uint64_t budget) : entities_(entities), left_(budget) {}

    // Appends text with the references it holds expanded; quote is the
    // delimiter of the attribute value being written, or 0 in content.
    bool Append(std::string_view text, char quote, int depth) {
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '&' && i + 1 < text.size() && text[i + 1] != '#') {
                size_t end = i + 1;
                while (end < text.size() && IsNameChar(text[end])) ++end;
                const std::string_view name = text.substr(i + 1, end - i - 1);
                if (end < text.size() && text[end] == ';' && !name.empty() && !IsPredefined(name) &&
                    depth < kMaxNesting) {
                    auto found = entities_.find(name);
                    if (found != entities_.end()) {
                        expanded_ = true;
                        if (!Append(std::string_view(found->second), quote, depth + 1)) return false;
                        i = end;
                        continue;
                    }
                }
            }
            // Inside an attribute value the replacement is data: its quotes
            // and markup characters do not end the value.
            if (depth > 0 && quote != 0 && (c == quote || c == '<')) {
                if (!Put(c == '<' ? "&lt;" : c == '"' ? "&quot;" : "&apos;")) return false;
                continue;
            }
            if (!Put(std::string_view(&c, 1))) return false;
        }
        return true;
    }

    // Appends text as it stands.
    bool Copy(std::string_view text) { return Put(text); }

    bool expanded() const { return expanded_; }
    FullVector<char>& text() { return out_; }

private:
    bool Put(std::string_view bytes) {
        if (bytes.size() > left_) return false;
        left_ -= bytes.size();
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        return true;
    }

    const AdvXMLParser::EntityTable& entities_;
    uint64_t left_;
    FullVector<char> out_;
    bool expanded_ = false;
};

size_t Find(std::string_view text, size_t from, std::string_view what) {
    const size_t at = text.find(what, from);
    return at == std::string_view::npos ? text.size() : at + what.size();
}

}  // namespace

int32_t ExpandInternalEntities(const AdvXMLParser::Document& tree, std::string_view text,
                               AdvXMLParser::FileBuffer* out) {
    out->bytes = nullptr;
    out->size = 0;
    const AdvXMLParser::EntityTable& entities = tree.Entities();
    // UTF-16 text is narrowed by the reader; it keeps the reader's reading.
    if (entities.empty() || text.find('&') == std::string_view::npos) return StatusSuccess;
    if (text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF')))
        return StatusSuccess;
    const LoadBudget budget = BudgetFor(text.size());
    Expander expander(entities, text.size() + budget.entityBytesLeft);
    bool ok = true;
    char quote = 0;      // the delimiter of the attribute value being read
    bool inTag = false;  // between a start tag's name and its end
    size_t copied = 0;   // text before this is in the expander
    size_t i = 0;
    while (ok && i < text.size()) {
        const std::string_view rest = text.substr(i);
        size_t next = i + 1;
        if (!inTag && rest.compare(0, 4, "<!--") == 0) next = Find(text, i + 4, "-->");
        else if (!inTag && rest.compare(0, 9, "<![CDATA[") == 0) next = Find(text, i + 9, "]]>");
        else if (!inTag && rest.compare(0, 2, "<?") == 0) next = Find(text, i + 2, "?>");
        else if (!inTag && rest.compare(0, 9, "<!DOCTYPE") == 0) {
            const size_t open = text.find('[', i), close = text.find('>', i);
            next = open < close ? Find(text, Find(text, open, "]"), ">") : Find(text, i, ">");
        } else if (!inTag && text[i] == '<') {
            inTag = i + 1 < text.size() && text[i + 1] != '/';
        } else if (inTag && quote == 0 && text[i] == '>') {
            inTag = false;
        } else if (inTag && (text[i] == '"' || text[i] == '\'')) {
            quote = quote == 0 ? text[i] : quote == text[i] ? 0 : quote;
        } else if (text[i] == '&' && (!inTag || quote != 0)) {
            const size_t end = text.find(';', i);
            next = end == std::string_view::npos ? text.size() : end + 1;
            ok = expander.Copy(text.substr(copied, i - copied)) &&
                 expander.Append(text.substr(i, next - i), inTag ? quote : 0, 0);
            copied = next;
        }
        i = next;
    }
    if (ok) ok = expander.Copy(text.substr(copied));
    if (!ok) return StatusLimitExceeded;
    if (!expander.expanded()) return StatusSuccess;
    FullVector<char>& expanded = expander.text();
    out->bytes = static_cast<char*>(BASALT_ALLOC_ZEROED(expanded.size() + 1, 1));
    if (!out->bytes) return StatusNoMemory;
    std::memcpy(out->bytes, expanded.data(), expanded.size());
    out->size = expanded.size();
    return StatusSuccess;
}
