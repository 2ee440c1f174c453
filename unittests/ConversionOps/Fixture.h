// A function body with values of the types the conversions and the fence
// see, a builder at its end, the diagnostics reported collected as text, and
// a bytecode writer and reader that record and serve property references.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "omta/Dialect/Builtin/BuiltinDialect.h"
#include "omta/IR/Builders.h"
#include "omta/IR/Verifier.h"
#include "tazu/ConversionOps.h"
#include "tazu/FenceOp.h"
#include "tazu/TazuDialect.h"

namespace omta::tazu::testing {

class ConversionTest : public ::testing::Test {
protected:
  ConversionTest()
      : builder(&context), handler(&context, [this](Diagnostic &diag) {
          messages.push_back(diag.str());
          return success();
        }) {
    context.getOrLoadDialect<BuiltinDialect>();
    context.getOrLoadDialect<TazuDialect>();
    module = ModuleOp::create(loc());
    OpBuilder top = OpBuilder::atBlockEnd(module.get().getBody());
    FuncOp func = FuncOp::create(top, loc(), "k",
                                 builder.getFunctionType({vectorOf(8, builder.getF16Type()), builder.getBF16Type(),
                                                          vectorOf(8, builder.getI8Type()), builder.getIntegerType(4),
                                                          builder.getI16Type(), builder.getIndexType()},
                                                         {}));
    Block *body = func.getBody();
    halfVector = body->getArgument(0);
    bfloat = body->getArgument(1);
    byteVector = body->getArgument(2);
    nibble = body->getArgument(3);
    word = body->getArgument(4);
    index = body->getArgument(5);
    builder.setInsertionPointToEnd(body);
  }

  Location loc() { return FileLineColLoc::get(&context, "convert.omta", 1, 1); }
  VectorType vectorOf(int64_t length, Type element) { return VectorType::get({length}, element); }
  NamedAttribute named(vorn::StringRef name, Attribute attr) { return builder.getNamedAttr(name, attr); }

  TruncfSrcElemTypeAttr truncSrc(TruncfSrcElemTypes e) { return TruncfSrcElemTypeAttr::get(&context, e); }
  TruncfDstElemTypeAttr truncDst(TruncfDstElemTypes e) { return TruncfDstElemTypeAttr::get(&context, e); }
  ExtfSrcElemTypeAttr extSrc(ExtfSrcElemTypes e) { return ExtfSrcElemTypeAttr::get(&context, e); }
  ExtfDstElemTypeAttr extDst(ExtfDstElemTypes e) { return ExtfDstElemTypeAttr::get(&context, e); }
  MemScopeAttr scope(MemScope s) { return MemScopeAttr::get(&context, s); }
  AddrSpaceAttr space(AddrSpace s) { return AddrSpaceAttr::get(&context, s); }

  // The first message of the full verifier (traits included), or "".
  std::string verifyMessage(Operation *op) {
    messages.clear();
    if (succeeded(verify(op))) return "";
    return messages.empty() ? "<no message>" : messages.front();
  }
  // The first message of a check that reports through the handler, or "".
  std::string messageOf(LogicalResult result) {
    if (succeeded(result)) return messages.empty() ? "" : "<success with message " + messages.front() + ">";
    return messages.empty() ? "<no message>" : messages.front();
  }

  OMTAContext context;
  OpBuilder builder;
  ScopedDiagnosticHandler handler;
  std::vector<std::string> messages;
  OwningOpRef<ModuleOp> module;
  Value halfVector, bfloat, byteVector, nibble, word, index;
};

// Records what writeProperties asks to write.
class RecordingWriter : public DialectBytecodeWriter {
public:
  void writeAttribute(Attribute attr) override { written.emplace_back(attr, true); }
  void writeOptionalAttribute(Attribute attr) override { written.emplace_back(attr, false); }
  void writeType(Type) override { ADD_FAILURE() << "no types in the properties"; }
  void writeVarInt(uint64_t) override { ADD_FAILURE() << "no integers in the properties"; }
  std::vector<std::pair<Attribute, bool>> written; // (attribute, written as required)
};

// Serves a script of references, a null one standing for an absent
// reference; a required read of an absent reference fails, as the real
// reader's does, and so does reading past the end.
class ScriptedReader : public DialectBytecodeReader {
public:
  ScriptedReader(OMTAContext *context, std::vector<Attribute> script)
      : context(context), script(script.begin(), script.end()) {}
  OMTAContext *getContext() const override { return context; }
  InFlightDiagnostic emitError(const vorn::Twine &message) override {
    return omta::emitError(UnknownLoc::get(context), message);
  }
  LogicalResult readAttribute(Attribute &result) override {
    if (failed(readOptionalAttribute(result))) return failure();
    if (!result) return emitError("a required reference is absent");
    return success();
  }
  LogicalResult readOptionalAttribute(Attribute &result) override {
    if (script.empty()) return emitError("read past the end");
    result = script.front();
    script.pop_front();
    return success();
  }
  LogicalResult readType(Type &) override { return emitError("no types here"); }
  LogicalResult readVarInt(uint64_t &) override { return emitError("no integers here"); }
  size_t unread() const { return script.size(); }

private:
  OMTAContext *context;
  std::deque<Attribute> script;
};

} // namespace omta::tazu::testing
