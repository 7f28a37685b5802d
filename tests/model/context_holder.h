// A parse context for one test, released at the end of the scope.
#ifndef SVGFLT_TESTS_MODEL_CONTEXT_HOLDER_H
#define SVGFLT_TESTS_MODEL_CONTEXT_HOLDER_H

#include "model/context.h"

struct ContextHolder {
    ParseContext* context = nullptr;
    // A context that cannot be made stays null; the tests that fail
    // allocations on purpose expect that.
    ContextHolder() { CreateParseContext(&context); }
    ~ContextHolder() { ReleaseParseContext(context); }
    ContextHolder(const ContextHolder&) = delete;
    ContextHolder& operator=(const ContextHolder&) = delete;
};

#endif
