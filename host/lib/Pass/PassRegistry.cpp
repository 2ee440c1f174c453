// SPDX-License-Identifier: Apache-2.0
#include "omta/Pass/PassRegistry.h"

namespace omta {

void PassRegistry::registerPass(vorn::StringRef argument, vorn::StringRef description, PassFactory factory) {
  passes.insert_or_assign(argument.str(), Entry{argument.str(), description.str(), std::move(factory)});
}

const PassRegistry::Entry *PassRegistry::lookup(vorn::StringRef argument) const {
  auto it = passes.find(std::string_view(argument));
  return it == passes.end() ? nullptr : &it->second;
}

} // namespace omta
