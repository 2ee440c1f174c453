// SPDX-License-Identifier: Apache-2.0
// Construction of the dialect and the mnemonic dispatch of its attributes.
#include "tazu/TazuDialect.h"

#include <array>

#include "omta/Dialect/GPU/TargetAttrInterface.h"
#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/OpImplementation.h"
#include "tazu/TazuAttributeList.h"

namespace omta::tazu {

namespace {
template <typename A> bool printIfOfClass(Attribute attr, DialectAsmPrinter &printer) {
  auto typed = vorn::dyn_cast<A>(attr);
  if (!typed) return false;
  printer << A::mnemonic;
  if constexpr (requires { A::blankAfterMnemonic; }) printer << " ";
  typed.print(printer);
  return true;
}

struct AttrHooks {
  vorn::StringRef mnemonic;
  Attribute (*parse)(AsmParser &parser, Type type);
  bool (*printIfOfClass)(Attribute attr, DialectAsmPrinter &printer);
};

template <typename List> struct AttrList;
template <typename... Attrs> struct AttrList<AttributeList<Attrs...>> {
  static constexpr std::array<AttrHooks, sizeof...(Attrs)> hooks = {
      AttrHooks{Attrs::mnemonic, &Attrs::parse, &printIfOfClass<Attrs>}...};
  static constexpr std::array<vorn::StringRef, sizeof...(Attrs)> mnemonics = {Attrs::mnemonic...};
};

using TazuAttributes = AttrList<TazuAttributeClasses>;
} // namespace

TazuDialect::TazuDialect(OMTAContext *context) : Dialect(getDialectNamespace(), context, TypeID::get<TazuDialect>()) {
  // VORN's pointer type is what the memory operations take. When VORN itself
  // is being constructed (and loads us), asking for it again would recurse.
  if (!context->isDialectLoading(VORN::VORNDialect::getDialectNamespace()))
    context->getOrLoadDialect<VORN::VORNDialect>();
  initialize();
}

void TazuDialect::initialize() {
  // Registering a class twice is a fatal error in the host.
  if (initialized) return;
  initialized = true;
  registerOperations();
  registerAttributes();
  declarePromisedInterface(TypeID::get<TazuTargetAttr>(), gpu::TargetAttrInterface::getInterfaceID());
}

void TazuDialect::registerAttributes() {
  [this]<typename... Attrs>(AttributeList<Attrs...>) { addAttributes<Attrs...>(); }(TazuAttributeClasses());
}

Attribute TazuDialect::parseAttribute(DialectAsmParser &parser, Type type) const {
  SMLoc loc = parser.getCurrentLocation();
  vorn::StringRef mnemonic;
  if (parser.parseKeywordOrCompletion(&mnemonic)) return {};

  for (const AttrHooks &hooks : TazuAttributes::hooks)
    if (mnemonic == hooks.mnemonic) return hooks.parse(parser, type);

  // An empty keyword means the parser stands at a completion point.
  if (mnemonic.empty()) parser.codeCompleteExpectedTokens(TazuAttributes::mnemonics);
  parser.emitError(loc) << "unknown attribute `" << mnemonic << "` in dialect `" << getNamespace() << "`";
  return {};
}

vorn::ArrayRef<vorn::StringRef> TazuDialect::getAttributeMnemonics() const { return TazuAttributes::mnemonics; }

void TazuDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  for (const AttrHooks &hooks : TazuAttributes::hooks)
    if (hooks.printIfOfClass(attr, printer)) return;
}

} // namespace omta::tazu
