// SPDX-License-Identifier: Apache-2.0
// The operation machinery on test-only operations: orders, conversions,
// inherent attributes, defaults, builders, operand groups, invariants,
// adaptors and effects.
#include "ProbeOps.h"
#include "TestSupport/OpTest.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"

namespace probe {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Props = ProbeOp::Properties;

// Checks the operation machinery by driving ProbeOp, and in the last test BroadcastOp, through
// conversion, building, access, verification and printing. A typical test fills a property record,
// builds an operation or adaptor from it, calls a conversion or an invariant check, and compares
// the collected diagnostics word for word. Creation does not verify, so deliberately broken
// records can reach the checks. A Messages collector has to exist before the call whose errors it
// should catch. Operations are inserted into the function that the base fixture sets up, so they
// live in its module.
class ProbeTest : public MachineryTest {
protected:
  IntegerAttr i32(int64_t v) { return builder.getI32IntegerAttr(v); }
  // Gives the type that pack_register's constraint accepts; several tests pass i32(...) for that
  // field precisely to violate it.
  IntegerAttr i1(bool v) { return IntegerAttr::get(builder.getI1Type(), v); }
  NamedAttribute named(vorn::StringRef name, Attribute value) { return builder.getNamedAttr(name, value); }
  DictionaryAttr dict(vorn::ArrayRef<NamedAttribute> entries) { return builder.getDictionaryAttr(entries); }
  LoadCacheControlAttr cacheControl() { return LoadCacheControlAttr::get(&context, LoadCacheControl::L1C_L2C_L3C); }

  // A probe operation with a valid record.
  ProbeOp makeValid(Value acc = Value()) {
    // The null AddrSpaceAttr asks for the default, and a null `acc` leaves the optional operand
    // group empty, so makeValid() has one operand and reads its address space as GENERIC.
    return ProbeOp::create(builder, loc, builder.getI32Type(), ptr, i32(16), i1(false), LoadCacheControlAttr(),
                           AddrSpaceAttr(), acc);
  }
  // A probe operation with the record `props` (no operand of the optional group).
  ProbeOp makeWith(const Props &props, Type result = Type()) {
    // A null `result` selects i32, the only result type the operation accepts. The record is
    // passed on as it is: missing or mistyped fields are reported only when a test calls
    // verifyInvariants().
    return ProbeOp::create(builder, loc, TypeRange{result ? result : Type(builder.getI32Type())}, ValueRange{ptr},
                           props);
  }
};

// The names come in the order of the fields in Properties, not in the order of the argument list,
// where tile_width precedes pack_register. The registered name must expose the same list as the
// static function.
TEST_F(ProbeTest, AttributeNamesFollowFieldOrder) {
  EXPECT_THAT(ProbeOp::getAttributeNames(), ElementsAre("addrspace", "cache_control", "pack_register", "tile_width"));
  auto registered = RegisteredOperationName::lookup("probe.op", &context);
  ASSERT_TRUE(registered.has_value());
  std::vector<std::string> names;
  for (StringAttr name : registered->getAttributeNames()) names.push_back(name.str());
  EXPECT_THAT(names, ElementsAre("addrspace", "cache_control", "pack_register", "tile_width"));
}

// Declaration order (tile_width first) drives the strict conversion and the
// attribute constraints; field order (pack_register first) the presence check.
TEST_F(ProbeTest, DeclarationOrderAndFieldOrder) {
  Messages messages(&context);
  Props record;
  // Both required keys are missing from the empty dictionary, yet only tile_width is reported: it
  // comes first in the argument list and the conversion stops at the first failure.
  EXPECT_TRUE(failed(ProbeOp::setPropertiesFromParsedAttr(record, dict({}), messages)));

  // Again both required attributes are missing, but the presence check walks the fields, so this
  // time pack_register is the one named.
  ProbeOp missing = makeWith(Props());
  EXPECT_TRUE(failed(missing.verifyInvariants()));

  // Both fields are present with the wrong width, i64 for tile_width and i32 for pack_register.
  // The constraints run in declaration order, so tile_width is reported and pack_register is not
  // reached.
  Props wrongWidths;
  wrongWidths.tile_width = builder.getI64IntegerAttr(16);
  wrongWidths.pack_register = i32(0);
  EXPECT_TRUE(failed(makeWith(wrongWidths).verifyInvariants()));

  // Three failing calls give exactly three messages. A check that went on after its first error
  // would add entries and break this list.
  EXPECT_THAT(messages.get(),
              ElementsAre("expected key entry for tile_width in DictionaryAttr to set Properties.",
                          "'probe.op' op requires attribute 'pack_register'",
                          "'probe.op' op attribute 'tile_width' failed to satisfy constraint: 32-bit signless "
                          "integer attribute"));
}

TEST_F(ProbeTest, LenientConversion) {
  // `message` is null for the cases that must succeed, and those must also stay silent: an unknown
  // key such as zz is skipped without a diagnostic.
  struct Case {
    const char *what;
    Attribute input;
    bool ok;
    const char *message;
  } cases[] = {
      {"not a dictionary", i32(1), false, "expected DictionaryAttr to set properties"},
      {"null", Attribute(), false, "expected DictionaryAttr to set properties"},
      {"empty", dict({}), true, nullptr},
      {"extra key", dict({named("zz", i32(1))}), true, nullptr},
      {"wrong kind", dict({named("cache_control", i32(1))}), false,
       "Invalid attribute `cache_control` in property conversion: 1 : i32"},
  };
  for (const Case &c : cases) {
    // A fresh collector for each case keeps the messages of one conversion out of the next
    // comparison. It is passed to the conversion as the callback that opens the error.
    Messages messages(&context);
    Props record;
    record.tile_width = i32(8);
    EXPECT_EQ(succeeded(ProbeOp::setPropertiesFromAttr(record, c.input, messages)), c.ok) << c.what;
    // Absent entries leave the fields as they were.
    EXPECT_EQ(record.tile_width, i32(8)) << c.what;
    if (c.message) {
      EXPECT_THAT(messages.get(), ElementsAre(c.message)) << c.what;
    } else {
      EXPECT_THAT(messages.get(), IsEmpty()) << c.what;
    }
  }

  // Fields before the failing one (in field order) keep what they got.
  Messages messages(&context);
  // The conversion visits addrspace, cache_control, pack_register, tile_width. The string for
  // pack_register stops it at the third field, so addrspace is already stored while the valid
  // tile_width is never reached, although it stands before pack_register in the list below.
  Props record;
  AddrSpaceAttr global = AddrSpaceAttr::get(&context, AddrSpace::GLOBAL);
  EXPECT_TRUE(failed(ProbeOp::setPropertiesFromAttr(record,
                                                    dict({named("addrspace", global), named("tile_width", i32(4)),
                                                          named("pack_register", builder.getStringAttr("x"))}),
                                                    messages)));
  EXPECT_EQ(record.addrspace, global);
  EXPECT_FALSE(record.tile_width);
}

TEST_F(ProbeTest, StrictConversion) {
  // Each input passes the checks that come before the one it targets: the mistyped tile_width has
  // its pack_register beside it, and the unknown keys come with both required entries. Of the two
  // unknown keys only aa is named.
  struct Case {
    Attribute input;
    const char *message;
  } cases[] = {
      {i32(1), "expected DictionaryAttr to set properties"},
      {dict({named("tile_width", i32(4))}),
       "expected key entry for pack_register in DictionaryAttr to set Properties."},
      {dict({named("tile_width", builder.getStringAttr("x")), named("pack_register", i1(true))}),
       "Invalid attribute `tile_width` in property conversion: \"x\""},
      {dict({named("tile_width", i32(4)), named("pack_register", i1(true)), named("aa", i32(1)), named("zz", i32(1))}),
       "unknown key 'aa' when parsing properties dictionary"},
  };
  for (const Case &c : cases) {
    Messages messages(&context);
    Props record;
    EXPECT_TRUE(failed(ProbeOp::setPropertiesFromParsedAttr(record, c.input, messages))) << c.message;
    EXPECT_THAT(messages.get(), ElementsAre(c.message));
  }
  Props record;
  // A conversion that succeeds has nothing to report, so a null callback is enough here. Only the
  // two required keys are given, which shows that the strict form does not insist on the optional
  // or the defaulted one.
  EXPECT_TRUE(succeeded(ProbeOp::setPropertiesFromParsedAttr(
      record, dict({named("tile_width", i32(4)), named("pack_register", i1(true))}), nullptr)));
  EXPECT_EQ(record.tile_width, i32(4));
  EXPECT_FALSE(record.cache_control); // optional and absent
}

TEST_F(ProbeTest, PropertiesAsAttr) {
  // A record with no field set converts to a null attribute, not to an empty dictionary, so
  // callers have to test the result before using it.
  EXPECT_FALSE(ProbeOp::getPropertiesAsAttr(&context, Props()));
  Props record;
  record.tile_width = i32(4);
  record.cache_control = cacheControl();
  // Null fields get no entry: two of the four fields are set and the dictionary has two keys.
  EXPECT_EQ(ProbeOp::getPropertiesAsAttr(&context, record),
            dict({named("cache_control", cacheControl()), named("tile_width", i32(4))}));
  // And back again.
  Props copy;
  // The round trip works because the lenient conversion leaves absent keys alone and `copy` starts
  // with null fields, so the two unset fields compare equal as well.
  EXPECT_TRUE(succeeded(ProbeOp::setPropertiesFromAttr(copy, ProbeOp::getPropertiesAsAttr(&context, record), nullptr)));
  EXPECT_EQ(copy, record);
}

TEST_F(ProbeTest, InherentAttributes) {
  Props record;
  record.tile_width = i32(4);
  // The lookup has three outcomes: a known but unset property gives an engaged optional holding a
  // null attribute, a set one gives its attribute, and an unknown name gives nullopt. Testing only
  // the optional would mistake an unset property for a set one.
  std::optional<Attribute> unset = ProbeOp::getInherentAttr(&context, record, "pack_register");
  ASSERT_TRUE(unset.has_value());
  EXPECT_FALSE(*unset);
  EXPECT_EQ(ProbeOp::getInherentAttr(&context, record, "tile_width"), Attribute(i32(4)));
  // The name has to match in full; one extra letter makes it unknown.
  EXPECT_FALSE(ProbeOp::getInherentAttr(&context, record, "tile_widths").has_value());

  // This setter takes no error callback, so it cannot report a mismatch. That is why the wrong
  // kind below shows up only as a cleared field.
  ProbeOp::setInherentAttr(record, "cache_control", cacheControl());
  EXPECT_EQ(record.cache_control, cacheControl());
  ProbeOp::setInherentAttr(record, "cache_control", i32(1)); // wrong kind clears
  EXPECT_FALSE(record.cache_control);
  Props before = record;
  // A name that is no property changes nothing in the record; it is not kept anywhere for later.
  ProbeOp::setInherentAttr(record, "other", i32(1));
  EXPECT_EQ(record, before);

  record.addrspace = AddrSpaceAttr::get(&context, AddrSpace::SHARED);
  NamedAttrList list;
  // Only set fields are added, in field order. cache_control was cleared above and pack_register
  // was never set, which leaves two names.
  ProbeOp::populateInherentAttrs(&context, record, list);
  std::vector<std::string> names;
  for (const NamedAttribute &a : list) names.push_back(a.getNameStr().str());
  EXPECT_THAT(names, ElementsAre("addrspace", "tile_width"));

  // Only the entries named like a property are checked, against its constraint.
  Messages messages(&context);
  auto name = *RegisteredOperationName::lookup("probe.op", &context);
  // tile_width meets its constraint, and the string under `other` is not looked at. The missing
  // pack_register is no error here either, since this check covers only the entries that are
  // present.
  NamedAttrList good({named("tile_width", i32(1)), named("other", builder.getStringAttr("x"))});
  EXPECT_TRUE(succeeded(ProbeOp::verifyInherentAttrs(name, good, messages)));
  // Both pack_register and addrspace have the wrong type. addrspace is the one reported although
  // it is last in this list, and the check ends there. The message has no operation prefix, as
  // only a name is passed in and no operation exists.
  NamedAttrList bad({named("tile_width", i32(1)), named("pack_register", i32(1)), named("addrspace", i32(1))});
  EXPECT_TRUE(failed(ProbeOp::verifyInherentAttrs(name, bad, messages)));
  EXPECT_THAT(messages.get(),
              ElementsAre("attribute 'addrspace' failed to satisfy constraint: Describe address spaces"));
}

TEST_F(ProbeTest, HashAgreesWithComparison) {
  Props a, b;
  a.tile_width = b.tile_width = i32(4);
  a.cache_control = b.cache_control = cacheControl();
  EXPECT_EQ(a, b);
  EXPECT_EQ(ProbeOp::computePropertiesHash(a), ProbeOp::computePropertiesHash(b));
  // An attribute holding false is not the same as no attribute: it must change both the comparison
  // and the hash, or a flag set to false would be confused with a missing one.
  b.pack_register = i1(false);
  EXPECT_NE(a, b);
  EXPECT_NE(ProbeOp::computePropertiesHash(a), ProbeOp::computePropertiesHash(b));
  // The same attributes in other fields are another record.
  Props c, d;
  c.tile_width = i32(1);
  d.pack_register = i32(1);
  EXPECT_NE(ProbeOp::computePropertiesHash(c), ProbeOp::computePropertiesHash(d));
  // Through the host: two operations built alike.
  EXPECT_EQ(makeValid()->hashProperties(), makeValid()->hashProperties());
}

TEST_F(ProbeTest, DefaultsFillOnlyNullDefaultedFields) {
  // makeValid() passes a null address space, so the GENERIC read here was filled in during
  // creation. The SHARED given below must survive that step.
  ProbeOp op = makeValid();
  EXPECT_EQ(op.getAddrspace(), AddrSpace::GENERIC);
  Props record;
  record.addrspace = AddrSpaceAttr::get(&context, AddrSpace::SHARED);
  EXPECT_EQ(makeWith(record).getAddrspace(), AddrSpace::SHARED);

  auto name = *RegisteredOperationName::lookup("probe.op", &context);
  Props empty;
  // Only addrspace is declared with a default. tile_width is required and stays null, which leaves
  // its absence for the presence check to report.
  ProbeOp::populateDefaultProperties(name, empty);
  EXPECT_EQ(empty.addrspace, AddrSpaceAttr::get(&context, AddrSpace::GENERIC));
  EXPECT_FALSE(empty.cache_control);
  EXPECT_FALSE(empty.tile_width);
}

TEST_F(ProbeTest, TypedAndPlainBuilders) {
  AddrSpaceAttr shared = AddrSpaceAttr::get(&context, AddrSpace::SHARED);
  // Typed, one Type per result: operands in operand order, the optional one
  // only when given, every field as given.
  ProbeOp typed =
      ProbeOp::create(builder, loc, builder.getI32Type(), ptr, i32(16), i1(true), cacheControl(), shared, vec);
  ASSERT_TRUE(typed);
  // The optional vector follows the pointer as operand 1; the attributes and the result type
  // passed in between take no operand slots.
  EXPECT_THAT(std::vector<Value>(typed->getOperands().begin(), typed->getOperands().end()), ElementsAre(ptr, vec));
  EXPECT_EQ(typed->getResult(0).getType(), builder.getI32Type());
  EXPECT_EQ(typed.getProperties().tile_width, i32(16));
  EXPECT_EQ(typed.getProperties().pack_register, i1(true));
  EXPECT_EQ(typed.getCacheControl(), LoadCacheControl::L1C_L2C_L3C);
  EXPECT_EQ(typed.getAddrspace(), AddrSpace::SHARED);

  // Typed with a TypeRange, through an implicit-location builder.
  ImplicitLocOpBuilder implicit(loc, builder);
  ProbeOp ranged = implicit.create<ProbeOp>(TypeRange{builder.getI32Type()}, ptr, i32(2), i1(false),
                                            LoadCacheControlAttr(), AddrSpaceAttr(), Value());
  ASSERT_TRUE(ranged);
  // The null Value passed for `acc` adds no operand rather than a null one, so the count is 1 and
  // not 2.
  EXPECT_EQ(ranged->getNumOperands(), 1u);
  EXPECT_EQ(ranged.getCacheControl(), std::nullopt);

  // Plain values: unsigned and bool become i32 and i1 attributes, the
  // defaulted address space takes its enumeration, the optional cache control
  // keeps its attribute form.
  ProbeOp plain =
      ProbeOp::create(builder, loc, builder.getI32Type(), ptr, 16u, true, cacheControl(), AddrSpace::GLOBAL, Value());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain.getProperties().tile_width, i32(16));
  EXPECT_EQ(plain.getProperties().pack_register, i1(true));
  EXPECT_EQ(plain.getAddrspace(), AddrSpace::GLOBAL);
  ProbeOp plainRange = ProbeOp::create(builder, loc, TypeRange{builder.getI32Type()}, ptr, 7u, false,
                                       LoadCacheControlAttr(), AddrSpace::GENERIC, vec);
  ASSERT_TRUE(plainRange);
  // The literal 7u and the bool select the plain-value overload for a TypeRange; the getter
  // returns the same number from the attribute made of it.
  EXPECT_EQ(plainRange.getTileWidth(), 7u);
  EXPECT_EQ(plainRange.getAcc(), vec);
  // Runs the full verifier, trait checks included, where other tests call only verifyInvariants().
  // The operation has its optional operand, a vector<8xf16>, so the matrix element constraint is
  // covered too.
  EXPECT_TRUE(succeeded(omta::verify(plainRange)));

  // Generic: the inherent entries land in the record, the rest stay
  // discardable.
  ProbeOp generic =
      ProbeOp::create(builder, loc, TypeRange{builder.getI32Type()}, ValueRange{ptr},
                      vorn::ArrayRef<NamedAttribute>{named("tile_width", i32(3)), named("pack_register", i1(false)),
                                                     named("note", builder.getStringAttr("x"))});
  ASSERT_TRUE(generic);
  EXPECT_EQ(generic.getTileWidth(), 3u);
  // tile_width and pack_register have moved into the record, so `note` alone remains. Leaving a
  // copy behind would store the same property twice.
  EXPECT_EQ(generic->getDiscardableAttrDictionary(), dict({named("note", builder.getStringAttr("x"))}));

  // With a record: copied into the operation, defaults filled.
  Props record;
  record.tile_width = i32(9);
  record.pack_register = i1(false);
  ProbeOp copied = makeWith(record);
  EXPECT_EQ(copied.getTileWidth(), 9u);
  EXPECT_EQ(copied.getAddrspace(), AddrSpace::GENERIC);
  // The default was written to the operation's own copy; the caller's record still has a null
  // address space and can be reused below.
  EXPECT_FALSE(record.addrspace);

  // A state built from a record that is gone before the creation.
  OperationState state(loc, ProbeOp::getOperationName());
  {
    Props temporary = record;
    temporary.tile_width = i32(5);
    ProbeOp::build(builder, state, TypeRange{builder.getI32Type()}, ValueRange{ptr}, temporary);
  }
  // Creation from a state returns a general operation, which is wrapped in the typed view here.
  ProbeOp later(builder.create(state));
  ASSERT_TRUE(later);
  // The value is 5 and not the 9 of `record`, so the state kept its own copy of the temporary,
  // changes included.
  EXPECT_EQ(later.getTileWidth(), 5u);
}

TEST_F(ProbeTest, AccessorsAndSetters) {
  Props record;
  // The value is 4294967296 + 5 = 4294967301, whose low 32 bits are 5. The i64 type would fail the
  // constraint, but creation does not check it, so the getter can be tried on such a record.
  record.tile_width = IntegerAttr::get(builder.getI64Type(), (int64_t(1) << 32) + 5);
  // 2 has a clear lowest bit, so a getter that looked at that bit alone would return false; the
  // expected true shows a comparison with zero.
  record.pack_register = IntegerAttr::get(builder.getI64Type(), 2);
  ProbeOp op = makeWith(record);
  // Numbers read as their low 32 bits, flags as non-zero.
  EXPECT_EQ(op.getTileWidth(), 5u);
  EXPECT_TRUE(op.getPackRegister());
  op.setTileWidth(12);
  op.setPackRegister(false);
  op.setCacheControl(LoadCacheControl::IR);
  // The setter replaces the i64 attribute by one of the declared type. Keeping the old type would
  // leave the operation failing its constraint.
  EXPECT_EQ(op.getProperties().tile_width, i32(12));
  EXPECT_EQ(op.getProperties().pack_register, i1(false));
  EXPECT_EQ(op.getCacheControl(), LoadCacheControl::IR);
  // nullopt stores a null attribute, the form in which an absent optional property is kept.
  op.setCacheControl(std::nullopt);
  EXPECT_FALSE(op.getProperties().cache_control);
}

// The generic builder has no result through which to report a failed conversion, so it ends the
// process with code 1. EXPECT_EXIT runs the block in a child process, which builds a context of
// its own. The i32 given for cache_control causes the failure; the missing operand and the missing
// required properties are not what the expected message is about.
TEST(ProbeDeathTest, GenericBuilderStopsOnAConversionFailure) {
  EXPECT_EXIT(
      {
        OMTAContext context;
        context.getOrLoadDialect<TazuDialect>();
        context.getOrLoadDialect<ProbeDialect>();
        OpBuilder builder(&context);
        (void)ProbeOp::create(
            builder, builder.getUnknownLoc(), TypeRange{builder.getI32Type()}, ValueRange{},
            vorn::ArrayRef<NamedAttribute>{builder.getNamedAttr("cache_control", builder.getI32IntegerAttr(1))});
      },
      ::testing::ExitedWithCode(1), "Property conversion failed.");
}

TEST_F(ProbeTest, OptionalOperandGroup) {
  ProbeOp none = makeValid();
  // Each pair is the start and the length of a group. The pointer always takes one operand, and
  // the optional group gets the rest: 1 - 1 = 0 here, 2 - 1 = 1 after the assign and 3 - 1 = 2
  // after the append.
  EXPECT_EQ(none.getODSOperandIndexAndLength(0), std::make_pair(0u, 1u));
  EXPECT_EQ(none.getODSOperandIndexAndLength(1), std::make_pair(1u, 0u));
  EXPECT_FALSE(none.getAcc());

  // The mutable range grows and shrinks the group.
  none.getAccMutable().assign(vec);
  EXPECT_EQ(none.getAcc(), vec);
  EXPECT_EQ(none.getODSOperandIndexAndLength(1), std::make_pair(1u, 1u));
  EXPECT_TRUE(succeeded(none.verifyInvariants()));
  // The range does not enforce the limit of one element. The third operand is accepted here, and
  // only verifyInvariants() refuses it.
  none.getAccMutable().append(vec2);
  EXPECT_EQ(none.getODSOperandIndexAndLength(1), std::make_pair(1u, 2u));

  Messages messages(&context);
  EXPECT_TRUE(failed(none.verifyInvariants()));
  // Clears the whole group, both vectors, and leaves the pointer untouched.
  none.getAccMutable().clear();
  EXPECT_EQ(none->getNumOperands(), 1u);
  EXPECT_THAT(messages.get(),
              ElementsAre("'probe.op' op operand group starting at #1 requires 0 or 1 element, but found 2"));

  // The adaptors split their own operand count the same way. (An adaptor
  // refers to its operand values: the array outlives it.)
  const Value values[] = {ptr, vec, vec2};
  // The operation is back to one operand, so the length of 2 found below can only come from the
  // three values given to the adaptor; only the record is taken from `none`.
  OpAdaptor<ProbeOp> adaptor(ValueRange(values), DictionaryAttr(), none.getProperties());
  EXPECT_EQ(adaptor.getODSOperandIndexAndLength(1), std::make_pair(1u, 2u));
  EXPECT_EQ(adaptor.getODSOperands(1)[1], vec2);
  // This base holds no operands, so the count is passed as the second argument. With a count of 0
  // even the required pointer group has length 0, not 1.
  OpGenericAdaptorBase<ProbeOp> base(DictionaryAttr(), none.getProperties());
  EXPECT_EQ(base.getODSOperandIndexAndLength(0, 0), std::make_pair(0u, 0u));
}

// The invariants in order: fields, attribute constraints, operands, results.
TEST_F(ProbeTest, InvariantOrder) {
  // Each build corrects one mistake of the one before: first attribute, operand and result are all
  // wrong, then operand and result, then the result alone. The three messages therefore show which
  // check comes first, and the fourth build passes.
  Messages messages(&context);
  Props valid;
  valid.tile_width = i32(1);
  valid.pack_register = i1(false);
  Props badAttr = valid;
  badAttr.pack_register = i32(0);

  auto build = [&](const Props &props, Value first, Type result) {
    return ProbeOp::create(builder, loc, TypeRange{result}, ValueRange{first}, props);
  };
  Type i64 = builder.getI64Type();
  EXPECT_TRUE(failed(build(badAttr, i32Value, i64).verifyInvariants()));
  EXPECT_TRUE(failed(build(valid, i32Value, i64).verifyInvariants()));
  EXPECT_TRUE(failed(build(valid, ptr, i64).verifyInvariants()));
  EXPECT_TRUE(succeeded(build(valid, ptr, builder.getI32Type()).verifyInvariants()));
  EXPECT_THAT(messages.get(),
              ElementsAre("'probe.op' op attribute 'pack_register' failed to satisfy constraint: 1-bit signless "
                          "integer attribute",
                          "'probe.op' op operand #0 must be VORN pointer type, but got i32",
                          "'probe.op' op result #0 must be 32-bit signless integer, but got i64"));

  // The host's trait checks run before the invariants.
  ProbeOp noOperands = ProbeOp::create(builder, loc, TypeRange{builder.getI32Type()}, ValueRange{}, Props());
  // The operation also has an empty record, so the invariants would complain about pack_register.
  // Only the operand count is reported, which shows that verification ended at the trait check.
  Messages traitMessages(&context);
  EXPECT_TRUE(failed(omta::verify(noOperands)));
  EXPECT_THAT(traitMessages.get(), ElementsAre("'probe.op' op expected 1 or more operands, but found 0"));
}

TEST_F(ProbeTest, AdaptorVerify) {
  Messages messages(&context);
  Props record;
  record.tile_width = i32(4);
  OpAdaptor<ProbeOp> missing(ValueRange(ptr), DictionaryAttr(), record);
  // An adaptor can be verified without an operation. It needs only a location for the error, and
  // the text still carries the 'probe.op' prefix.
  EXPECT_TRUE(failed(missing.verify(loc)));
  record.pack_register = i32(1);
  // The field is now present, which gets past the presence check, but i32 is not i1, so the
  // constraint fails instead.
  EXPECT_TRUE(failed(OpAdaptor<ProbeOp>(ValueRange{ptr}, DictionaryAttr(), record).verify(loc)));
  record.pack_register = i1(true);
  OpAdaptor<ProbeOp> good(ValueRange(ptr), DictionaryAttr(), record);
  EXPECT_TRUE(succeeded(good.verify(loc)));
  EXPECT_THAT(messages.get(),
              ElementsAre("'probe.op' op requires attribute 'pack_register'",
                          "'probe.op' op attribute 'pack_register' failed to satisfy constraint: 1-bit signless "
                          "integer attribute"));
  // The getters are the ones declared once in ProbeOpFacts::Accessors, here used on an adaptor
  // instead of an operation.
  EXPECT_EQ(good.getTileWidth(), 4u);
  EXPECT_TRUE(good.getPackRegister());

  // Built from an operation, the adaptor copies its record and attributes.
  ProbeOp op = makeValid();
  // Without a discardable attribute the dictionary comparison below would have only an empty
  // dictionary to compare. It also shows that properties are kept apart from the adaptor's
  // attributes.
  op->setDiscardableAttr("note", builder.getUnitAttr());
  OpAdaptor<ProbeOp> fromOp(op);
  EXPECT_EQ(fromOp.getProperties(), op.getProperties());
  EXPECT_EQ(fromOp.getAttributes(), op->getDiscardableAttrDictionary());
  EXPECT_EQ(fromOp.getName(), op->getName());
  EXPECT_EQ(fromOp.getOperands().size(), 1u);
}

TEST_F(ProbeTest, EffectsAndInterfaces) {
  ProbeOp op = makeValid();
  EXPECT_TRUE(vorn::isa<MemoryEffectOpInterface>(op.getOperation()));
  omta::tazu::testing::expectOneEffectOnPointer(op, MemoryEffects::Write::get());
  // Ties the effect to a value: the facts declare the write for operand index 0, and that operand
  // is the fixture's pointer.
  EXPECT_EQ(op->getOperand(0), ptr);
  EXPECT_TRUE(op->getName().hasInterface<BytecodeOpInterface>());
  // The strict probe has no effects interface.
  EXPECT_FALSE(RegisteredOperationName::lookup("probe.strict", &context)->hasInterface<MemoryEffectOpInterface>());
}

} // namespace
} // namespace probe

namespace probe {
namespace {

using ::testing::ElementsAre;

// The operation of the architecture page's walk-through: a declaration and a
// class are all it takes to build, verify, print, parse and serialise an
// operation without properties.
TEST_F(MachineryTest, AnOperationWithoutPropertiesIsItsDeclaration) {
  BroadcastOp op = BroadcastOp::create(builder, loc, vecType, vec, i32Value);
  ASSERT_TRUE(op);
  // Operands are found by their declared names, value at index 0 and lane at index 1, and the
  // result likewise.
  EXPECT_EQ(op.getValue(), vec);
  EXPECT_EQ(op.getLane(), i32Value);
  EXPECT_EQ(op.getRes(), op->getResult(0));
  EXPECT_TRUE(BroadcastOp::getAttributeNames().empty());
  // With no fields there is never an entry to write, so the conversion gives null, just as it does
  // for a ProbeOp record with nothing set.
  EXPECT_FALSE(BroadcastOp::getPropertiesAsAttr(&context, op.getProperties()));
  EXPECT_EQ(BroadcastOp::getDeclaration().purity, Purity::Pure);
  EXPECT_EQ(RegisteredOperationName::lookup("probe.broadcast", &context)->getSummary(),
            "Gives every work-item the value of one lane.");
  // The module has to verify before it is printed, as the custom form relies on verified operands.
  EXPECT_TRUE(succeeded(verify(module.get())));

  std::string text;
  vorn::raw_string_ostream os(text);
  // The operands are function arguments 2 and 1, in that order, which is where %arg2 and %arg1 in
  // the expected text come from.
  module.get()->print(os);
  os.flush();
  // The form prints a blank for the (empty) properties dictionary.
  EXPECT_NE(text.find("probe.broadcast %arg2, %arg1  : (vector<8xf16>, i32) -> vector<8xf16>"), std::string::npos)
      << text;
  // Parsing the printed text and verifying the result closes the loop: print and parse must agree
  // on the form.
  OwningOpRef<ModuleOp> reread = parseSourceString(text, &context);
  ASSERT_TRUE(reread);
  EXPECT_TRUE(succeeded(verify(reread.get())));

  // The invariants name the declared constraint of the lane.
  BroadcastOp wrong = BroadcastOp::create(builder, loc, vecType, vec, vec2);
  // The collector is set up before the failing check. The operation it examines has a vector as
  // its lane and was inserted into the same module, so it had to be built after the module was
  // verified and printed.
  DiagnosticCollector diagnostics(&context);
  EXPECT_TRUE(failed(wrong.verifyInvariants()));
  EXPECT_THAT(diagnostics.getMessages(),
              ElementsAre("'probe.broadcast' op operand #1 must be 32-bit signless integer, but got vector<8xf16>"));
}

} // namespace
} // namespace probe
