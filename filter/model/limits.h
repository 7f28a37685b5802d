// What one load may spend. A document is read into memory whole, so the
// budgets are multiples of its size: an ordinary document never comes near
// them, while a small hostile one (an entity named thousands of times, text
// nested thousands deep) is refused after a bounded amount of work with
// StatusLimitExceeded instead of costing gigabytes or hours.
#ifndef SVGFLT_MODEL_LIMITS_H
#define SVGFLT_MODEL_LIMITS_H

#include <cstdint>

// Entity text put back in place, in style sheets and in declaration lists
// that name an entity, per byte of the document.
constexpr uint64_t kEntityTextPerDocumentByte = 64;
// Content markup copied into text records per byte of the document. Each
// record holds the markup of everything nested in it, so nesting depth
// multiplies the copies.
constexpr uint64_t kContentMarkupPerDocumentByte = 64;
// Every budget allows at least this much, so that small documents built
// from entities load.
constexpr uint64_t kSmallestBudget = 1u << 20;

struct LoadBudget {
    uint64_t entityBytesLeft;
    uint64_t contentBytesLeft;
};

// The budgets of a document of documentSize bytes.
inline LoadBudget BudgetFor(uint64_t documentSize) {
    auto scaled = [documentSize](uint64_t factor) {
        uint64_t bytes = documentSize > UINT64_MAX / factor ? UINT64_MAX : documentSize * factor;
        return bytes < kSmallestBudget ? kSmallestBudget : bytes;
    };
    LoadBudget budget{};
    budget.entityBytesLeft = scaled(kEntityTextPerDocumentByte);
    budget.contentBytesLeft = scaled(kContentMarkupPerDocumentByte);
    return budget;
}

// Takes bytes from *left; false, leaving it alone, when fewer are left.
inline bool Spend(uint64_t* left, uint64_t bytes) {
    if (bytes > *left) return false;
    *left -= bytes;
    return true;
}

#endif
