// A function body with the surface operands of the 2D block operations, a
// builder at its end, and the diagnostics it reports collected as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omta/Dialect/Builtin/BuiltinDialect.h"
#include "omta/IR/Builders.h"
#include "omta/IR/Verifier.h"
#include "tazu/BlockOps2d.h"
#include "tazu/TazuDialect.h"

namespace omta::tazu::testing {

class Block2dTest : public ::testing::Test {
protected:
  Block2dTest()
      : builder(&context), handler(&context, [this](Diagnostic &diag) {
          messages.push_back(diag.str());
          return success();
        }) {
    context.getOrLoadDialect<BuiltinDialect>();
    context.getOrLoadDialect<TazuDialect>();
    module = ModuleOp::create(loc());
    OpBuilder top = OpBuilder::atBlockEnd(module.get().getBody());
    Type i32 = builder.getI32Type();
    FuncOp func = FuncOp::create(top, loc(), "k",
                                 builder.getFunctionType({VORN::VORNPointerType::get(&context, 1), i32, i32, i32, i32,
                                                          i32, vectorOf(8, builder.getI16Type())},
                                                         {}));
    Block *body = func.getBody();
    ptr = body->getArgument(0);
    width = body->getArgument(1);
    height = body->getArgument(2);
    pitch = body->getArgument(3);
    x = body->getArgument(4);
    y = body->getArgument(5);
    value = body->getArgument(6);
    builder.setInsertionPointToEnd(body);
  }

  Location loc() { return FileLineColLoc::get(&context, "block2d.omta", 1, 1); }
  VectorType vectorOf(int64_t length, Type element) { return VectorType::get({length}, element); }
  IntegerAttr i32Attr(uint32_t v) { return IntegerAttr::get(builder.getI32Type(), int64_t(v)); }
  IntegerAttr flagAttr(bool v) { return IntegerAttr::get(builder.getI1Type(), v ? 1 : 0); }
  NamedAttribute named(vorn::StringRef name, Attribute attr) { return builder.getNamedAttr(name, attr); }

  // The first message of the full verifier (traits included), or "".
  std::string verifyMessage(Operation *op) {
    messages.clear();
    if (succeeded(verify(op))) return "";
    return messages.empty() ? "<no message>" : messages.front();
  }
  // The first message of an operation's own verifier, or "".
  template <typename OpT> std::string ownVerifierMessage(OpT op) {
    messages.clear();
    if (succeeded(op.verify())) return "";
    return messages.empty() ? "<no message>" : messages.front();
  }

  OMTAContext context;
  OpBuilder builder;
  ScopedDiagnosticHandler handler;
  std::vector<std::string> messages;
  OwningOpRef<ModuleOp> module;
  Value ptr, width, height, pitch, x, y, value;
};

} // namespace omta::tazu::testing
