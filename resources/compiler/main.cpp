// qxrc: compiles a resource script into a resource-only PE module.
//
//   qxrc [-I folder]... [--machine arm|x86] [--depfile file] [--source | --image name] script output
//
// The depfile lists every file the script read, for the build to know when
// to compile again. With --source the output is a C++ source holding the
// module, which a program links to have it as its own resources; with
// --image name it holds the module as the array `name` (and `name`Size)
// that a library reads itself.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "resources/compiler/script.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: qxrc [-I folder]... [--machine arm|x86] [--depfile file] [--source | --image name] script output\n");
  return 2;
}

bool WriteAll(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  return static_cast<bool>(out);
}

// Make's rule syntax: spaces in names are escaped.
std::string DepName(const std::string& path) {
  std::string escaped;
  for (char c : path) {
    if (c == ' ') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The image's bytes as the body of a C++ array.
std::string ImageBytes(const std::vector<BYTE>& image) {
  std::string text;
  for (size_t i = 0; i < image.size(); ++i) {
    if (i % 20 == 0) text += "\n    ";
    text += std::to_string(image[i]) + ",";
  }
  return text;
}

// The module as a C++ source that registers it as the program's own
// resources before main.
std::string ProgramSource(const std::vector<BYTE>& image, const std::string& script) {
  return "// Written by qxrc from " + script +
         ": the program's own resources.\n"
         "#include \"platform/loader/loader.h\"\n\nnamespace {\n\n"
         "alignas(4) const BYTE kProgramResources[] = {" +
         ImageBytes(image) +
         "\n};\n\n[[maybe_unused]] const bool kRegistered = qx::loader::UseProgramResources(kProgramResources, "
         "sizeof kProgramResources);\n\n"
         "}  // namespace\n";
}

// The module as a C++ source defining `name` (its bytes) and `name`Size,
// for a library that reads its own resources without taking the
// program's place.
std::string ImageSource(const std::vector<BYTE>& image, const std::string& script, const std::string& name) {
  return "// Written by qxrc from " + script +
         ": a resource image its library reads itself.\n"
         "#include <cstddef>\n\n#include \"platform/core/wintypes.h\"\n\n"
         "extern const BYTE " + name + "[];\nextern const size_t " + name + "Size;\n\n"
         "alignas(4) const BYTE " + name + "[] = {" + ImageBytes(image) + "\n};\n"
         "const size_t " + name + "Size = sizeof " + name + ";\n";
}

}  // namespace

int main(int argc, char** argv) {
  qx::rc::Options options;
  WORD machine = qx::resource::kMachineArm;
  std::string depfile, script, module;
  bool source = false;
  std::string imageName;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-I" && i + 1 < argc) {
      options.searchPaths.push_back(argv[++i]);
    } else if (arg == "--machine" && i + 1 < argc) {
      const std::string kind = argv[++i];
      if (kind == "arm") machine = qx::resource::kMachineArm;
      else if (kind == "x86") machine = qx::resource::kMachineX86;
      else return Usage();
    } else if (arg == "--source") {
      source = true;
    } else if (arg == "--image" && i + 1 < argc) {
      source = true;
      imageName = argv[++i];
    } else if (arg == "--depfile" && i + 1 < argc) {
      depfile = argv[++i];
    } else if (script.empty()) {
      script = arg;
    } else if (module.empty()) {
      module = arg;
    } else {
      return Usage();
    }
  }
  if (script.empty() || module.empty()) return Usage();

  std::ifstream in(script, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qxrc: cannot read %s\n", script.c_str());
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();

  qx::rc::Output output;
  std::string error;
  if (!qx::rc::CompileScript(text.str(), script, options, output, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<BYTE> image;
  if (!qx::resource::BuildResourceModule(output.items, machine, image, error)) {
    std::fprintf(stderr, "%s: %s\n", script.c_str(), error.c_str());
    return 1;
  }
  const std::string program = !source              ? std::string()
                              : imageName.empty() ? ProgramSource(image, script)
                                                  : ImageSource(image, script, imageName);
  if (source ? !WriteAll(module, program.data(), program.size()) : !WriteAll(module, image.data(), image.size())) {
    std::fprintf(stderr, "qxrc: cannot write %s\n", module.c_str());
    return 1;
  }
  if (!depfile.empty()) {
    std::string rule = DepName(module) + ": " + DepName(script);
    for (const std::string& input : output.inputs) rule += " \\\n  " + DepName(input);
    rule += "\n";
    if (!WriteAll(depfile, rule.data(), rule.size())) {
      std::fprintf(stderr, "qxrc: cannot write %s\n", depfile.c_str());
      return 1;
    }
  }
  return 0;
}
