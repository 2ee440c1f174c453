// SPDX-License-Identifier: Apache-2.0
// The dialect's operations, registered and described from one list.
#include <array>
#include <string_view>

#include "tazu/OpDeclarations.h"
#include "tazu/TazuDialect.h"
#include "tazu/TazuOps.h"

namespace omta::tazu {
namespace {

// The class name as the compiler spells it, for the order check.
template <typename T> constexpr std::string_view className() {
  std::string_view text = __PRETTY_FUNCTION__;
  size_t start = text.find("T = ") + 4;
  return text.substr(start, text.find_first_of(";]", start) - start);
}

template <typename... Ops> constexpr bool inClassNameOrder(List<Ops...>) {
  const std::string_view names[] = {className<Ops>()...};
  for (size_t i = 1; i < sizeof...(Ops); ++i)
    if (!(names[i - 1] < names[i])) return false;
  return true;
}
static_assert(inClassNameOrder(TazuOperations{}), "list the operations in the alphabetical order of their classes");

// The declaration with the class's name, without its namespace.
template <typename Op> constexpr OpDeclaration declarationOf() {
  OpDeclaration declaration = Op::getDeclaration();
  std::string_view name = className<Op>();
  name = name.substr(name.rfind("::") + 2);
  declaration.className = vorn::StringRef(name.data(), name.size());
  return declaration;
}

template <typename... Ops> constexpr auto declarationsOf(List<Ops...>) {
  return std::array<OpDeclaration, sizeof...(Ops)>{declarationOf<Ops>()...};
}
constexpr auto kDeclarations = declarationsOf(TazuOperations{});

} // namespace

void TazuDialect::registerOperations() {
  [this]<typename... Ops>(List<Ops...>) { addOperations<Ops...>(); }(TazuOperations{});
}

vorn::ArrayRef<OpDeclaration> getOpDeclarations() { return kDeclarations; }

const OpDeclaration *lookupOpDeclaration(vorn::StringRef name) {
  for (const OpDeclaration &declaration : kDeclarations)
    if (declaration.name == name) return &declaration;
  return nullptr;
}

} // namespace omta::tazu
