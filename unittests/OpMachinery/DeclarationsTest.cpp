// SPDX-License-Identifier: Apache-2.0
// The operations' declarations as tools read them: the table in registration
// order, what the context's registered names say of them, purity, which
// operations have the strict conversion, and examples that verify.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

TEST_F(DeclarationsTest, OneDeclarationPerRegisteredOperationInRegistrationOrder) {
  vorn::ArrayRef<OpDeclaration> declarations = getOpDeclarations();
  ASSERT_EQ(declarations.size(), 26u);
  EXPECT_EQ(declarations.front().name, "tazu.blockload2d");
  EXPECT_EQ(declarations[10].name, "tazu.mma_mx");
  EXPECT_EQ(declarations.back().name, "tazu.local_id.z");
  for (const OpDeclaration &declaration : declarations) {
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
  EXPECT_TRUE(OperationName("other.op", &context).getDescription().empty());
}

TEST_F(DeclarationsTest, Purity) {
  std::set<std::string> pure, reads, writes, pinned;
  for (const OpDeclaration &declaration : getOpDeclarations()) {
    switch (declaration.purity) {
    case Purity::Pure: pure.insert(declaration.name.str()); break;
    case Purity::ReadsPointer: reads.insert(declaration.name.str()); break;
    case Purity::WritesPointer: writes.insert(declaration.name.str()); break;
    case Purity::Pinned: pinned.insert(declaration.name.str()); break;
    case Purity::OfItsRegions:
    case Purity::Unknown: ADD_FAILURE() << declaration.name.str() << " has a purity no Tazu operation has"; break;
    }
  }
  EXPECT_EQ(pure.size(), 19u);
  for (const char *name : {"tazu.mma", "tazu.mma_mx", "tazu.truncf", "tazu.extf", "tazu.lane_id", "tazu.group_count.z"})
    EXPECT_TRUE(pure.count(name)) << name;
  EXPECT_THAT(reads, ElementsAre("tazu.blockload", "tazu.blockload2d"));
  EXPECT_THAT(writes, ElementsAre("tazu.blockstore", "tazu.blockstore2d"));
  EXPECT_THAT(pinned, ElementsAre("tazu.blockprefetch2d", "tazu.memfence", "tazu.prefetch"));
  EXPECT_EQ(stringifyPurity(Purity::Pinned), "pinned");

  // Purity adds no interface: the prefetches and the fence register none of
  // the memory-effect kind.
  for (const char *name : {"tazu.prefetch", "tazu.blockprefetch2d", "tazu.memfence", "tazu.mma"})
    EXPECT_FALSE(RegisteredOperationName::lookup(name, &context)->hasInterface<MemoryEffectOpInterface>()) << name;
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

TEST_F(DeclarationsTest, StrictConversionOnTheSevenWithAPropertiesDictionary) {
  std::set<std::string> fromTable;
  for (const OpDeclaration &declaration : getOpDeclarations())
    if (declaration.hasStrictConversion) fromTable.insert(declaration.name.str());
  EXPECT_THAT(fromTable, ElementsAre("tazu.blockload", "tazu.blockload2d", "tazu.blockprefetch2d", "tazu.blockstore",
                                     "tazu.blockstore2d", "tazu.memfence", "tazu.prefetch"));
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
