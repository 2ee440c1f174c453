// SPDX-License-Identifier: Apache-2.0
// The compilation target attribute: uniquing, verification, sub-elements and
// the printed form of attributes built through the API.
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "omta/Dialect/Builtin/BuiltinDialect.h"
#include "omta/Dialect/GPU/TargetAttrInterface.h"
#include "omta/IR/Diagnostics.h"
#include "omta/Parser/Parser.h"
#include "tazu/TazuAttrs.h"
#include "tazu/TazuDialect.h"
#include "tazu/TazuTargetAttr.h"

using namespace omta;
using namespace omta::tazu;
using ::testing::ElementsAre;

namespace {

// GoogleTest builds a new fixture for each test, so attributes uniqued in one test's context are
// not shared with another's.
class TargetAttrTest : public ::testing::Test {
protected:
  // The dialect is loaded here, before a test body builds or parses a target attribute. The
  // context is a member, so it already exists when this body runs.
  TargetAttrTest() { context.getOrLoadDialect<TazuDialect>(); }

  // A file that exists for the test's lifetime.
  struct TempFile {
    // mkstemp creates the file and overwrites the six X characters in place, so pattern holds the
    // real name only after the call. The descriptor is closed at once because the tests need just
    // the path.
    TempFile() {
      std::string pattern = (std::filesystem::temp_directory_path() / "tazu-link-XXXXXX").string();
      int fd = ::mkstemp(pattern.data());
      EXPECT_GE(fd, 0);
      if (fd >= 0) ::close(fd);
      path = pattern;
    }
    // Removal in the destructor also happens when a fatal check leaves the test early.
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
  };

  StringAttr str(vorn::StringRef text) { return StringAttr::get(&context, text); }
  ArrayAttr array(std::initializer_list<Attribute> elements) {
    // The ArrayRef points into the initializer list, whose storage lasts until the end of the
    // caller's full expression, so it is used up within this call.
    return ArrayAttr::get(&context, vorn::ArrayRef<Attribute>(elements.begin(), elements.size()));
  }

  // The messages `verify` reports for these parameters (empty on success);
  // also checks that the result agrees with the messages.
  std::vector<std::string> verifyMessages(int O, vorn::StringRef triple, vorn::StringRef chip, ArrayAttr linkFiles,
                                          DictionaryAttr flags = {}) {
    // The collector is set up before the verifier runs, so that what emit reports during the call
    // is there to be read afterwards.
    DiagnosticCollector diagnostics(&context);
    Location loc = UnknownLoc::get(&context);
    // The verifier receives a callable and not a ready diagnostic, so one is created only when a
    // check fails.
    auto emit = [&] { return emitError(loc); };
    LogicalResult result = TazuTargetAttr::verifyInvariants(emit, O, triple, chip, flags, linkFiles);
    std::vector<std::string> messages = diagnostics.getMessages();
    // Success and an empty message list must go together: a silent failure and a success that
    // still reports are both caught here, for each caller.
    EXPECT_EQ(succeeded(result), messages.empty());
    return messages;
  }

  // The attributes in these tests are made in this context, so it has to outlive them; as a
  // fixture member it lasts through the whole test body.
  OMTAContext context;
};

TEST_F(TargetAttrTest, UniquesOnAllParametersAndOwnsItsTexts) {
  DictionaryAttr flags = DictionaryAttr::get(&context, {NamedAttribute(str("fast"), UnitAttr::get(&context))});
  ArrayAttr files = array({str("a.bc")});
  std::string triple = "spirv32-unknown-unknown", chip = "x1";
  TazuTargetAttr target = TazuTargetAttr::get(&context, 3, triple, chip, flags, files);
  // The texts were copied: changing the caller's strings changes nothing.
  triple.assign(triple.size(), '?');
  // The assigned text has the old length, so the string's buffer is overwritten in place. An
  // attribute that kept a reference to it would now read question marks.
  chip.assign(chip.size(), '?');
  EXPECT_EQ(target.getTriple(), "spirv32-unknown-unknown");
  EXPECT_EQ(target.getChip(), "x1");
  EXPECT_EQ(target.getO(), 3);
  EXPECT_EQ(target.getFlags(), flags);
  EXPECT_EQ(target.getLinkFiles(), files);

  EXPECT_EQ(target, TazuTargetAttr::get(&context, 3, "spirv32-unknown-unknown", "x1", flags, files));
  // Each entry changes one parameter of target. The fourth and the last show that null flags and
  // an empty dictionary are two different values, both unlike the filled dictionary.
  const TazuTargetAttr others[] = {
      TazuTargetAttr::get(&context, 2, "spirv32-unknown-unknown", "x1", flags, files),
      TazuTargetAttr::get(&context, 3, "spirv64-unknown-unknown", "x1", flags, files),
      TazuTargetAttr::get(&context, 3, "spirv32-unknown-unknown", "x2", flags, files),
      TazuTargetAttr::get(&context, 3, "spirv32-unknown-unknown", "x1", {}, files),
      TazuTargetAttr::get(&context, 3, "spirv32-unknown-unknown", "x1", flags, {}),
      TazuTargetAttr::get(&context, 3, "spirv32-unknown-unknown", "x1", DictionaryAttr::get(&context), files),
  };
  for (TazuTargetAttr other : others) EXPECT_NE(target, other) << other.str();

  // getChecked neither verifies nor reports.
  DiagnosticCollector diagnostics(&context);
  // The flag shows whether emit ran at all, which the collector alone would reveal only through a
  // finished diagnostic.
  bool called = false;
  auto emit = [&] {
    called = true;
    return emitError(UnknownLoc::get(&context));
  };
  // Level 7, the empty triple and the empty chip would each be refused by verifyInvariants, so
  // getting the same attribute as from get shows that no check ran.
  TazuTargetAttr unchecked = TazuTargetAttr::getChecked(emit, &context, 7, "", "", {}, {});
  EXPECT_EQ(unchecked, TazuTargetAttr::get(&context, 7, "", "", {}, {}));
  EXPECT_EQ(unchecked.getTriple(), "");
  EXPECT_FALSE(called);
  EXPECT_TRUE(diagnostics.getMessages().empty());
}

TEST_F(TargetAttrTest, VerifyChecksInOrderAndReportsTheFirstFailure) {
  TempFile existing;
  const std::string missing = existing.path + ".missing";
  // Cut at the NUL, this would name the existing file: it must not pass.
  const std::string withNul = existing.path + std::string(1, '\0') + "x";
  ArrayAttr none;
  struct Case {
    const char *what;
    int O;
    const char *triple, *chip;
    ArrayAttr linkFiles;
    std::vector<std::string> messages;
  };
  const std::string badLevel = "The optimization level must be a number between 0 and 3.";
  const Case cases[] = {
      {"level -1", -1, "t", "c", none, {badLevel}},
      {"level 0", 0, "t", "c", none, {}},
      {"level 3", 3, "t", "c", none, {}},
      {"level 4", 4, "t", "c", none, {badLevel}},
      {"level before triple", 7, "", "", none, {badLevel}},
      {"empty triple before chip", 2, "", "", none, {"The target triple cannot be empty."}},
      {"empty chip", 2, "t", "", none, {"The target chip cannot be empty."}},
      {"non-strings are skipped",
       2,
       "t",
       "c",
       array({IntegerAttr::get(IntegerType::get(&context, 32), 1), str(existing.path)}),
       {}},
      {"empty path", 2, "t", "c", array({str("")}), {"File paths in linkFiles cannot be empty."}},
      {"existing file", 2, "t", "c", array({str(existing.path)}), {}},
      {"missing file", 2, "t", "c", array({str(missing)}), {"File '" + missing + "' does not exist."}},
      {"embedded NUL", 2, "t", "c", array({str(withNul)}), {"File '" + withNul + "' does not exist."}},
      {"first failure only",
       2,
       "t",
       "c",
       array({str(existing.path), str(""), str(missing)}),
       {"File paths in linkFiles cannot be empty."}},
      {"empty list", 2, "t", "c", array({}), {}},
  };
  for (const Case &c : cases) EXPECT_EQ(verifyMessages(c.O, c.triple, c.chip, c.linkFiles), c.messages) << c.what;

  // Flags are never looked at.
  DictionaryAttr flags = DictionaryAttr::get(&context, {NamedAttribute(str("O"), str("fast"))});
  EXPECT_TRUE(verifyMessages(1, "t", "c", {}, flags).empty());

  // The member form checks the attribute's own parameters.
  DiagnosticCollector diagnostics(&context);
  TazuTargetAttr target = TazuTargetAttr::get(&context, 2, "t", "c", {}, array({str(missing)}));
  EXPECT_TRUE(failed(target.verifyInvariants([&] { return emitError(UnknownLoc::get(&context)); })));
  EXPECT_THAT(diagnostics.getMessages(), ElementsAre("File '" + missing + "' does not exist."));
}

TEST_F(TargetAttrTest, WalksAndReplacesFlagsThenLinkFiles) {
  DictionaryAttr flags = DictionaryAttr::get(&context, {NamedAttribute(str("fast"), UnitAttr::get(&context))});
  ArrayAttr files = array({str("a.bc")});
  auto walk = [](Attribute attr) {
    std::vector<Attribute> seen;
    attr.walkImmediateSubElements([&](Attribute a) { seen.push_back(a); }, [](Type) {});
    return seen;
  };
  TazuTargetAttr both = TazuTargetAttr::get(&context, 1, "t", "c", flags, files);
  EXPECT_THAT(walk(both), ElementsAre(flags, files));
  EXPECT_THAT(walk(TazuTargetAttr::get(&context, 1, "t", "c", {}, files)), ElementsAre(files));
  EXPECT_THAT(walk(TazuTargetAttr::get(&context, 1, "t", "c", flags, {})), ElementsAre(flags));
  EXPECT_TRUE(walk(TazuTargetAttr::get(&context)).empty());

  DictionaryAttr otherFlags = DictionaryAttr::get(&context);
  ArrayAttr otherFiles = array({str("b.bc")});
  EXPECT_EQ(both.replaceImmediateSubElements({otherFlags, otherFiles}, {}),
            TazuTargetAttr::get(&context, 1, "t", "c", otherFlags, otherFiles));
  // With only linkFiles present, the one replacement is the list.
  EXPECT_EQ(TazuTargetAttr::get(&context, 1, "t", "c", {}, files).replaceImmediateSubElements({otherFiles}, {}),
            TazuTargetAttr::get(&context, 1, "t", "c", {}, otherFiles));
  TazuTargetAttr plain = TazuTargetAttr::get(&context, 0, "t", "c", {}, {});
  EXPECT_EQ(plain.replaceImmediateSubElements({}, {}), plain);

  // Replacements that do not fit are refused with a message.
  struct Misuse {
    std::vector<Attribute> attrs;
    const char *message;
  };
  const Misuse misuses[] = {
      {{otherFlags},
       "cannot replace the sub-elements of tazu.target: expected 2 attribute(s) and no type, got 1 "
       "attribute(s) and 0 type(s)"},
      {{otherFiles, otherFiles},
       "cannot replace the sub-elements of tazu.target: flags must be a dictionary attribute"},
      {{otherFlags, otherFlags},
       "cannot replace the sub-elements of tazu.target: linkFiles must be an array attribute"},
  };
  for (const Misuse &m : misuses) {
    DiagnosticCollector diagnostics(&context);
    EXPECT_FALSE(both.replaceImmediateSubElements(m.attrs, {}));
    EXPECT_THAT(diagnostics.getMessages(), ElementsAre(m.message));
  }
}

TEST_F(TargetAttrTest, PrintsOnlyWhatDiffersFromTheDefaults) {
  struct Case {
    TazuTargetAttr attr;
    const char *text;
  };
  // The second row spells out the defaults: level 2, the spirv64 triple and the chip qtx. A
  // parameter is printed when it differs from these, so an empty triple is printed, and so are
  // empty flags, because the default is null. Level -5 is printed as it stands, since printing
  // does not verify.
  const Case cases[] = {
      {TazuTargetAttr::get(&context), "#tazu.target"},
      {TazuTargetAttr::get(&context, 2, "spirv64-unknown-unknown", "qtx", {}, {}), "#tazu.target"},
      {TazuTargetAttr::get(&context, 3), "#tazu.target<O = 3>"},
      {TazuTargetAttr::get(&context, -5, "spirv64-unknown-unknown", "x1"), "#tazu.target<O = -5, chip = \"x1\">"},
      {TazuTargetAttr::get(&context, 2, "", ""), "#tazu.target<triple = \"\", chip = \"\">"},
      {TazuTargetAttr::get(&context, 2, "a\"b\\c", "qtx"), "#tazu.target<triple = \"a\\\"b\\\\c\">"},
      {TazuTargetAttr::get(&context, 2, "spirv64-unknown-unknown", "qtx", DictionaryAttr::get(&context),
                           array({str("lib.bc")})),
       "#tazu.target<flags = {}, linkFiles = [\"lib.bc\"]>"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.attr.str(), c.text);
    // Parsing must fill in what the text leaves out. The result has to be the same uniqued
    // attribute, so this one comparison covers all parameters at once.
    EXPECT_EQ(parseAttribute(c.text, &context), c.attr) << c.text;
  }
}

} // namespace

namespace {

// A code generator's stand-in: the "object" names the chip, the module's
// operation and the options it was asked for.
struct FakeTargetModel : gpu::TargetAttrInterfaceConcept {
  std::optional<std::vector<char>> serializeToObject(Attribute target, Operation *module,
                                                     const gpu::TargetOptions &options) const override {
    auto tazuTarget = vorn::cast<TazuTargetAttr>(target);
    if (options.format == gpu::TargetOptions::Format::Assembly) {
      (void)(module->emitError("no assembly for ") << tazuTarget.getChip());
      return std::nullopt;
    }
    std::string text =
        tazuTarget.getChip().str() + ":" + module->getName().getStringRef().str() + ":" + options.cmdOptions;
    return std::vector<char>(text.begin(), text.end());
  }
};

TEST_F(TargetAttrTest, TheGpuTargetInterfaceIsAttachedAfterTheFact) {
  context.getOrLoadDialect<BuiltinDialect>();
  Attribute target = TazuTargetAttr::get(&context, 3, "spirv64-unknown-unknown", "qtx2");
  auto *dialect = context.getLoadedDialect<TazuDialect>();
  ASSERT_TRUE(dialect);
  EXPECT_TRUE(dialect->hasPromisedInterface(TypeID::get<TazuTargetAttr>(), gpu::TargetAttrInterface::getInterfaceID()));

  // Promised but not yet implemented: not an instance, and no abort.
  EXPECT_FALSE(vorn::isa<gpu::TargetAttrInterface>(target));
  // The view answers as isa<> does: null.
  EXPECT_FALSE(gpu::TargetAttrInterface(target));
  EXPECT_FALSE(vorn::dyn_cast<gpu::TargetAttrInterface>(target));
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
  DiagnosticCollector diagnostics(&context);
  EXPECT_FALSE(gpu::TargetAttrInterface(target).serializeToObject(module.get(), {}));

  ASSERT_TRUE(succeeded(gpu::TargetAttrInterface::attach<TazuTargetAttr, FakeTargetModel>(&context)));
  auto iface = vorn::dyn_cast<gpu::TargetAttrInterface>(target);
  ASSERT_TRUE(iface);
  EXPECT_TRUE(gpu::TargetAttrInterface(target));
  EXPECT_EQ(Attribute(iface), target);
  gpu::TargetOptions options;
  options.cmdOptions = "-O3";
  std::optional<std::vector<char>> object = iface.serializeToObject(module.get(), options);
  ASSERT_TRUE(object);
  EXPECT_EQ(std::string(object->begin(), object->end()), "qtx2:builtin.module:-O3");
  // The implementation's own failure reaches the caller.
  options.format = gpu::TargetOptions::Format::Assembly;
  EXPECT_FALSE(iface.serializeToObject(module.get(), options));
  EXPECT_FALSE(iface.serializeToObject(nullptr, options));

  // Every attribute of the class has it; other classes do not.
  EXPECT_TRUE(vorn::isa<gpu::TargetAttrInterface>(Attribute(TazuTargetAttr::get(&context))));
  EXPECT_FALSE(vorn::isa<gpu::TargetAttrInterface>(Attribute(MemScopeAttr::get(&context, MemScope::DEVICE))));

  // A second implementation is refused with a message.
  EXPECT_TRUE(failed(gpu::TargetAttrInterface::attach<TazuTargetAttr, FakeTargetModel>(&context)));
  EXPECT_THAT(diagnostics.getMessages(), ElementsAre("the target attribute does not implement the GPU target interface",
                                                     "no assembly for qtx2", "no module to serialize for the target",
                                                     "attribute 'tazu.target' already implements the interface"));

  // So is one for a class the context does not know.
  OMTAContext bare;
  DiagnosticCollector bareDiagnostics(&bare);
  EXPECT_TRUE(failed(gpu::TargetAttrInterface::attach<TazuTargetAttr, FakeTargetModel>(&bare)));
  EXPECT_THAT(bareDiagnostics.getMessages(),
              ElementsAre("cannot attach an interface to an attribute class that is not registered in this context"));
}

TEST_F(TargetAttrTest, InitializingAgainChangesNothing) {
  auto *dialect = context.getLoadedDialect<TazuDialect>();
  ASSERT_TRUE(dialect);
  dialect->initialize();
  EXPECT_TRUE(RegisteredOperationName::lookup("tazu.mma", &context));
}

} // namespace
