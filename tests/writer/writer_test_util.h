// Helpers shared by the writer's tests.
#ifndef SVGFLT_TESTS_WRITER_UTIL_H
#define SVGFLT_TESTS_WRITER_UTIL_H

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

// A fresh scratch folder under the temporary folder.
std::string MakeScratchFolder(const std::string& label);
void RemoveTree(const std::string& path);

// Runs a shell command; answers its exit status and fills output with what
// it printed on standard output and standard error.
int RunCommand(const std::string& command, std::string* output);

}  // namespace writer_test

#endif
