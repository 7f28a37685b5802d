/*
 * Finds the plug-in library, resolves its functions into a Plugin table, and turns its statuses
 * and diagnostics into sentences. LoadPlugin must succeed before the other calls that take a
 * Plugin are of use, and UnloadPlugin ends the life of each pointer in the table. Four functions
 * are required; the extension ones may be null, so code here checks them before calling. Options
 * pass through ApplyOptions, which merges in two process-wide rules kept beforehand by the Keep
 * functions.
 */
#include "plugin.h"

#include "basalt_text.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace svgflt_host {
namespace {

// Pairs a status with its wording; DescribeStatus searches the table from the top and has a
// general sentence for a status that is not listed.
struct StatusMeaning {
    int32_t status;
    const char* meaning;
};

constexpr StatusMeaning kStatusMeanings[] = {
    {StatusSuccess, "success"},
    {StatusNoMemory, "out of memory"},
    {StatusFileRead, "the file cannot be opened or read, or is too short"},
    {StatusBadFormat, "not an SVG document, or an XML syntax error"},
    {StatusMissingArgument, "a required argument is missing, or the path data or base64 data is malformed"},
    {StatusFileCreate, "the output file cannot be created"},
    {StatusRootNotSvg, "the root element is not an svg element"},
    {StatusNoRootElement, "the document has no root element"},
    {StatusUnknownElement, "an element has an unknown name"},
    {StatusRepeatedAttribute, "an attribute is given twice on one element"},
    {StatusUnclaimedAttribute, "an attribute is not allowed on its element, or a length is malformed"},
    {StatusBadValue, "an attribute value is outside its syntax or keyword list"},
    {StatusMissingAttribute, "a required attribute is missing"},
    {StatusOddCoordinates, "a point list has an odd number of coordinates"},
    {StatusBadSeparator, "a point list has a misplaced comma"},
    {StatusLimitExceeded, "the document goes beyond a limit on the memory or work of a load"},
    {StatusTooLarge, "the picture is larger than the largest raster"},
    {StatusBadImage, "an embedded image cannot be decoded"},
};

std::string ExecutableFolder() {
    std::vector<char> buffer(4096);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // readlink adds no terminating zero, so the string is built from the returned length. On
    // failure the current folder stands in.
    if (length <= 0) return ".";
    std::string path(buffer.data(), static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

template <typename Fn>
bool Resolve(void* library, const char* name, Fn* out, std::string* error) {
    void* symbol = dlsym(library, name);
    // A null address is taken as a missing export, since a null function pointer could not be
    // called anyway.
    if (!symbol) {
        *error = std::string("the plug-in does not export ") + name;
        return false;
    }
    *out = reinterpret_cast<Fn>(symbol);
    return true;
}

}  // namespace

std::string ChoosePluginPath(const std::string& explicitPath) {
    if (!explicitPath.empty()) return explicitPath;
    const char* fromEnvironment = std::getenv("SVGFLT_PLUGIN");
    // A variable that is set but empty counts as unset.
    if (fromEnvironment && *fromEnvironment) return fromEnvironment;
    const std::string beside = ExecutableFolder() + "/libsvgflt.so";
#ifdef SVGFLT_BIN_TO_LIB
    // Installed, the command is in bin/ and the plug-in in lib/.
    const std::string installed = ExecutableFolder() + "/" SVGFLT_BIN_TO_LIB "/libsvgflt.so";
    // The installed place wins only when nothing lies beside the command and the plug-in is really
    // there. Otherwise the path beside the command is returned even if absent, and LoadPlugin
    // reports the failure with that name.
    if (access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0) return installed;
#endif
    return beside;
}

bool LoadPlugin(const std::string& path, Plugin* plugin, std::string* error) {
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a later call;
    // RTLD_LOCAL keeps the library's symbols from serving libraries loaded afterwards.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Read once and kept, because dlerror clears its message when called.
        const char* reason = dlerror();
        *error = "cannot load the plug-in " + path + (reason ? std::string(": ") + reason : std::string());
        return false;
    }
    // Filled in locally and copied out only at the end, so a failure leaves the caller's Plugin as
    // it was.
    Plugin loaded;
    loaded.library = library;
    if (!Resolve(library, "fltInfo", &loaded.info, error) || !Resolve(library, "fltLoad", &loaded.load, error) ||
        !Resolve(library, "fltSave", &loaded.save, error) ||
        !Resolve(library, "fltFreeData", &loaded.freeData, error)) {
        // The first missing export ends the chain with its name in error, and the library is
        // released before any pointer into it has been handed out.
        dlclose(library);
        return false;
    }
    // Plug-ins older than the extension interface still load; only the
    // options that need it are refused.
    loaded.setOptions = reinterpret_cast<SvgfltSetOptionsFn>(dlsym(library, "fltSetOptions"));
    // These lookups go without Resolve: a missing name is no error and just leaves null.
    loaded.getDocumentFrame = reinterpret_cast<SvgfltGetDocumentFrameFn>(dlsym(library, "fltGetDocumentFrame"));
    loaded.getDiagnostic = reinterpret_cast<SvgfltGetDiagnosticFn>(dlsym(library, "fltGetDiagnostic"));
    loaded.getPassedOver = reinterpret_cast<SvgfltGetPassedOverFn>(dlsym(library, "fltGetPassedOver"));
    loaded.getPhaseTimes = reinterpret_cast<SvgfltGetPhaseTimesFn>(dlsym(library, "fltGetPhaseTimes"));
    *plugin = loaded;
    return true;
}

namespace {
// Both start at the very values ApplyOptions treats as "not chosen", so until a Keep function is
// called the merge changes nothing.
uint32_t gLinkedFilesRule = SVGFLT_LINKS_DOCUMENT_FOLDER;
uint32_t gRenderMode = SVGFLT_MODE_TOOLKIT;
}  // namespace

void KeepLinkedFilesRule(uint32_t linkedFiles) { gLinkedFilesRule = linkedFiles; }
void KeepRenderMode(uint32_t renderMode) { gRenderMode = renderMode; }

bool ApplyOptions(const Plugin& plugin, const SvgfltOptions& asked, std::string* error) {
    SvgfltOptions options = asked;
    // A kept rule replaces only the default value. A caller that asks for the default on purpose
    // cannot be told from one that left it alone, and gets the kept rule too.
    if (options.linkedFiles == SVGFLT_LINKS_DOCUMENT_FOLDER) options.linkedFiles = gLinkedFilesRule;
    if (options.renderMode == SVGFLT_MODE_TOOLKIT) options.renderMode = gRenderMode;
    if (!plugin.setOptions) {
        *error = "the plug-in does not offer options (no fltSetOptions)";
        return false;
    }
    int32_t status = plugin.setOptions(&options);
    if (status != StatusSuccess) {
        *error = "the plug-in refuses the options: " + DescribeStatus(status);
        return false;
    }
    return true;
}

void UnloadPlugin(Plugin* plugin) {
    // Clearing the table afterwards drops pointers into the closed library and makes a second call
    // do nothing.
    if (plugin->library) dlclose(plugin->library);
    *plugin = Plugin{};
}

bool EnableDiagnostics(const Plugin& plugin) {
    // Both functions are needed: one to switch the keeping on, the other to read the result.
    if (!plugin.setOptions || !plugin.getDiagnostic) return false;
    SvgfltOptions options{};
    options.size = sizeof(options);
    options.diagnostics = 1;
    std::string error;
    // Going through ApplyOptions brings in the kept rules as well; the sentence is dropped, since
    // the caller learns only yes or no.
    return ApplyOptions(plugin, options, &error);
}

namespace {

std::string DescribeDiagnostic(const SvgfltDiagnostic& diagnostic, const std::string& file) {
    std::string text = file;
    // Without a line number the position is left out, as is an empty element name below, giving
    // "a.svg: RULE (STATUS)".
    if (diagnostic.line > 0) text += ":" + std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column);
    text += ": ";
    if (diagnostic.element[0]) text += std::string(diagnostic.element) + ": ";
    return text + diagnostic.rule + " (" + std::to_string(diagnostic.status) + ")";
}

}  // namespace

std::string DescribeLastFailure(const Plugin& plugin, const std::string& file) {
    if (!plugin.getDiagnostic) return "";
    SvgfltDiagnostic diagnostic{};
    diagnostic.size = sizeof(diagnostic);
    // A status of 0 means there is no failure to describe, even though the call itself succeeded.
    if (plugin.getDiagnostic(&diagnostic) != StatusSuccess || diagnostic.status == 0) return "";
    return DescribeDiagnostic(diagnostic, file);
}

std::vector<std::string> DescribePassedOver(const Plugin& plugin, const std::string& file) {
    std::vector<std::string> lines;
    if (!plugin.getPassedOver) return lines;
    SvgfltDiagnostic diagnostic{};
    diagnostic.size = sizeof(diagnostic);
    uint32_t total = 0;
    // Runs until the plug-in refuses an index. The calls also fill total, which may exceed the
    // lines handed out: 100 in total with 64 lines adds "36 more passed over".
    for (uint32_t i = 0; plugin.getPassedOver(i, &diagnostic, &total) == StatusSuccess; ++i)
        lines.push_back(DescribeDiagnostic(diagnostic, file) + ", passed over");
    if (total > lines.size())
        lines.push_back(file + ": " + std::to_string(total - lines.size()) + " more passed over");
    return lines;
}

std::string DescribeStatus(int32_t status) {
    for (const StatusMeaning& entry : kStatusMeanings) {
        if (entry.status == status) return "error " + std::to_string(status) + ": " + entry.meaning;
    }
    return "error " + std::to_string(status) + ": an unexpected failure status";
}

std::u16string ToUtf16(const std::string& utf8) {
    // Ill-formed bytes become U+FFFD, so a name that cannot be converted
    // exactly fails to open rather than naming some other file.
    std::u16string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        // Each round decodes one character from the bytes left and moves on by its length, for
        // ill-formed input as well.
        basalt_text::Decoded character = basalt_text::DecodeUtf8(bytes + i, utf8.size() - i);
        // Two units are the most a character takes: U+1F600 becomes the pair D83D DE00, while "a"
        // fills only the first.
        char16_t units[2];
        size_t count = basalt_text::EncodeUtf16(character.valid ? character.codePoint : basalt_text::kReplacement, units);
        out.append(units, count);
        i += character.length;
    }
    return out;
}

}  // namespace svgflt_host
