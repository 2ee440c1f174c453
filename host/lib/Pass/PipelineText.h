// SPDX-License-Identifier: Apache-2.0
// The textual forms of pass pipelines and pass options, read without a
// registry: the pass manager turns what is read here into passes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vorn/LogicalResult.h"
#include "vorn/StringRef.h"

namespace omta::detail {

using vorn::failed;
using vorn::failure;
using vorn::LogicalResult;
using vorn::succeeded;
using vorn::success;

// One "name" or "name=value" of an option list.
struct OptionEntry {
  std::string name;
  std::optional<std::string> value;
};

// Splits "a=1 b={x, y} c=\"two words\" d" at the blanks outside quotes and
// brackets.
LogicalResult splitOptionEntries(vorn::StringRef text, std::vector<OptionEntry> &entries, std::string &error);

// A value in double quotes loses them (and its escapes); others stay as
// they are.
std::string unquoteOptionValue(vorn::StringRef text);
// The value in double quotes when it would not read back as it is.
std::string quoteOptionValue(vorn::StringRef value);

// One element of a pipeline list: a pass with its option text, or (with
// `isPipeline`) a nested pipeline on the operations `name`.
struct PipelineElement {
  std::string name;
  std::optional<std::string> options;
  bool isPipeline = false;
  std::vector<PipelineElement> nested;
};

// Reads "a, b{opt=1}, op.name(c, d)".
LogicalResult parsePipelineList(vorn::StringRef text, std::vector<PipelineElement> &elements, std::string &error);

} // namespace omta::detail
