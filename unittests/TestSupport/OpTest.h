// SPDX-License-Identifier: Apache-2.0
// What the tests of the dialect's operations share: a fixture holding a
// context with the builtin and Tazu dialects, a module with one function
// whose body the builder appends to, and the diagnostics reported collected
// as text; a bytecode round trip of that module; the check of a memory
// operation's effect; and a writer and a reader that stand in for the host's
// bytecode when properties are written and read.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "omta/Bytecode/Bytecode.h"
#include "omta/Bytecode/BytecodeImplementation.h"
#include "omta/IR/Builders.h"
#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/Verifier.h"
#include "omta/Interfaces/SideEffectInterfaces.h"
#include "tazu/TazuDialect.h"
#include "vorn/raw_ostream.h"

namespace omta::tazu::testing {

class OpTest : public ::testing::Test {
protected:
  // `fileName` is the file of every location the test makes.
  explicit OpTest(vorn::StringRef fileName)
      : fileName(fileName.str()), builder(&context), handler(&context, [this](Diagnostic &diag) {
          messages.push_back(diag.str());
          return success();
        }) {
    context.getOrLoadDialect<BuiltinDialect>();
    context.getOrLoadDialect<TazuDialect>();
    module = ModuleOp::create(loc());
  }

  // Adds the function `k` taking `argTypes` to the module and puts the
  // builder at the end of its body.
  Block *addFunction(vorn::ArrayRef<Type> argTypes) {
    OpBuilder top = OpBuilder::atBlockEnd(module.get().getBody());
    FuncOp func = FuncOp::create(top, loc(), "k", builder.getFunctionType(argTypes, {}));
    builder.setInsertionPointToEnd(func.getBody());
    return func.getBody();
  }

  Location loc() { return FileLineColLoc::get(&context, fileName, 1, 1); }
  VectorType vectorOf(int64_t length, Type element) { return VectorType::get({length}, element); }
  NamedAttribute named(vorn::StringRef name, Attribute attr) { return builder.getNamedAttr(name, attr); }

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

  // Writes the module as bytecode and reads it back, expecting the same
  // text; returns that text ("" when the round trip failed).
  std::string printedAfterBytecodeRoundTrip() {
    std::string bytes, before, after;
    vorn::raw_string_ostream bytesOs(bytes), beforeOs(before), afterOs(after);
    if (failed(writeBytecode(module.get(), bytesOs))) {
      ADD_FAILURE() << "the module does not write as bytecode";
      return "";
    }
    bytesOs.flush();
    OwningOpRef<ModuleOp> read = readBytecode(bytes, &context);
    if (!read) {
      ADD_FAILURE() << "the bytecode does not read back";
      return "";
    }
    module.get()->print(beforeOs);
    read.get()->print(afterOs);
    EXPECT_EQ(after, before);
    return before;
  }

  std::string fileName;
  OMTAContext context;
  OpBuilder builder;
  ScopedDiagnosticHandler handler;
  std::vector<std::string> messages;
  OwningOpRef<ModuleOp> module;
};

// Expects `op` to declare exactly one memory effect, `effect` on its operand
// 0 (the pointer) on the default resource, as the memory operations do.
inline void expectOneEffectOnPointer(Operation *op, MemoryEffects::Effect *effect) {
  MemoryEffectOpInterface interface(op);
  ASSERT_TRUE(interface);
  vorn::SmallVector<EffectInstance, 4> effects;
  interface.getEffects(effects);
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].getEffect(), effect);
  EXPECT_EQ(effects[0].getValue(), op->getOperand(0));
  EXPECT_EQ(effects[0].getStage(), 0);
  EXPECT_FALSE(effects[0].getEffectOnFullRegion());
  EXPECT_EQ(effects[0].getResource(), SideEffects::DefaultResource::get());
}

// Records what writeProperties asks to write; properties are attribute
// references only.
class RecordingWriter : public DialectBytecodeWriter {
public:
  struct Entry {
    bool optional;
    Attribute attr;
    bool operator==(const Entry &) const = default;
  };
  void writeAttribute(Attribute attr) override { entries.push_back({false, attr}); }
  void writeOptionalAttribute(Attribute attr) override { entries.push_back({true, attr}); }
  void writeType(Type) override { ADD_FAILURE() << "properties hold no types"; }
  void writeVarInt(uint64_t) override { ADD_FAILURE() << "properties hold no integers"; }
  std::vector<Entry> entries;
};

// Serves a script of references, a null one standing for an absent
// reference: a required read of an absent reference fails, as the host
// reader's does, and so does reading past the end of the script.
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
    if (script.empty()) return emitError("no more references");
    ++consumed;
    result = script.front();
    script.pop_front();
    return success();
  }
  LogicalResult readType(Type &) override { return emitError("properties hold no types"); }
  LogicalResult readVarInt(uint64_t &) override { return emitError("properties hold no integers"); }
  size_t unread() const { return script.size(); }

  unsigned consumed = 0; // references handed out

private:
  OMTAContext *context;
  std::deque<Attribute> script;
};

} // namespace omta::tazu::testing
