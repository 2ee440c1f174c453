// SPDX-License-Identifier: Apache-2.0
// The Tazu dialect: registers the dialect's operations and attributes in a
// context and routes the textual form of its attributes by mnemonic.
#pragma once

#include "omta/IR/Dialect.h"

namespace omta::tazu {

class TazuDialect : public Dialect {
public:
  // Loads the VORN dialect (unless it is being loaded right now), then
  // registers everything the dialect defines.
  explicit TazuDialect(OMTAContext *context);
  static constexpr vorn::StringRef getDialectNamespace() { return "tazu"; }

  Attribute parseAttribute(DialectAsmParser &parser, Type type) const override;
  vorn::ArrayRef<vorn::StringRef> getAttributeMnemonics() const override;
  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override;

  // Off by default: when set, the verifiers of the 2D block operations follow
  // each error with notes on the rule that applies, its legal values and the
  // nearest legal configuration (tazu-opt --explain).
  void setExplainVerifierErrors(bool explain) { explainVerifierErrors = explain; }
  bool explainsVerifierErrors() const { return explainVerifierErrors; }

  // Registers the operations and attributes and promises the GPU target
  // interface for TazuTargetAttr; the constructor calls it. Calling it again
  // does nothing.
  void initialize();

private:
  // Defined with the operations, which it registers in their table order.
  void registerOperations();
  void registerAttributes();

  bool explainVerifierErrors = false;
  bool initialized = false;
};

} // namespace omta::tazu
