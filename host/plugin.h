// Loading libsvgflt.so the way the toolkit's kernel does: dlopen, then the
// four exports by name.
#ifndef SVGFLT_HOST_PLUGIN_H
#define SVGFLT_HOST_PLUGIN_H

#include "svgflt/svgflt.h"

#include <string>
#include <vector>

namespace svgflt_host {

struct Plugin {
    void* library = nullptr;
    SvgfltInfoFn info = nullptr;
    SvgfltLoadFn load = nullptr;
    SvgfltSaveFn save = nullptr;
    SvgfltFreeDataFn freeData = nullptr;
    // The extension interface; null when the plug-in predates it.
    SvgfltSetOptionsFn setOptions = nullptr;
    SvgfltGetDocumentFrameFn getDocumentFrame = nullptr;
    SvgfltGetDiagnosticFn getDiagnostic = nullptr;
    SvgfltGetPassedOverFn getPassedOver = nullptr;
    SvgfltGetPhaseTimesFn getPhaseTimes = nullptr;
};

// The plug-in to load: explicit (--plugin), else $SVGFLT_PLUGIN, else
// libsvgflt.so next to the running executable, else in the library folder
// of an installed tree (bin/../lib).
std::string ChoosePluginPath(const std::string& explicitPath);

// Loads the library and resolves the exports; on failure answers false with a
// sentence in error.
bool LoadPlugin(const std::string& path, Plugin* plugin, std::string* error);
void UnloadPlugin(Plugin* plugin);

// Sets the options for the loads that follow on this thread; false with a
// sentence when the plug-in lacks the extension interface or refuses them.
bool ApplyOptions(const Plugin& plugin, const SvgfltOptions& options, std::string* error);
// The linked-file rule every ApplyOptions of this process keeps when its
// options leave the rule at the default (the command's --allow-any-path).
void KeepLinkedFilesRule(uint32_t linkedFiles);
// The same for the rendering mode (the commands' --mode).
void KeepRenderMode(uint32_t renderMode);

// A sentence for a status: "error -9: not an SVG document, or an XML syntax error".
std::string DescribeStatus(int32_t status);

// Asks the plug-in to keep where loads fail; false when it cannot.
bool EnableDiagnostics(const Plugin& plugin);
// "FILE:12:8: rect: attribute width given twice (-774)" for the last load on
// this thread; empty when the plug-in kept nothing for it.
std::string DescribeLastFailure(const Plugin& plugin, const std::string& file);
// One line for each value the full mode's lenient reading of the last load
// passed over, then how many more when they were too many to keep.
std::vector<std::string> DescribePassedOver(const Plugin& plugin, const std::string& file);

std::u16string ToUtf16(const std::string& utf8);

}  // namespace svgflt_host

#endif
