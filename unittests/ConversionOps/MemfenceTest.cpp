// SPDX-License-Identifier: Apache-2.0
// The C++ interface of tazu.memfence: the generic address space filled in on
// every path that creates a fence, builders in attribute and enumeration
// form, accessors and setters, the adaptor, both dictionary conversions and
// the bytecode of the properties with its optional address space.
#include <string>

#include "Fixture.h"
#include "omta/Interfaces/SideEffectInterfaces.h"

using namespace omta;
using namespace omta::tazu;
using namespace omta::tazu::testing;
using ::testing::ElementsAre;

namespace {

// Checks tazu.memfence by creating fences through the inherited builder, or by passing bare
// property records to the op's static functions, and comparing the outcome with exact attributes
// and diagnostic text. Table-driven tests pair an input with a message, where an empty message
// means success. Diagnostics gather in the inherited `messages`, so it is cleared before a call
// whose text goes through `messageOf`; otherwise earlier text could mix in. Property records list
// the address space first and the scope second, while the create calls take the scope first.
class MemfenceTest : public ConversionTest {
protected:
  // The base fixture is constructed before these members, so `space` and `scope` can already use
  // its context here.
  MemfenceTest() : generic(space(AddrSpace::GENERIC)), device(scope(MemScope::DEVICE)) {}

  // The lookup result is dereferenced directly, so tazu.memfence must be registered in `context`
  // before this is called.
  OperationName fenceName() { return *RegisteredOperationName::lookup("tazu.memfence", &context); }

  // Attributes are uniqued in the context, so comparing handles is enough to compare values. The
  // two constants also serve as values of the wrong kind: `generic` under the key scope and
  // `device` under addrspace.
  const AddrSpaceAttr generic;
  const MemScopeAttr device;
};

TEST_F(MemfenceTest, RegistersNamesTraitsAndInterfaces) {
  OperationName name = fenceName();
  std::vector<std::string> attrNames;
  for (StringAttr attr : name.getAttributeNames()) attrNames.push_back(attr.getValue().str());
  // ElementsAre checks the order as well as the content, so swapping the two names would fail
  // here.
  EXPECT_THAT(attrNames, ElementsAre("addrspace", "scope"));
  EXPECT_TRUE(name.hasInterface<BytecodeOpInterface>());
  EXPECT_FALSE(name.hasInterface<MemoryEffectOpInterface>());
  EXPECT_TRUE(name.hasTrait<OpTrait::ZeroRegions>());
  EXPECT_TRUE(name.hasTrait<OpTrait::ZeroResults>());
  EXPECT_TRUE(name.hasTrait<OpTrait::ZeroSuccessors>());
  EXPECT_TRUE(name.hasTrait<OpTrait::ZeroOperands>());
  EXPECT_TRUE(name.hasTrait<OpTrait::OpInvariants>());
  EXPECT_TRUE(name.hasTrait<BytecodeOpInterface::Trait>());
  // A negative case among the traits: a `hasTrait` that answered true for everything would pass
  // the checks above but fail this one.
  EXPECT_FALSE(name.hasTrait<OpTrait::OneResult>());
}

//===-- The default address space ------------------------------------------------===//

// Every way of creating a fence leaves it with an address space: GENERIC
// unless one was given.
TEST_F(MemfenceTest, EveryCreationPathFillsTheDefault) {
  ImplicitLocOpBuilder implicit(loc(), builder);
  MemfenceOp::Properties bare;
  // `bare` has both fields null and `scoped` lacks only the address space. They are named
  // variables rather than temporaries so that they can be inspected again after the creations.
  MemfenceOp::Properties scoped{AddrSpaceAttr(), device};
  const std::vector<NamedAttribute> onlyScope = {named("scope", device)};
  struct Row {
    const char *path;
    MemfenceOp op;
    std::string message; // of the full verifier
  };
  // The fences are created while this table is initialised, before the loop verifies them.
  // Creation accepts a missing scope and leaves the complaint to the verifier: `bare` gives a
  // fence holding {GENERIC, null}, which exists but fails with the message about 'scope'.
  const std::vector<Row> rows = {
      {"attributes, null address space", MemfenceOp::create(builder, loc(), device, AddrSpaceAttr()), ""},
      {"attributes, implicit location", MemfenceOp::create(implicit, device, AddrSpaceAttr()), ""},
      {"attributes and result types", MemfenceOp::create(builder, loc(), TypeRange(), device, AddrSpaceAttr()), ""},
      {"generic, scope only",
       MemfenceOp::create(builder, loc(), TypeRange(), ValueRange(), vorn::ArrayRef<NamedAttribute>(onlyScope)), ""},
      {"generic, no attributes", MemfenceOp::create(builder, loc(), TypeRange(), ValueRange()),
       "'tazu.memfence' op requires attribute 'scope'"},
      {"record without address space", MemfenceOp::create(builder, loc(), TypeRange(), ValueRange(), scoped), ""},
      {"empty record", MemfenceOp::create(builder, loc(), TypeRange(), ValueRange(), bare),
       "'tazu.memfence' op requires attribute 'scope'"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.path);
    ASSERT_TRUE(row.op);
    // This attribute check is the one that shows the default was stored. An enumeration accessor
    // can answer GENERIC for a null field too, as the adaptor test below shows, so the next check
    // alone would not prove it.
    EXPECT_EQ(row.op.getAddrspaceAttr(), generic);
    EXPECT_EQ(row.op.getAddrspace(), AddrSpace::GENERIC);
    EXPECT_EQ(verifyMessage(row.op), row.message);
  }
  // The caller's records stay as they were.
  EXPECT_FALSE(scoped.addrspace);
  EXPECT_FALSE(bare.addrspace);
}

TEST_F(MemfenceTest, TheHostAsksForDefaultsThroughTheModel) {
  // The model works without the op's C++ type: it is found through the operation name and takes
  // the record by plain address, so the pointer must refer to a MemfenceOp::Properties.
  const OperationModel *model = fenceName().getModel();
  ASSERT_TRUE(model);
  MemfenceOp::Properties record;
  model->populateDefaultProperties(fenceName(), &record);
  EXPECT_EQ(record.addrspace, generic);
  // Only the address space has a default. The scope stays null, which is what lets the verifier
  // notice that it was left out.
  EXPECT_FALSE(record.scope);

  // A set address space is kept.
  MemfenceOp::Properties global{space(AddrSpace::GLOBAL), device};
  model->populateDefaultProperties(fenceName(), &global);
  EXPECT_EQ(global.addrspace, space(AddrSpace::GLOBAL));
  // The static function on the op takes the typed record and must keep a set value just as the
  // call through the model does.
  MemfenceOp::populateDefaultProperties(fenceName(), global);
  EXPECT_EQ(global.addrspace, space(AddrSpace::GLOBAL));

  // Initialisation fills the default into fresh and copied records alike.
  alignas(MemfenceOp::Properties) unsigned char storage[sizeof(MemfenceOp::Properties)];
  MemfenceOp::Properties init{AddrSpaceAttr(), device};
  // The record is built in raw storage from `init`: {null, device} goes in and {GENERIC, device}
  // comes out, so the copy happens and the default is then in place.
  model->initProperties(fenceName(), storage, &init);
  EXPECT_EQ(reinterpret_cast<MemfenceOp::Properties *>(storage)->addrspace, generic);
  EXPECT_EQ(reinterpret_cast<MemfenceOp::Properties *>(storage)->scope, device);
  // Without a source record the scope must come out null even though the same storage held
  // `device` a moment ago. This shows that the storage is initialised anew and not merely topped
  // up with the default.
  model->initProperties(fenceName(), storage, nullptr);
  EXPECT_EQ(reinterpret_cast<MemfenceOp::Properties *>(storage)->addrspace, generic);
  EXPECT_FALSE(reinterpret_cast<MemfenceOp::Properties *>(storage)->scope);
}

//===-- Builders, accessors, setters ----------------------------------------------===//

TEST_F(MemfenceTest, AttributeAndEnumerationBuilders) {
  // The scope comes before the address space here, the reverse of the field order in
  // MemfenceOp::Properties. The attribute types differ, so the two orders must not be mixed up
  // when moving between the forms.
  MemfenceOp attrs = MemfenceOp::create(builder, loc(), scope(MemScope::WORKGROUP), space(AddrSpace::SHARED));
  ASSERT_TRUE(attrs);
  EXPECT_EQ(attrs.getScope(), MemScope::WORKGROUP);
  EXPECT_EQ(attrs.getScopeAttr(), scope(MemScope::WORKGROUP));
  EXPECT_EQ(attrs.getAddrspace(), AddrSpace::SHARED);
  EXPECT_EQ(verifyMessage(attrs), "");

  // The enumeration form has to wrap its values in attributes of the context, so the results equal
  // the ones the fixture helpers obtain separately.
  MemfenceOp values = MemfenceOp::create(builder, loc(), MemScope::SYSTEM, AddrSpace::PRIVATE);
  ASSERT_TRUE(values);
  EXPECT_EQ(values.getScopeAttr(), scope(MemScope::SYSTEM));
  EXPECT_EQ(values.getAddrspaceAttr(), space(AddrSpace::PRIVATE));
  EXPECT_EQ(verifyMessage(values), "");

  ImplicitLocOpBuilder implicit(loc(), builder);
  // No location is passed here; the check on `getLoc` shows that it comes from the implicit
  // builder.
  MemfenceOp ranged = MemfenceOp::create(implicit, TypeRange(), MemScope::LANE, AddrSpace::CONSTANT);
  ASSERT_TRUE(ranged);
  EXPECT_EQ(ranged->getLoc(), loc());
  EXPECT_EQ(ranged.getScope(), MemScope::LANE);
  EXPECT_EQ(ranged.getAddrspace(), AddrSpace::CONSTANT);

  // Result types are taken as given and then refused by the trait check.
  Type results[] = {builder.getI32Type()};
  MemfenceOp withResult = MemfenceOp::create(builder, loc(), TypeRange(results), device, AddrSpaceAttr());
  ASSERT_TRUE(withResult);
  EXPECT_EQ(withResult->getNumResults(), 1u);
  EXPECT_EQ(verifyMessage(withResult), "'tazu.memfence' op requires zero results");
  // The enumeration form passes result types through as well, so it meets the same refusal as the
  // attribute form.
  MemfenceOp withResultValues =
      MemfenceOp::create(builder, loc(), TypeRange(results), MemScope::DEVICE, AddrSpace::GLOBAL);
  EXPECT_EQ(verifyMessage(withResultValues), "'tazu.memfence' op requires zero results");
}

// The fence starts as {GENERIC, DEVICE} and both fields are replaced through enumeration values.
// Comparing with attributes fetched separately shows that the setters store the context's own
// uniqued attributes.
TEST_F(MemfenceTest, SettersStoreUniquedAttributes) {
  MemfenceOp op = MemfenceOp::create(builder, loc(), device, AddrSpaceAttr());
  op.setScope(MemScope::CLUSTER);
  EXPECT_EQ(op.getScopeAttr(), scope(MemScope::CLUSTER));
  op.setAddrspace(AddrSpace::GLOBAL);
  EXPECT_EQ(op.getAddrspaceAttr(), space(AddrSpace::GLOBAL));
  EXPECT_EQ(verifyMessage(op), "");
}

// A scope of the wrong kind ends the process during creation, unlike a missing scope, which
// creates a fence that fails verification. EXPECT_DEATH runs the statement in a child process, so
// the module of this test gains no operation.
TEST_F(MemfenceTest, GenericBuilderStopsOnAScopeOfTheWrongKind) {
  const std::vector<NamedAttribute> attrs = {named("scope", generic)};
  EXPECT_DEATH(MemfenceOp::create(builder, loc(), TypeRange(), ValueRange(), vorn::ArrayRef<NamedAttribute>(attrs)),
               "Property conversion failed.");
}

//===-- Adaptors -------------------------------------------------------------------===//

TEST_F(MemfenceTest, AdaptorChecksOnlyTheScope) {
  // The null address space was filled in when the fence was created, so an adaptor over the
  // operation sees GENERIC as a stored attribute, not just as a fallback.
  MemfenceOp op = MemfenceOp::create(builder, loc(), device, AddrSpaceAttr());
  MemfenceOpAdaptor adaptor(op);
  EXPECT_EQ(adaptor.getScope(), MemScope::DEVICE);
  EXPECT_EQ(adaptor.getAddrspace(), AddrSpace::GENERIC);
  EXPECT_EQ(adaptor.getAddrspaceAttr(), generic);
  EXPECT_TRUE(succeeded(adaptor.verify(loc())));

  // A record that was never filled has no address space, and needs none.
  MemfenceOpGenericAdaptorBase scopeOnly(DictionaryAttr::get(&context),
                                         MemfenceOp::Properties{AddrSpaceAttr(), device});
  EXPECT_FALSE(scopeOnly.getAddrspaceAttr());
  // The enumeration accessor falls back to GENERIC while the attribute accessor returns null for
  // the same record. Code that must tell an absent address space from an explicit one has to use
  // the attribute accessor.
  EXPECT_EQ(scopeOnly.getAddrspace(), AddrSpace::GENERIC);
  MemfenceOpAdaptor unfilled(ValueRange(), DictionaryAttr::get(&context),
                             MemfenceOp::Properties{AddrSpaceAttr(), device});
  messages.clear();
  EXPECT_EQ(messageOf(unfilled.verify(loc())), "");

  // The opposite record, with an address space but no scope, is refused, so the scope is the field
  // that verification insists on.
  MemfenceOpAdaptor noScope(ValueRange(), DictionaryAttr::get(&context),
                            MemfenceOp::Properties{generic, MemScopeAttr()});
  messages.clear();
  EXPECT_EQ(messageOf(noScope.verify(loc())), "'tazu.memfence' op requires attribute 'scope'");
}

//===-- Property functions ----------------------------------------------------------===//

TEST_F(MemfenceTest, StrictConversion) {
  // The conversion receives a callback instead of a finished diagnostic, so nothing is reported
  // for the rows that succeed.
  auto emit = [this] { return emitError(loc()); };
  auto dict = [this](std::vector<NamedAttribute> entries) { return builder.getDictionaryAttr(entries); };
  const AddrSpaceAttr global = space(AddrSpace::GLOBAL);
  struct Row {
    // Typed as a plain Attribute so that a row can also pass something that is not a dictionary.
    Attribute input;
    std::string message;
  };
  // Strict means that the scope must be present, the address space may be missing, and a key
  // outside these two is an error. With both values of the wrong kind only the scope is reported,
  // because conversion stops at the first failure.
  const std::vector<Row> rows = {
      {dict({named("scope", device)}), ""},
      {dict({named("scope", device), named("addrspace", global)}), ""},
      {device, "expected DictionaryAttr to set properties"},
      {dict({}), "expected key entry for scope in DictionaryAttr to set Properties."},
      {dict({named("addrspace", global)}), "expected key entry for scope in DictionaryAttr to set Properties."},
      // Declaration order: the scope before the address space.
      {dict({named("scope", global), named("addrspace", device)}),
       "Invalid attribute `scope` in property conversion: " + global.str()},
      {dict({named("scope", device), named("addrspace", device)}),
       "Invalid attribute `addrspace` in property conversion: " + device.str()},
      {dict({named("scope", device), named("extra", global)}),
       "unknown key 'extra' when parsing properties dictionary"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.message);
    messages.clear();
    // A fresh record per row starts with a null scope, so finding `device` afterwards proves that
    // this conversion stored it.
    MemfenceOp::Properties record;
    EXPECT_EQ(messageOf(MemfenceOp::setPropertiesFromParsedAttr(record, row.input, emit)), row.message);
    if (row.message.empty()) {
      EXPECT_EQ(record.scope, device);
    }
  }
}

TEST_F(MemfenceTest, LenientConversionAndInherentAttributes) {
  auto emit = [this] { return emitError(loc()); };
  auto dict = [this](std::vector<NamedAttribute> entries) { return builder.getDictionaryAttr(entries); };
  struct Row {
    Attribute input;
    std::string message;
  };
  // Unlike the strict form, this one accepts a missing scope and ignores the unknown key 'other'.
  // A value of the wrong kind under a known key is still an error, as is an input that is not a
  // dictionary.
  const std::vector<Row> rows = {
      {dict({}), ""},
      {dict({named("other", device)}), ""},
      {dict({named("scope", device)}), ""},
      // Field order: the address space before the scope.
      {dict({named("scope", generic), named("addrspace", device)}),
       "Invalid attribute `addrspace` in property conversion: " + device.str()},
      {dict({named("scope", generic)}), "Invalid attribute `scope` in property conversion: " + generic.str()},
      {generic, "expected DictionaryAttr to set properties"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.message);
    messages.clear();
    MemfenceOp::Properties record;
    EXPECT_EQ(messageOf(MemfenceOp::setPropertiesFromAttr(record, row.input, emit)), row.message);
  }

  // A record with both fields null is no dictionary at all.
  MemfenceOp::Properties record;
  EXPECT_FALSE(MemfenceOp::getPropertiesAsAttr(&context, record));
  record = {generic, device};
  auto asDict = vorn::dyn_cast<DictionaryAttr>(MemfenceOp::getPropertiesAsAttr(&context, record));
  ASSERT_TRUE(asDict);
  std::vector<std::string> keys;
  for (const NamedAttribute &entry : asDict) keys.push_back(entry.getNameStr().str());
  EXPECT_THAT(keys, ElementsAre("addrspace", "scope"));

  MemfenceOp::Properties copy = record;
  EXPECT_EQ(MemfenceOp::computePropertiesHash(copy), MemfenceOp::computePropertiesHash(record));
  // A value of the wrong kind is neither reported nor ignored here: it clears the field. `copy`
  // held GENERIC, is handed a memory scope, and ends with a null address space while its scope is
  // untouched.
  MemfenceOp::setInherentAttr(copy, "addrspace", device);
  EXPECT_FALSE(copy.addrspace);
  EXPECT_EQ(copy.scope, device);
  // 'space' is not a property name, so even a valid address space under it changes nothing and the
  // field stays null.
  MemfenceOp::setInherentAttr(copy, "space", generic);
  EXPECT_FALSE(copy.addrspace);
  // The two levels of the result differ: a known but unset property gives an optional holding a
  // null attribute, while an unknown name gives an empty optional.
  EXPECT_EQ(MemfenceOp::getInherentAttr(&context, copy, "addrspace"), std::optional<Attribute>(Attribute()));
  EXPECT_FALSE(MemfenceOp::getInherentAttr(&context, copy, "space").has_value());

  // The attribute-dictionary check of the parser, address space first.
  NamedAttrList attrs;
  // Both values are of the wrong kind and the scope is appended first, yet the address space is
  // the one reported. The order of the checks decides, not the order of the list.
  attrs.append(builder.getStringAttr("scope"), generic);
  attrs.append(builder.getStringAttr("addrspace"), device);
  messages.clear();
  EXPECT_EQ(messageOf(MemfenceOp::verifyInherentAttrs(fenceName(), attrs, emit)),
            "attribute 'addrspace' failed to satisfy constraint: Describe address spaces");
  NamedAttrList scopeOnly;
  scopeOnly.append(builder.getStringAttr("scope"), generic);
  messages.clear();
  EXPECT_EQ(messageOf(MemfenceOp::verifyInherentAttrs(fenceName(), scopeOnly, emit)),
            "attribute 'scope' failed to satisfy constraint: Describe memory scopes");
}

//===-- Bytecode of the properties ----------------------------------------------------===//

TEST_F(MemfenceTest, AnOptionalAddressSpaceThenTheScope) {
  MemfenceOp op = MemfenceOp::create(builder, loc(), device, space(AddrSpace::SHARED));
  RecordingWriter writer;
  BytecodeOpInterface(op.getOperation()).writeProperties(writer);
  using E = RecordingWriter::Entry;
  // The flag in an entry tells an optional attribute (true) from a required one (false). The order
  // must match the one `readProperties` consumes: address space, then scope.
  EXPECT_THAT(writer.entries, ElementsAre(E{true, space(AddrSpace::SHARED)}, E{false, device}));

  // An address space cleared after creation is written as absent.
  op->setInherentAttr(builder.getStringAttr("addrspace"), Attribute());
  // Clearing the attribute does not bring the default back, since that is applied at creation. The
  // absent value still takes up its entry, as a null attribute marked optional, so the scope stays
  // second.
  RecordingWriter cleared;
  BytecodeOpInterface(op.getOperation()).writeProperties(cleared);
  EXPECT_THAT(cleared.entries, ElementsAre(E{true, Attribute()}, E{false, device}));
}

TEST_F(MemfenceTest, ReadingFillsAnAbsentAddressSpaceOnCreation) {
  struct Row {
    std::vector<Attribute> script;
    std::string message;
    AddrSpaceAttr created; // the address space of the created fence
  };
  const AddrSpaceAttr global = space(AddrSpace::GLOBAL);
  // A script lists the attributes in the order they are read. {null, device} succeeds and later
  // yields a GENERIC fence; {device, device} already fails at the address space; {global, null}
  // fails because the scope is not optional.
  const std::vector<Row> rows = {
      {{global, device}, "", global},
      {{Attribute(), device}, "", generic},
      {{device, device}, "expected omta::tazu::AddrSpaceAttr, but got: " + device.str(), {}},
      {{global, global}, "expected omta::tazu::MemScopeAttr, but got: " + global.str(), {}},
      {{global, Attribute()}, "a required reference is absent", {}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.message);
    messages.clear();
    ScriptedReader reader(&context, row.script);
    OperationState state(loc(), "tazu.memfence");
    EXPECT_EQ(messageOf(MemfenceOp::readProperties(reader, state)), row.message);
    // A failed read leaves no complete record to build from, so rows expecting an error end here
    // and their `created` field is not used.
    if (!row.message.empty()) continue;
    // Reading stores what was read; the default comes with the operation.
    EXPECT_EQ(state.getOrAddProperties<MemfenceOp::Properties>().addrspace,
              row.script[0] ? AddrSpaceAttr(vorn::cast<AddrSpaceAttr>(row.script[0])) : AddrSpaceAttr());
    // Creation from the state is where the default enters: for the script {null, device} the
    // state's record still has no address space, but the fence has GENERIC.
    auto fence = vorn::dyn_cast<MemfenceOp>(builder.create(state));
    ASSERT_TRUE(fence);
    EXPECT_EQ(fence.getAddrspaceAttr(), row.created);
    EXPECT_EQ(fence.getScopeAttr(), device);
  }
}

TEST_F(MemfenceTest, BytecodeRoundTrip) {
  // The returned fence is not needed, because it already sits in the module that is verified and
  // printed below.
  MemfenceOp::create(builder, loc(), device, AddrSpaceAttr());
  MemfenceOp::create(builder, loc(), MemScope::SUBGROUP, AddrSpace::SHARED)->setAttr("note", builder.getUnitAttr());
  ASSERT_EQ(verifyMessage(module.get()), "");

  std::string before = printedAfterBytecodeRoundTrip();
  // The address space was null in the create call but appears as generic, since the stored default
  // is an ordinary attribute by the time the fence is written. The closing newline also checks
  // that no attribute dictionary follows the properties.
  EXPECT_NE(before.find("tazu.memfence <{addrspace = #tazu.addr_space<generic>, scope = #tazu.mem_scope<device>}>\n"),
            std::string::npos)
      << before;
  // The 'note' attribute is not a property of the fence, so it must come back outside the <{...}>
  // part.
  EXPECT_NE(before.find("tazu.memfence <{addrspace = #tazu.addr_space<shared>, scope = "
                        "#tazu.mem_scope<subgroup>}> {note}"),
            std::string::npos)
      << before;
}

} // namespace
