// Helpers shared by the writer's tests.
#ifndef SVGFLT_TESTS_WRITER_UTIL_H
#define SVGFLT_TESTS_WRITER_UTIL_H

#include "test_support.h"
#include "writer/output_buffer.h"

#include <string>

namespace writer_test {

// An output buffer for one test, released at the end of the scope.
struct ScopedBuffer {
    svgflt_writer::OutputBuffer* buffer = svgflt_writer::CreateOutputBuffer();
    ~ScopedBuffer() { svgflt_writer::ReleaseOutputBuffer(buffer); }
    std::string Text() const { return std::string(buffer->data, buffer->length); }
    void Clear() { svgflt_writer::ResetOutputBuffer(buffer); }
};

// Runs a shell command; answers its exit status and fills output with what
// it printed on standard output and standard error.
inline int RunCommand(const std::string& command, std::string* output) {
    return svgflt_test::RunShell(command, output);
}

}  // namespace writer_test

#endif
