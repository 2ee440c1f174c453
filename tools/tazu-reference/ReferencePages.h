// SPDX-License-Identifier: Apache-2.0
// What the reference generator writes of one operation, for the generator and
// for the tests that run a declaration through it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "omta/IR/OpDeclarations.h"

namespace omta::reference {

// A verifier message of an operation and the test case that gives it.
struct Message {
  std::string text;
  std::string example; // a complete input with its expected-error annotations
};

std::string str(vorn::StringRef s);
// `text` in backquotes.
std::string code(vorn::StringRef text);
// A Markdown table.
void writeTable(std::ostream &os, const std::vector<std::string> &header,
                const std::vector<std::vector<std::string>> &rows);
// The page of `op`: its summary, description, syntax, example, operands,
// results, regions, properties, what passes may do with it, and `messages`.
void writeOperationPage(std::ostream &os, const OpDeclaration &op, const std::vector<Message> &messages);

} // namespace omta::reference
