// SPDX-License-Identifier: Apache-2.0
// The operations' declarations as tools read them. What the dialect's
// contract fixes (the operations in registration order, their purity and
// memory effects, the seven with a strict conversion) is one table of
// conformance facts, written here independently of the declarations; the
// rest are rules every operation follows (what the context's registered
// names say of them, purity agreeing with the effects, the strict conversion
// existing exactly with a properties dictionary, examples that verify), so
// that a new operation is checked without touching them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "omta/Dialect/Builtin/BuiltinDialect.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "tazu/OpDeclarations.h"
#include "tazu/TazuDialect.h"
#include "tazu/TazuOps.h"

namespace {

using namespace omta;
using namespace omta::tazu;
using ::testing::ElementsAre;

class DeclarationsTest : public ::testing::Test {
protected:
  DeclarationsTest() {
    context.getOrLoadDialect<BuiltinDialect>();
    context.getOrLoadDialect<TazuDialect>();
  }
  OMTAContext context;
};

// What the dialect's contract fixes for each operation, in registration order.
enum class Effect : uint8_t { None, ReadsPointer, WritesPointer };
struct Conformance {
  const char *name;
  Purity purity;
  Effect effect;
  bool strictConversion;
};
constexpr Conformance kConformance[] = {
    {"tazu.blockload2d", Purity::ReadsPointer, Effect::ReadsPointer, true},
    {"tazu.blockload", Purity::ReadsPointer, Effect::ReadsPointer, true},
    {"tazu.blockprefetch2d", Purity::Pinned, Effect::None, true},
    {"tazu.blockstore2d", Purity::WritesPointer, Effect::WritesPointer, true},
    {"tazu.blockstore", Purity::WritesPointer, Effect::WritesPointer, true},
    {"tazu.extf", Purity::Pure, Effect::None, false},
    {"tazu.group_count.x", Purity::Pure, Effect::None, false},
    {"tazu.group_count.y", Purity::Pure, Effect::None, false},
    {"tazu.group_count.z", Purity::Pure, Effect::None, false},
    {"tazu.lane_id", Purity::Pure, Effect::None, false},
    {"tazu.mma_mx", Purity::Pure, Effect::None, false},
    {"tazu.mma", Purity::Pure, Effect::None, false},
    {"tazu.memfence", Purity::Pinned, Effect::None, true},
    {"tazu.prefetch", Purity::Pinned, Effect::None, true},
    {"tazu.subgroup_id", Purity::Pure, Effect::None, false},
    {"tazu.subgroup_size", Purity::Pure, Effect::None, false},
    {"tazu.truncf", Purity::Pure, Effect::None, false},
    {"tazu.local_size.x", Purity::Pure, Effect::None, false},
    {"tazu.local_size.y", Purity::Pure, Effect::None, false},
    {"tazu.local_size.z", Purity::Pure, Effect::None, false},
    {"tazu.group_id.x", Purity::Pure, Effect::None, false},
    {"tazu.group_id.y", Purity::Pure, Effect::None, false},
    {"tazu.group_id.z", Purity::Pure, Effect::None, false},
    {"tazu.local_id.x", Purity::Pure, Effect::None, false},
    {"tazu.local_id.y", Purity::Pure, Effect::None, false},
    {"tazu.local_id.z", Purity::Pure, Effect::None, false},
};

// The memory effect an operation reports on its operand 0, if any.
Effect effectOf(Operation *op) {
  auto effects = vorn::dyn_cast<MemoryEffectOpInterface>(op);
  if (!effects) return Effect::None;
  vorn::SmallVector<EffectInstance, 4> instances;
  effects.getEffects(instances);
  if (instances.size() != 1 || instances[0].getValue() != op->getOperand(0)) return Effect::None;
  return instances[0].getEffect() == MemoryEffects::Write::get() ? Effect::WritesPointer : Effect::ReadsPointer;
}

// Every operation of the table is registered, in the table's order (an
// operation the table does not know may stand between them: it is held to
// the rules alone), with its facts.
TEST_F(DeclarationsTest, ConformanceFacts) {
  vorn::ArrayRef<OpDeclaration> declarations = getOpDeclarations();
  size_t at = 0;
  for (const Conformance &expected : kConformance) {
    SCOPED_TRACE(expected.name);
    while (at < declarations.size() && declarations[at].name != expected.name) ++at;
    ASSERT_LT(at, declarations.size()) << "not registered, or registered before the operation above it in the table";
    const OpDeclaration &declaration = declarations[at++];
    EXPECT_EQ(declaration.purity, expected.purity);
    EXPECT_EQ(declaration.hasStrictConversion, expected.strictConversion);
    // The effect as an operation made from the declaration's example reports it.
    OwningOpRef<ModuleOp> module = parseSourceString(declaration.example, &context);
    ASSERT_TRUE(module);
    Operation *op = nullptr;
    module->getOperation()->walk([&](Operation *inner) {
      if (inner->getName().getStringRef() == declaration.name) op = inner;
    });
    ASSERT_TRUE(op);
    EXPECT_EQ(effectOf(op), expected.effect);
  }
  EXPECT_EQ(std::size(kConformance), 26u);
}

TEST_F(DeclarationsTest, EveryRegisteredOperationHasItsDeclaration) {
  for (const OpDeclaration &declaration : getOpDeclarations()) {
    SCOPED_TRACE(declaration.name.str());
    std::optional<RegisteredOperationName> name = RegisteredOperationName::lookup(declaration.name, &context);
    ASSERT_TRUE(name);
    EXPECT_FALSE(declaration.summary.empty());
    EXPECT_FALSE(declaration.description.empty());
    EXPECT_FALSE(declaration.syntax.empty());
    // What a generic tool asking the context sees is the declaration's text.
    EXPECT_EQ(name->getSummary().data(), declaration.summary.data());
    EXPECT_EQ(name->getDescription().data(), declaration.description.data());
    EXPECT_EQ(lookupOpDeclaration(declaration.name), &declaration);
    EXPECT_EQ(name->getDeclaration()->name, declaration.name);
    // The registered attribute names are the declared properties, sorted.
    std::set<std::string> declared, registered;
    for (const PropertyDeclaration &property : declaration.properties) declared.insert(property.name.str());
    for (StringAttr attrName : name->getAttributeNames()) registered.insert(attrName.getValue().str());
    EXPECT_EQ(declared, registered);
  }
  EXPECT_EQ(lookupOpDeclaration("tazu.nothing"), nullptr);
  EXPECT_EQ(lookupOpDeclaration("builtin.module"), nullptr);
}

TEST_F(DeclarationsTest, OperationsOfOtherDialectsSayNothing) {
  std::optional<RegisteredOperationName> name = RegisteredOperationName::lookup("builtin.module", &context);
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->getSummary().empty());
  EXPECT_EQ(name->getDeclaration(), nullptr);
  EXPECT_TRUE(OperationName("other.op", &context).getDescription().empty());
}

TEST_F(DeclarationsTest, PurityAgreesWithTheMemoryEffects) {
  for (const OpDeclaration &declaration : getOpDeclarations()) {
    SCOPED_TRACE(declaration.name.str());
    bool touchesMemory = declaration.purity == Purity::ReadsPointer || declaration.purity == Purity::WritesPointer;
    // Purity adds no interface: only an operation that touches memory
    // registers the memory-effect one.
    EXPECT_EQ(RegisteredOperationName::lookup(declaration.name, &context)->hasInterface<MemoryEffectOpInterface>(),
              touchesMemory);
    EXPECT_NE(declaration.purity, Purity::OfItsRegions);
    EXPECT_NE(declaration.purity, Purity::Unknown);
    EXPECT_EQ(declaration.speculatable, declaration.purity == Purity::Pure);
    EXPECT_FALSE(declaration.terminator);
    EXPECT_TRUE(declaration.regions.empty());
  }
  EXPECT_EQ(stringifyPurity(Purity::Pinned), "pinned");
}

// The strict conversion exists exactly on the operations whose syntax carries
// a properties dictionary, as the class and as the table say.
template <typename OpT> constexpr bool kHasStrictConversion = requires(typename OpT::Properties &record, Attribute attr,
                                                                       EmitErrorFn emitError) {
  OpT::setPropertiesFromParsedAttr(record, attr, emitError);
};

template <typename... Ops> std::set<std::string> withStrictConversion(List<Ops...>) {
  std::set<std::string> names;
  ((kHasStrictConversion<Ops> ? (void)names.insert(Ops::getOperationName().str()) : (void)0), ...);
  return names;
}

TEST_F(DeclarationsTest, StrictConversionExactlyWithAPropertiesDictionary) {
  std::set<std::string> fromTable;
  for (const OpDeclaration &declaration : getOpDeclarations())
    if (declaration.hasStrictConversion) fromTable.insert(declaration.name.str());
  EXPECT_EQ(withStrictConversion(TazuOperations{}), fromTable);
  static_assert(!kHasStrictConversion<MMAOp> && !kHasStrictConversion<LaneIdOp>);
}

TEST_F(DeclarationsTest, OperandsResultsAndPropertiesByName) {
  const OpDeclaration *load = lookupOpDeclaration("tazu.blockload2d");
  ASSERT_TRUE(load);
  std::vector<std::string> operands, properties;
  for (const OperandDeclaration &operand : load->operands) operands.push_back(operand.name.str());
  for (const PropertyDeclaration &property : load->properties) properties.push_back(property.name.str());
  EXPECT_THAT(operands, ElementsAre("ptr", "base_width", "base_height", "base_pitch", "x", "y"));
  // Declaration order, not field order.
  EXPECT_THAT(properties, ElementsAre("elem_size_in_bits", "tile_width", "tile_height", "v_blocks", "transpose",
                                      "pack_register", "cache_control"));
  EXPECT_EQ(load->operands[0].constraint, "VORN pointer type");
  EXPECT_TRUE(load->properties[0].required);
  EXPECT_FALSE(load->properties[6].required);
  ASSERT_EQ(load->results.size(), 1u);
  EXPECT_EQ(load->results[0].name, "res");

  const OpDeclaration *mma = lookupOpDeclaration("tazu.mma_mx");
  ASSERT_TRUE(mma);
  ASSERT_EQ(mma->operands.size(), 5u);
  EXPECT_EQ(mma->operands[2].name, "scale_a");
  EXPECT_FALSE(mma->operands[3].optional);
  EXPECT_EQ(mma->operands[4].name, "c");
  EXPECT_TRUE(mma->operands[4].optional);
  EXPECT_EQ(mma->results[0].name, "d");

  // The fence's default is made on request, in the caller's context.
  const OpDeclaration *fence = lookupOpDeclaration("tazu.memfence");
  ASSERT_TRUE(fence);
  ASSERT_EQ(fence->properties.size(), 2u);
  EXPECT_EQ(fence->properties[1].name, "addrspace");
  ASSERT_NE(fence->properties[1].makeDefault, nullptr);
  EXPECT_EQ(fence->properties[1].makeDefault(&context), AddrSpaceAttr::get(&context, AddrSpace::GENERIC));
  EXPECT_EQ(fence->properties[0].makeDefault, nullptr);
}

TEST_F(DeclarationsTest, EveryExampleVerifies) {
  for (const OpDeclaration &declaration : getOpDeclarations()) {
    SCOPED_TRACE(declaration.example.str());
    ASSERT_NE(declaration.example.find(declaration.name), vorn::StringRef::npos);
    OwningOpRef<ModuleOp> module = parseSourceString(declaration.example, &context);
    ASSERT_TRUE(module);
    EXPECT_TRUE(succeeded(verify(module.get())));
  }
}

} // namespace
