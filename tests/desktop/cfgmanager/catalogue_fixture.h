// Small catalogues for the window tests: the XML of items and of the
// translations the tree and the help pane look up.
#pragma once

#include <string>

inline std::string Catalogue(const std::string& items, const std::string& translations = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ConfigurationManager>\n<translations>"
         "<DefaultValue>(default)</DefaultValue><EmptyValue>(none)</EmptyValue><Options>Options</Options>"
         "<Examples>Examples</Examples><Default>Default:</Default>" +
         translations + "</translations>\n" + items + "</ConfigurationManager>\n";
}

inline std::string Item(int command, int subcommand, const std::string& name, const std::string& path, int type,
                 const std::string& extra = "", const std::string& children = "") {
  std::string pathXml = "<path>";
  size_t start = 0, part = 0;
  while (true) {
    const size_t slash = path.find('\\', start);
    const std::string tag = "path" + std::to_string(part++);
    pathXml += "<" + tag + ">" + path.substr(start, slash - start) + "</" + tag + ">";
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  pathXml += "</path>";
  return "<item command=\"" + std::to_string(command) + "\" subcommand=\"" + std::to_string(subcommand) +
         "\" type=\"" + std::to_string(type) + "\" " + extra + "><name>" + name + "</name>" + pathXml +
         "<prompt>Enter it:</prompt>" + children + "</item>\n";
}

// Two folders, a default line, a "multiple" item, a NoEdit item and a
// hidden one.
inline const std::string kFourItems =
    Catalogue(Item(1, 1, "Beta", "Display\\Colours", 1, "default=\"7\"") +
              Item(1, 2, "Alpha", "\\\\Display\\Colours", 1) +
              Item(1, 3, "Names", "Display", 4, "multiple=\"1\"") + Item(1, 4, "Fixed", "Keys", 7) +
              Item(1, 5, "Secret", "Keys", 1, "hidden=\"1\""));
