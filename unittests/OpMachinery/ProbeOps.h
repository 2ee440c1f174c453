// SPDX-License-Identifier: Apache-2.0
// Test-only operations declared with the machinery, for what the dialect's
// queries cannot show: required fields whose declaration order differs from
// their field order, plain-value builders, a defaulted field, an optional
// operand group, effects, and the textual pieces the queries do not use.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/Builders.h"
#include "omta/IR/BuiltinDialect.h"
#include "tazu/OpBase.h"
#include "tazu/OpSyntax.h"
#include "tazu/TazuAttrConstraints.h"
#include "tazu/TazuDialect.h"
#include "tazu/TazuOps.h"
#include "tazu/TextPieces.h"

namespace probe {

using namespace omta;
using namespace omta::tazu;

// Declares three small operations, the dialect that registers them, and the fixture and message
// collector that the machinery tests share. Each operation is a pair: a facts struct with its
// name, syntax, property record, arguments and results, and a class that hands those facts to
// DeclaredOp along with its traits. Arguments refer to properties by member pointer and to
// operands by a string, and the getters use the same keys. The default function comes first
// because ProbeOpFacts takes its address. The dialect must be loaded into a context before its
// operations are created there, which the fixture does in its constructor.
inline Attribute makeGenericAddrSpace(OMTAContext *context) { return AddrSpaceAttr::get(context, AddrSpace::GENERIC); }

// `probe.op %ptr[, %acc] <{...}> attr-dict : (types) -> type`: the deferred
// properties form and the functional type.
struct ProbeOpFacts {
  // The part before the dot has to match the namespace of ProbeDialect. The full name is also the
  // lookup key and the prefix of the verifier's messages.
  static constexpr vorn::StringRef name = "probe.op";
  static constexpr vorn::StringRef summary = "A probe of the deferred form.";
  static constexpr vorn::StringRef description = "Writes through its pointer.";
  static constexpr vorn::StringRef example = "";
  using Syntax = MemoryForm<DictionaryParsing::Deferred>;
  // Goes together with the Effects list below, which names operand 0 as the one written, and with
  // the memory effect trait on ProbeOp.
  static constexpr Purity purity = Purity::WritesPointer;
  // The order of these fields is significant: attribute names, the lenient conversion and the
  // presence check follow it, while the strict conversion and the constraints follow Arguments.
  // Moving a field changes which error is reported first.
  struct Properties {
    AddrSpaceAttr addrspace;
    LoadCacheControlAttr cache_control;
    IntegerAttr pack_register;
    IntegerAttr tile_width;
    // Compares field by field, null fields included; the round-trip and hash tests depend on it.
    bool operator==(const Properties &) const = default;
  };
  using Arguments =
      List<Operand<kVORNPointerType, "ptr">, Prop<&Properties::tile_width, kI32Attr>,
           Prop<&Properties::pack_register, kI1Attr>, OptionalProp<&Properties::cache_control, kLoadCacheControl>,
           DefaultedProp<&Properties::addrspace, kAddrSpace, &makeGenericAddrSpace>,
           OptionalOperand<kMatrixElementVector, "acc">>;
  using Results = List<Result<kSignlessI32, "res">>;
  using Effects = List<WritesOperand<0>>;

  // A template over the class that uses it, so that operations and adaptors share one set of
  // getters. They read the record only and need no operands.
  template <typename Self> struct Accessors {
    // Returns the low 32 bits of the stored integer whatever its width.
    uint32_t getTileWidth() const { return valueOf<&Properties::tile_width>(*this); }
    bool getPackRegister() const { return valueOf<&Properties::pack_register>(*this); }
    // An absent attribute reads as nullopt, whereas the address space below is a plain value
    // because creation fills in its default.
    std::optional<LoadCacheControl> getCacheControl() const { return valueOf<&Properties::cache_control>(*this); }
    AddrSpace getAddrspace() const { return valueOf<&Properties::addrspace>(*this); }
    AddrSpaceAttr getAddrspaceAttr() const { return attrOf<&Properties::addrspace>(*this); }
  };
};

// The trait sets only the lower bound of one operand, since `acc` may be absent. The upper bound
// comes from the group check in the invariants, which run after the traits.
class ProbeOp : public DeclaredOp<ProbeOp, ProbeOpFacts, OpTrait::ZeroRegions, OpTrait::OneResult,
                                  OpTrait::OneTypedResult<Type>::Impl, OpTrait::ZeroSuccessors,
                                  OpTrait::AtLeastNOperands<1>::Impl, OpTrait::OpInvariants, BytecodeOpInterface::Trait,
                                  MemoryEffectOpInterface::Trait> {
public:
  using DeclaredOp::DeclaredOp;

  Value getPtr() { return operand<"ptr">(); }
  // Gives a null Value when the optional group is empty, so test the result before use.
  Value getAcc() { return operand<"acc">(); }
  // Assigning, appending to or clearing this range changes the operand count of the operation. It
  // can grow past one element, which the invariants then reject.
  MutableOperandRange getAccMutable() { return operandMutable<"acc">(); }
  // Stores a new i32 attribute, replacing whatever type the field held.
  void setTileWidth(uint32_t value) { setValue<&Properties::tile_width>(value); }
  void setPackRegister(bool value) { setValue<&Properties::pack_register>(value); }
  void setCacheControl(std::optional<LoadCacheControl> value) { setValue<&Properties::cache_control>(value); }
};

// `probe.strict %ptr, %value <{...}> attr-dict : (types)`: the strict
// properties form and the type list; an MMA shape field, for the bytecode
// reader's message.
struct StrictOpFacts {
  static constexpr vorn::StringRef name = "probe.strict";
  static constexpr vorn::StringRef summary = "A probe of the strict form.";
  static constexpr vorn::StringRef description = "";
  static constexpr vorn::StringRef example = "";
  using Syntax = MemoryForm<DictionaryParsing::Strict>;
  static constexpr Purity purity = Purity::Pure;
  // The only property is optional, so an empty record passes the presence check.
  struct Properties {
    MMAShapeAttr shape;
    bool operator==(const Properties &) const = default;
  };
  using Arguments = List<Operand<kVORNPointerType, "ptr">, Operand<kBlockIntOrVector, "value">,
                         OptionalProp<&Properties::shape, kMMAShape>>;
  using Results = List<>;
};

// The operand count is exactly two because neither operand is optional. There is no memory effect
// interface among the traits, which the tests check for.
class StrictOp
    : public DeclaredOp<StrictOp, StrictOpFacts, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                        OpTrait::NOperands<2>::Impl, OpTrait::OpInvariants, BytecodeOpInterface::Trait> {
public:
  using DeclaredOp::DeclaredOp;
};

// The walk-through operation of docs/architecture.md: two named operands, one
// result, no properties, the deferred memory form.
struct BroadcastOpFacts {
  static constexpr vorn::StringRef name = "probe.broadcast";
  static constexpr vorn::StringRef summary = "Gives every work-item the value of one lane.";
  static constexpr vorn::StringRef description = "";
  static constexpr vorn::StringRef example = "";
  using Syntax = MemoryForm<DictionaryParsing::Deferred>;
  static constexpr Purity purity = Purity::Pure;
  // Stays declared though it has no fields, because getProperties() and the conversions still work
  // on a record type.
  struct Properties {
    bool operator==(const Properties &) const = default;
  };
  using Arguments = List<Operand<kMatrixElementVector, "value">, Operand<kSignlessI32, "lane">>;
  using Results = List<Result<kMatrixElementVector, "res">>;
};

// The result is typed as a VectorType, in line with the matrix element constraint in Results; a
// change to one needs a look at the other.
class BroadcastOp : public DeclaredOp<BroadcastOp, BroadcastOpFacts, OpTrait::ZeroRegions, OpTrait::OneResult,
                                      OpTrait::OneTypedResult<VectorType>::Impl, OpTrait::ZeroSuccessors,
                                      OpTrait::NOperands<2>::Impl, OpTrait::OpInvariants, BytecodeOpInterface::Trait> {
public:
  using DeclaredOp::DeclaredOp;
  Value getValue() const { return operand<"value">(); }
  Value getLane() const { return operand<"lane">(); }
  Value getRes() const { return result<"res">(); }
};

class ProbeDialect : public Dialect {
public:
  explicit ProbeDialect(OMTAContext *context) : Dialect("probe", context, TypeID::get<ProbeDialect>()) {
    // Registration happens in the constructor, so once the dialect is loaded, lookups by name
    // succeed in that context.
    addOperations<BroadcastOp, ProbeOp, StrictOp>();
  }
  static constexpr vorn::StringRef getDialectNamespace() { return "probe"; }
};

// A context with the builtin, VORN, Tazu and probe dialects, and a function
// whose arguments are a pointer, an i32 and two vectors.
class MachineryTest : public ::testing::Test {
protected:
  MachineryTest() : builder(&context) {
    context.getOrLoadDialect<BuiltinDialect>();
    context.getOrLoadDialect<TazuDialect>();
    context.getOrLoadDialect<ProbeDialect>();
    loc = builder.getUnknownLoc();
    ptrType = VORN::VORNPointerType::get(&context, 1);
    vecType = VectorType::get({8}, builder.getF16Type());
    module = ModuleOp::create(loc);
    // The function is created at the end of the module; the insertion point then moves into its
    // body, so whatever a test builds lands behind the arguments it uses and belongs to the
    // module.
    builder.setInsertionPointToEnd(module->getBody());
    FuncOp func = builder.create<FuncOp>(
        loc, "f", builder.getFunctionType({ptrType, builder.getI32Type(), vecType, vecType}, {}));
    Block *body = func.getBody();
    ptr = body->getArgument(0);
    i32Value = body->getArgument(1);
    vec = body->getArgument(2);
    vec2 = body->getArgument(3);
    builder.setInsertionPointToEnd(body);
  }

  // Has to stay the first member: the builder and the location are initialised from it, and
  // members are destroyed in reverse order, so the module goes before the context it was made in.
  OMTAContext context;
  OpBuilder builder;
  Location loc = UnknownLoc::get(&context);
  Type ptrType, vecType;
  OwningOpRef<ModuleOp> module;
  Value ptr, i32Value, vec, vec2;
};

// The messages a callback collects: an EmitErrorFn for the conversions.
struct Messages {
  // Collects from construction on, and catches errors the verifiers emit in this context as well
  // as those opened through the call operator.
  explicit Messages(OMTAContext *context) : collector(context), context(context) {}
  InFlightDiagnostic operator()() const { return emitError(UnknownLoc::get(context)); }
  std::vector<std::string> get() const { return collector.getMessages(); }
  DiagnosticCollector collector;
  OMTAContext *context;
};

} // namespace probe
