// Construction of the dialect and the mnemonic dispatch of its attributes.
#include "tazu/TazuDialect.h"

#include <array>

#include "omta/Dialect/GPU/TargetAttrInterface.h"
#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/OpImplementation.h"
#include "tazu/TazuAttrs.h"
#include "tazu/TazuTargetAttr.h"

namespace omta::tazu {

namespace {
// The dialect's attributes in registration order, which is also the order in
// which the parser tries the mnemonics and the printer tests the classes.
template <typename... Attrs> struct AttrList {
  static constexpr std::array<vorn::StringRef, sizeof...(Attrs)> mnemonics = {Attrs::mnemonic...};
};
using TazuAttributes =
    AttrList<LoadCacheControlAttr, StoreCacheControlAttr, MemScopeAttr, AddrSpaceAttr, MMAShapeAttr, MMATypesAttr,
             TruncfSrcElemTypeAttr, TruncfDstElemTypeAttr, ExtfSrcElemTypeAttr, ExtfDstElemTypeAttr, TazuTargetAttr>;

template <typename... Attrs>
Attribute parseByMnemonic(AttrList<Attrs...>, vorn::StringRef mnemonic, DialectAsmParser &parser, Type type,
                          bool &matched) {
  Attribute result;
  matched = ((mnemonic == Attrs::mnemonic ? (result = Attrs::parse(parser, type), true) : false) || ...);
  return result;
}

template <typename A> bool printIf(Attribute attr, DialectAsmPrinter &printer) {
  auto typed = vorn::dyn_cast<A>(attr);
  if (!typed) return false;
  printer << A::mnemonic;
  if constexpr (requires { A::blankAfterMnemonic; }) printer << " ";
  typed.print(printer);
  return true;
}
template <typename... Attrs> void printByClass(AttrList<Attrs...>, Attribute attr, DialectAsmPrinter &printer) {
  (printIf<Attrs>(attr, printer) || ...);
}
} // namespace

TazuDialect::TazuDialect(OMTAContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<TazuDialect>()) {
  // VORN's pointer type is what the memory operations take. When VORN itself
  // is being constructed (and loads us), asking for it again would recurse.
  if (!context->isDialectLoading(VORN::VORNDialect::getDialectNamespace()))
    context->getOrLoadDialect<VORN::VORNDialect>();
  initialize();
}

void TazuDialect::initialize() {
  registerOperations();
  registerAttributes();
  declarePromisedInterface(TypeID::get<TazuTargetAttr>(), gpu::TargetAttrInterface::getInterfaceID());
}

void TazuDialect::registerAttributes() {
  [this]<typename... Attrs>(AttrList<Attrs...>) { addAttributes<Attrs...>(); }(TazuAttributes());
}

Attribute TazuDialect::parseAttribute(DialectAsmParser &parser, Type type) const {
  SMLoc loc = parser.getCurrentLocation();
  vorn::StringRef mnemonic;
  if (parser.parseKeywordOrCompletion(&mnemonic)) return {};

  bool matched = false;
  Attribute result = parseByMnemonic(TazuAttributes(), mnemonic, parser, type, matched);
  if (matched) return result;

  // An empty keyword means the parser stands at a completion point.
  if (mnemonic.empty()) parser.codeCompleteExpectedTokens(TazuAttributes::mnemonics);
  parser.emitError(loc) << "unknown attribute `" << mnemonic << "` in dialect `" << getNamespace() << "`";
  return {};
}

void TazuDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  printByClass(TazuAttributes(), attr, printer);
}

} // namespace omta::tazu
