// SPDX-License-Identifier: Apache-2.0
// The compilation target attribute: storage, uniquing, sub-elements, the
// verifier and the textual form.
#include "AttrParsing.h"
#include "omta/IR/BuiltinDialect.h"
#include "tazu/TazuTargetAttr.h"
#include "vorn/FileSystem.h"

namespace omta::tazu {

// Builds, checks, rewrites, parses and prints an attribute made of five parameters: O, triple,
// chip, flags and linkFiles. Every path that yields a new attribute goes through get, which packs
// the parameters into a key for getUniqued, and construct turns such a key into storage. Parsing
// collects what was written and fills the gaps with defaults, while printing leaves out values
// equal to those defaults, so both must use the same constants. Replacing sub-elements relies on
// the walk visiting flags before linkFiles.
detail::TazuTargetAttrStorage *detail::TazuTargetAttrStorage::construct(StorageAllocator &allocator, const KeyTy &key) {
  auto *storage = new (allocator.allocate<TazuTargetAttrStorage>()) TazuTargetAttrStorage();
  storage->O = key.O;
  storage->triple = allocator.copyInto(key.triple);
  storage->chip = allocator.copyInto(key.chip);
  storage->flags = key.flags;
  storage->linkFiles = key.linkFiles;
  // The parameter names, the triple and chip (escapes at most triple them).
  storage->printedSize = 64;
  storage->addPrintedSize(3 * (key.triple.size() + key.chip.size()));
  storage->addChild(key.flags.getImpl());
  storage->addChild(key.linkFiles.getImpl());
  return storage;
}

TazuTargetAttr TazuTargetAttr::get(OMTAContext *context, int O, vorn::StringRef triple, vorn::StringRef chip,
                                   DictionaryAttr flags, ArrayAttr linkFiles) {
  // The key only refers to the caller's characters, which may be short-lived, as the strings local
  // to parse are; construct copies them into the allocator for that reason.
  return getUniqued(context, detail::TazuTargetAttrStorage::KeyTy{O, triple, chip, flags, linkFiles});
}

TazuTargetAttr TazuTargetAttr::getChecked(EmitErrorFn, OMTAContext *context, int O, vorn::StringRef triple,
                                          vorn::StringRef chip, DictionaryAttr flags, ArrayAttr linkFiles) {
  return get(context, O, triple, chip, flags, linkFiles);
}

//===----------------------------------------------------------------------===//
// Verification
//===----------------------------------------------------------------------===//

LogicalResult TazuTargetAttr::verify(EmitErrorFn emitError, int O, vorn::StringRef triple, vorn::StringRef chip,
                                     DictionaryAttr, ArrayAttr linkFiles) {
  // Rules run in order and the first one broken ends the check. Both bounds are legal: 0 and 3
  // pass, -1 and 4 do not. The flags dictionary is left unnamed in the signature because no rule
  // looks at it.
  if (O < 0 || O > 3) return emitError() << "The optimization level must be a number between 0 and 3.";
  if (triple.empty()) return emitError() << "The target triple cannot be empty.";
  if (chip.empty()) return emitError() << "The target chip cannot be empty.";
  // A null linkFiles is legal and means the parameter is absent; an empty array passes too, as the
  // loop has nothing to visit.
  if (linkFiles) {
    for (Attribute element : linkFiles) {
      // Only strings name files; anything else in the list is not checked.
      auto path = vorn::dyn_cast<StringAttr>(element);
      if (!path) continue;
      if (path.empty()) return emitError() << "File paths in linkFiles cannot be empty.";
      // A true result from access means failure. The outcome depends on the file system at the
      // time of the call, so the same attribute can verify on one machine and fail on another.
      if (vorn::sys::fs::access(path.getValue(), vorn::sys::fs::AccessMode::Exist))
        return emitError() << "File '" << path.getValue() << "' does not exist.";
    }
  }
  return success();
}

LogicalResult TazuTargetAttr::verifyInvariants(EmitErrorFn emitError, int O, vorn::StringRef triple,
                                               vorn::StringRef chip, DictionaryAttr flags, ArrayAttr linkFiles) {
  return verify(emitError, O, triple, chip, flags, linkFiles);
}

LogicalResult TazuTargetAttr::verifyInvariants(EmitErrorFn emitError) const {
  // Feeds the stored parameters back through the same rules that apply to raw ones, so a rule
  // added to verify covers both entry points.
  return verifyInvariants(emitError, getO(), getTriple(), getChip(), getFlags(), getLinkFiles());
}

//===----------------------------------------------------------------------===//
// Sub-elements
//===----------------------------------------------------------------------===//

void TazuTargetAttr::walkImmediateSubElementsImpl(Attribute attr, vorn::function_ref<void(Attribute)> walkAttr,
                                                  vorn::function_ref<void(Type)>) {
  auto target = vorn::cast<TazuTargetAttr>(attr);
  // Null parameters are not walked, so a visitor sees zero, one or two attributes. The replacement
  // below counts and orders its input in the same way; change the two together.
  if (DictionaryAttr flags = target.getFlags()) walkAttr(flags);
  if (ArrayAttr linkFiles = target.getLinkFiles()) walkAttr(linkFiles);
}

Attribute TazuTargetAttr::replaceImmediateSubElementsImpl(Attribute attr, vorn::ArrayRef<Attribute> attrs,
                                                          vorn::ArrayRef<Type> types) {
  auto target = vorn::cast<TazuTargetAttr>(attr);
  OMTAContext *context = attr.getContext();
  // One replacement per present sub-element, in walk order, of the same kind
  // (a null replacement drops the parameter).
  size_t expected = size_t(bool(target.getFlags())) + size_t(bool(target.getLinkFiles()));
  // The error is reported at an unknown location and the null attribute returned tells the caller
  // that nothing was replaced.
  auto misuse = [&](vorn::StringRef why) -> Attribute {
    emitError(UnknownLoc::get(context)) << "cannot replace the sub-elements of " << name << ": " << why;
    return {};
  };
  // A target with linkFiles but no flags expects exactly one attribute, and that one goes to
  // linkFiles. This check also keeps the reads through next below within bounds.
  if (attrs.size() != expected || !types.empty())
    return misuse("expected " + std::to_string(expected) + " attribute(s) and no type, got " +
                  std::to_string(attrs.size()) + " attribute(s) and " + std::to_string(types.size()) + " type(s)");

  const Attribute *next = attrs.begin();
  DictionaryAttr flags;
  ArrayAttr linkFiles;
  if (target.getFlags()) {
    Attribute a = *next++;
    flags = vorn::dyn_cast<DictionaryAttr>(a);
    if (a && !flags) return misuse("flags must be a dictionary attribute");
  }
  if (target.getLinkFiles()) {
    Attribute a = *next++;
    linkFiles = vorn::dyn_cast<ArrayAttr>(a);
    if (a && !linkFiles) return misuse("linkFiles must be an array attribute");
  }
  // O, triple and chip carry over unchanged. The existing attribute is not modified; the result
  // comes from get like any other.
  return get(context, target.getO(), target.getTriple(), target.getChip(), flags, linkFiles);
}

//===----------------------------------------------------------------------===//
// Textual form
//===----------------------------------------------------------------------===//

namespace {
// The parameters as read so far; an unset one takes its default.
struct TargetParams {
  // Being set also records that the parameter was already read, which is how a repeated name is
  // caught.
  std::optional<int32_t> O;
  // These own the text that was read, because parse hands get mere references to it.
  std::optional<std::string> triple, chip;
  std::optional<DictionaryAttr> flags;
  std::optional<ArrayAttr> linkFiles;
};
} // namespace

// Reads "= value" for the entry `name`.
static ParseResult parseTargetEntry(AsmParser &parser, vorn::StringRef name, TargetParams &params) {
  // A ParseResult tests as true on failure, so the body of each such if is the error path.
  if (parser.parseEqual()) return failure();
  auto fail = [&](vorn::StringRef typeName) {
    detail::emitParameterError(parser, TazuTargetAttr::defName, name, typeName);
    return failure();
  };
  auto readAttr = [&](auto &slot, vorn::StringRef typeName) -> ParseResult {
    // Dictionaries and arrays are builtin attributes: make sure their
    // dialect is there to own them.
    parser.getContext()->getOrLoadDialect<BuiltinDialect>();
    // The slot's type decides which kind of attribute is asked for, a dictionary or an array.
    if (parser.parseAttribute(slot.emplace())) return fail(typeName);
    return success();
  };
  auto readString = [&](std::optional<std::string> &slot) -> ParseResult {
    if (parser.parseString(&slot.emplace())) return fail("::vorn::StringRef");
    return success();
  };

  // A name that was already read fails its second condition and falls through to the
  // unknown-parameter error at the end, so "O = 1, O = 2" is refused at the second O.
  if (name == "O" && !params.O) {
    // Only the syntax is checked here; the range 0 to 3 is a rule of verify.
    if (parser.parseInteger(params.O.emplace())) return fail("int");
    return success();
  }
  if (name == "triple" && !params.triple) return readString(params.triple);
  if (name == "chip" && !params.chip) return readString(params.chip);
  if (name == "flags" && !params.flags) return readAttr(params.flags, "::omta::DictionaryAttr");
  if (name == "linkFiles" && !params.linkFiles) return readAttr(params.linkFiles, "::omta::ArrayAttr");
  return detail::emitUnknownParameter(parser, name);
}

Attribute TazuTargetAttr::parse(AsmParser &parser, Type) {
  TargetParams params;
  // The whole "<...>" part is optional, and so is its content: both no brackets and "<>" give all
  // defaults. Entries may come in any order.
  if (succeeded(parser.parseOptionalLess())) {
    vorn::StringRef name;
    if (succeeded(parser.parseOptionalKeyword(&name))) {
      while (true) {
        if (parseTargetEntry(parser, name, params)) return {};
        if (failed(parser.parseOptionalComma())) break;
        if (detail::parseStructParameterName(parser, name)) return {};
      }
    }
    if (parser.parseGreater()) return {};
  }
  // The references into params stay valid during this call because params lives until parse
  // returns.
  return get(parser.getContext(), params.O.value_or(kDefaultO),
             params.triple ? vorn::StringRef(*params.triple) : kDefaultTriple,
             params.chip ? vorn::StringRef(*params.chip) : kDefaultChip, params.flags.value_or(DictionaryAttr()),
             params.linkFiles.value_or(ArrayAttr()));
}

void TazuTargetAttr::print(AsmPrinter &printer) const {
  bool printO = getO() != kDefaultO, printTriple = getTriple() != kDefaultTriple, printChip = getChip() != kDefaultChip;
  // With everything at its default nothing is printed, not even the brackets, which parse reads
  // back as all defaults.
  if (!printO && !printTriple && !printChip && !getFlags() && !getLinkFiles()) return;

  vorn::StringRef separator = "";
  // The separator starts empty and becomes a comma after the first entry, so whichever parameter
  // is printed first gets none before it.
  auto entry = [&](vorn::StringRef prefix) -> AsmPrinter & {
    printer << separator << prefix << " = ";
    separator = ", ";
    return printer;
  };
  printer << "<";
  if (printO) entry("O") << getO();
  if (printTriple) entry("triple").printString(getTriple());
  if (printChip) entry("chip").printString(getChip());
  // The test is for null, not for emptiness: a dictionary that is present but empty is still
  // printed.
  if (getFlags()) entry("flags").printAttribute(getFlags());
  if (getLinkFiles()) entry("linkFiles").printAttribute(getLinkFiles());
  printer << ">";
}

} // namespace omta::tazu
