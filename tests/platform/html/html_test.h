// What the engine's tests share.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qx::html {

// Python's urllib.parse.urlencode of the pairs in the given encoding (Debian's
// python3), the reference of the form encoder; empty when it did not run.
std::string PythonUrlencode(const std::vector<std::pair<std::string, std::string>>& pairs,
                            const char* encoding = "utf-8");

// Python's email parser reading a multipart/form-data body: one line per
// part, "name|filename|content" (filename "-" for a plain field); empty
// when it did not run.
std::string PythonMultipartParts(const std::string& contentType, const std::string& body);

}  // namespace qx::html
