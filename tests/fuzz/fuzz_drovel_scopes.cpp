// Fuzz target of Drovel's scope expressions: any expression against any
// scope list. Nothing may crash or read outside the texts, an empty list
// holds every expression, and an expression without operators holds
// exactly when the list has it (or "!" and a name the list lacks).
//
// Input: the expression and the scope names as 8-bit texts separated by
// zero bytes, the expression first.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "desktop/cfgmanager/item_type.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<drovel::Text> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) parts.emplace_back();
    else parts.back().push_back(data[i]);
  }
  const drovel::Text expression = parts.front();
  const std::vector<drovel::Text> scopes(parts.begin() + 1, parts.end());
  const bool holds = drovel::IsInScope(expression, scopes);
  if (scopes.empty() && !holds) std::abort();
  if (!scopes.empty() && expression.find_first_of(u",|;&") == drovel::Text::npos && !expression.empty()) {
    const bool negated = expression[0] == u'!';
    const drovel::Text name = negated ? expression.substr(1) : expression;
    const bool listed = std::find(scopes.begin(), scopes.end(), name) != scopes.end();
    if (holds != (negated ? !listed : listed)) std::abort();
  }
  return 0;
}
