#include "plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace svgflt_host {
namespace {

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
};

std::string ExecutableFolder() {
    std::vector<char> buffer(4096);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return ".";
    std::string path(buffer.data(), static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

template <typename Fn>
bool Resolve(void* library, const char* name, Fn* out, std::string* error) {
    void* symbol = dlsym(library, name);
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
    if (fromEnvironment && *fromEnvironment) return fromEnvironment;
    return ExecutableFolder() + "/libsvgflt.so";
}

bool LoadPlugin(const std::string& path, Plugin* plugin, std::string* error) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        *error = "cannot load the plug-in " + path + (reason ? std::string(": ") + reason : std::string());
        return false;
    }
    Plugin loaded;
    loaded.library = library;
    if (!Resolve(library, "fltInfo", &loaded.info, error) || !Resolve(library, "fltLoad", &loaded.load, error) ||
        !Resolve(library, "fltSave", &loaded.save, error) ||
        !Resolve(library, "fltFreeData", &loaded.freeData, error)) {
        dlclose(library);
        return false;
    }
    *plugin = loaded;
    return true;
}

void UnloadPlugin(Plugin* plugin) {
    if (plugin->library) dlclose(plugin->library);
    *plugin = Plugin{};
}

std::string DescribeStatus(int32_t status) {
    for (const StatusMeaning& entry : kStatusMeanings) {
        if (entry.status == status) return "error " + std::to_string(status) + ": " + entry.meaning;
    }
    return "error " + std::to_string(status) + ": an unexpected failure status";
}

std::u16string ToUtf16(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char lead = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0xFFFD;
        size_t length = 1;
        if (lead < 0x80) cp = lead;
        else if ((lead >> 5) == 0x6) { cp = lead & 0x1F; length = 2; }
        else if ((lead >> 4) == 0xE) { cp = lead & 0x0F; length = 3; }
        else if ((lead >> 3) == 0x1E) { cp = lead & 0x07; length = 4; }
        if (i + length > utf8.size()) { cp = 0xFFFD; length = utf8.size() - i; }
        else {
            for (size_t k = 1; k < length; ++k) {
                unsigned char next = static_cast<unsigned char>(utf8[i + k]);
                if ((next >> 6) != 0x2) { cp = 0xFFFD; length = k; break; }
                cp = (cp << 6) | (next & 0x3F);
            }
        }
        i += length;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

}  // namespace svgflt_host
