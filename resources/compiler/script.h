// The resource script: a small text language that describes the resources
// of a module (string tables, menus, dialogs, bitmaps, files of any type)
// and compiles into the items of qx::resource::BuildResourceModule. See
// resources/README.md for the language.
#pragma once

#include <string>
#include <vector>

#include "platform/loader/resource_writer.h"

namespace qx::rc {

struct Options {
  // Folders searched for `include` headers and for bitmap and data files
  // after the script's own folder.
  std::vector<std::string> searchPaths;
};

struct Output {
  std::vector<qx::resource::ResourceItem> items;
  std::vector<std::string> inputs;  // every file read, for the build's dependencies
};

// Compiles the script text; `scriptPath` names it in messages and gives the
// folder that relative file names start from. False with a message
// "file:line: what" on the first fault.
bool CompileScript(const std::string& text, const std::string& scriptPath, const Options& options,
                   Output& output, std::string& error);

}  // namespace qx::rc
