// SPDX-License-Identifier: Apache-2.0
// Enumeration attributes made from an integer that is no case of their
// enumeration: `get` keeps the value, printing the attribute alone writes an
// empty keyword, and the writers of whole IR refuse an operation that holds
// one, writing nothing.
#include <gtest/gtest.h>

#include "omta/Bytecode/Bytecode.h"
#include "omta/IR/BuiltinAttributes.h"
#include "omta/IR/Diagnostics.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "tazu/TazuAttrs.h"
#include "tazu/TazuDialect.h"

using namespace omta;
using namespace omta::tazu;

namespace {

// Follows enumeration values without a keyword from `get` to the three places where they show: the
// attribute's own text, diagnostics, and the writers of text and bytecode. The first two show the
// value as an empty keyword, while the writers stop at it and report which operation and which
// property or attribute holds it. The fixture loads the dialect before any attribute is built or
// any source parsed. The exact texts are spelled out, as the reason and the description contain
// the printed form.
class NotACaseTest : public ::testing::Test {
protected:
  NotACaseTest() { context.getOrLoadDialect<TazuDialect>(); }
  OMTAContext context;
};

TEST_F(NotACaseTest, GetKeepsTheValueAndPrintingShowsNoKeyword) {
  struct Case {
    Attribute attr;
    const char *text;
    const char *reason;
  };
  // For `mma_types` the reason names the first bad parameter in the order d, a, b, c: with b = 7
  // and c = 20 it is b. A c of 3 is not 0, so it counts as present and prints as `c = ` with no
  // keyword. Zero means "absent" only for that c; as a `src_etype` it is a bad value like the
  // rest. The `dst_etype` of 8 is `bf16`, which a truncation can read but not produce.
  const Case cases[] = {
      {LoadCacheControlAttr::get(&context, LoadCacheControl(99)), "#tazu.load_cache_control<>",
       "#tazu.load_cache_control<>: its value 99 is no case of its enumeration"},
      {StoreCacheControlAttr::get(&context, StoreCacheControl(16)), "#tazu.store_cache_control<>",
       "#tazu.store_cache_control<>: its value 16 is no case of its enumeration"},
      {MemScopeAttr::get(&context, MemScope(6)), "#tazu.mem_scope<>",
       "#tazu.mem_scope<>: its value 6 is no case of its enumeration"},
      {AddrSpaceAttr::get(&context, AddrSpace(9)), "#tazu.addr_space<>",
       "#tazu.addr_space<>: its value 9 is no case of its enumeration"},
      {MMATypesAttr::get(&context, ElemType(77), ElemType::F16, ElemType::F16, ElemType(0)),
       "#tazu.mma_types<d = , a = f16, b = f16>",
       "#tazu.mma_types<d = , a = f16, b = f16>: its value d = 77 is no case of its enumeration"},
      {MMATypesAttr::get(&context, ElemType::F32, ElemType::F16, ElemType(7), ElemType(20)),
       "#tazu.mma_types<d = f32, a = f16, b = , c = >",
       "#tazu.mma_types<d = f32, a = f16, b = , c = >: its value b = 7 is no case of its enumeration"},
      {MMATypesAttr::get(&context, ElemType::F32, ElemType::F16, ElemType::F16, ElemType(3)),
       "#tazu.mma_types<d = f32, a = f16, b = f16, c = >",
       "#tazu.mma_types<d = f32, a = f16, b = f16, c = >: its value c = 3 is no case of its enumeration"},
      {TruncfSrcElemTypeAttr::get(&context, TruncfSrcElemTypes(0)),
       "#tazu.src_etype src_etype = ", "#tazu.src_etype src_etype = : its value 0 is no case of its enumeration"},
      {TruncfDstElemTypeAttr::get(&context, TruncfDstElemTypes(8)),
       "#tazu.dst_etype dst_etype = ", "#tazu.dst_etype dst_etype = : its value 8 is no case of its enumeration"},
      {ExtfSrcElemTypeAttr::get(&context, ExtfSrcElemTypes(9)), "#tazu.ext_src_etype src_etype = ",
       "#tazu.ext_src_etype src_etype = : its value 9 is no case of its enumeration"},
      // e2m1 is an element type, but no destination of an extension.
      {ExtfDstElemTypeAttr::get(&context, ExtfDstElemTypes(17)), "#tazu.ext_dst_etype dst_etype = ",
       "#tazu.ext_dst_etype dst_etype = : its value 17 is no case of its enumeration"},
      // What holds such a value is not writable either; the reason names it.
      {ArrayAttr::get(&context,
                      {AddrSpaceAttr::get(&context, AddrSpace::GLOBAL), MemScopeAttr::get(&context, MemScope(6))}),
       "[#tazu.addr_space<global>, #tazu.mem_scope<>]", "#tazu.mem_scope<>: its value 6 is no case of its enumeration"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.attr.str(), c.text);
    EXPECT_FALSE(c.attr.isWritable()) << c.text;
    // The reason is the printed form followed by the number, since the empty keyword alone does
    // not show which value it was. For the array it quotes the element at fault, not the array.
    EXPECT_EQ(c.attr.getUnwritableReason(), c.reason);
  }
  // The value is kept and uniqued like any other.
  EXPECT_EQ(static_cast<uint32_t>(LoadCacheControlAttr::get(&context, LoadCacheControl(99)).getValue()), 99u);
  // These checks reach into `cases` by position, 0 for the load setting and 4 for the `mma_types`
  // with d = 77, so a row put in before them shifts what they test.
  EXPECT_EQ(LoadCacheControlAttr::get(&context, LoadCacheControl(99)), cases[0].attr);
  EXPECT_NE(LoadCacheControlAttr::get(&context, LoadCacheControl(98)), cases[0].attr);
  EXPECT_EQ(static_cast<uint32_t>(vorn::cast<MMATypesAttr>(cases[4].attr).getD()), 77u);
  // An absent c is no such value; neither is any case.
  EXPECT_TRUE(MMATypesAttr::get(&context, ElemType::S32, ElemType::S8, ElemType::S8, ElemType(0)).isWritable());
  EXPECT_TRUE(LoadCacheControlAttr::get(&context, LoadCacheControl::IR).isWritable());
  EXPECT_TRUE(ExtfSrcElemTypeAttr::get(&context, ExtfSrcElemTypes::E2M1).isWritable());
}

// A diagnostic shows the attribute as printing it alone does.
TEST_F(NotACaseTest, DiagnosticsShowTheBareForm) {
  // The collector has to exist before the error is emitted, since it takes the diagnostics of the
  // context from then on.
  DiagnosticCollector diagnostics(&context);
  (void)(emitError(UnknownLoc::get(&context)) << "got " << AddrSpaceAttr::get(&context, AddrSpace(9)));
  ASSERT_EQ(diagnostics.getMessages().size(), 1u);
  EXPECT_EQ(diagnostics.getMessages()[0], "got #tazu.addr_space<>");
}

TEST_F(NotACaseTest, WholeIRWritersRefuseTheOperationAndWriteNothing) {
  struct Case {
    const char *opName;
    const char *attrName;
    Attribute value;
    const char *description;
  };
  // The start of a description depends on where the value sits. `cache_control`, `types` and
  // `src_etype` are properties of their operations and give "property", while `tags` is none and
  // gives "attribute". In the last row the description names the outer attribute `tags` but quotes
  // the inner `addr_space`, found through a dictionary and an array.
  const Case cases[] = {
      {"tazu.blockload", "cache_control", LoadCacheControlAttr::get(&context, LoadCacheControl(99)),
       "property 'cache_control' of 'tazu.blockload' holds #tazu.load_cache_control<>: its value 99 is no case of its "
       "enumeration"},
      {"tazu.mma", "types", MMATypesAttr::get(&context, ElemType(77), ElemType::F16, ElemType::F16, ElemType(0)),
       "property 'types' of 'tazu.mma' holds #tazu.mma_types<d = , a = f16, b = f16>: its value d = 77 is no case of "
       "its enumeration"},
      {"tazu.truncf", "src_etype", TruncfSrcElemTypeAttr::get(&context, TruncfSrcElemTypes(0)),
       "property 'src_etype' of 'tazu.truncf' holds #tazu.src_etype src_etype = : its value 0 is no case of its "
       "enumeration"},
      // A discardable attribute, the value deep inside it.
      {"tazu.blockload", "tags",
       DictionaryAttr::get(&context,
                           {NamedAttribute(StringAttr::get(&context, "space"),
                                           ArrayAttr::get(&context, {AddrSpaceAttr::get(&context, AddrSpace(9))}))}),
       "attribute 'tags' of 'tazu.blockload' holds #tazu.addr_space<>: its value 9 is no case of its enumeration"},
  };
  for (const Case &c : cases) {
    // Parsed anew for each case, so that a bad value set in one round is gone in the next;
    // otherwise the writers could report the earlier one. The source has one operation of each
    // kind named in the table, so the walk below finds exactly one holder.
    OwningOpRef<ModuleOp> module = parseSourceString(R"(
      builtin.func @k(%p: !vorn.ptr<1>, %a: vector<8xi16>, %b: vector<8xi32>, %h: vector<8xf16>) {
        %0 = tazu.blockload %p : (!vorn.ptr<1>) -> vector<16xi8>
        %1 = tazu.mma %a, %b {shape = <m = 8, n = 16, k = 16>, types = <d = f32, a = f16, b = f16>} : (vector<8xi16>, vector<8xi32>) -> vector<8xf32>
        %2 = tazu.truncf %h {src_etype = f16, dst_etype = f8} : (vector<8xf16>) -> vector<8xi8>
      })",
                                                     &context);
    ASSERT_TRUE(module);
    Operation *holder = nullptr;
    module->getOperation()->walk([&](Operation *op) {
      if (op->getName().getStringRef() == c.opName) holder = op;
    });
    // Guards the calls through `holder`, which stays null if the name in the table does not occur
    // in the source.
    ASSERT_NE(holder, nullptr);
    // One call serves both kinds: a name that is a property of the operation sets the property,
    // and another becomes a discardable attribute. Neither kind is refused here, which is how the
    // bad value gets into valid IR.
    holder->setAttr(c.attrName, c.value);
    // Asked of the operation directly, this gives the text that both writers below put after their
    // own prefix.
    EXPECT_EQ(holder->describeUnwritableValue(), c.description);
    // The verifier checks the attributes' classes only.
    EXPECT_TRUE(succeeded(verify(module->getOperation()))) << c.attrName;

    // Printing from the module and from the holder itself must fail alike: the message names the
    // operation with the value, not the one that printing started from.
    for (Operation *printed : {module->getOperation(), holder}) {
      // A new collector for each attempt, so the comparison below sees the messages of that
      // attempt alone and also proves there is just one.
      DiagnosticCollector diagnostics(&context);
      std::string text;
      vorn::raw_string_ostream os(text);
      EXPECT_TRUE(failed(printed->printChecked(os))) << c.attrName;
      // Empty output shows that the check comes before the first character is written. For the
      // module, the operations ahead of the holder are not written either, so no half-finished
      // text is left behind.
      EXPECT_EQ(os.str(), "");
      EXPECT_EQ(diagnostics.getMessages(),
                std::vector<std::string>{"cannot print as text: " + std::string(c.description)});
    }
    DiagnosticCollector diagnostics(&context);
    std::string bytes;
    vorn::raw_string_ostream os(bytes);
    // Bytecode is written only from the module here. It gives the same description as the printer
    // with another prefix, and again leaves the output empty.
    EXPECT_TRUE(failed(writeBytecode(module->getOperation(), os))) << c.attrName;
    EXPECT_EQ(os.str(), "");
    EXPECT_EQ(diagnostics.getMessages(),
              std::vector<std::string>{"cannot write bytecode: " + std::string(c.description)});
  }
}

} // namespace
