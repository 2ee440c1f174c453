// SPDX-License-Identifier: Apache-2.0
// The vocabulary in which a declared operation states its facts (operand and
// result groups, regions, property fields, effects, purity), and the
// compile-time step that turns those facts into the constant tables the
// shared machinery walks. See DeclaredOp.h for how an operation uses it and
// docs/architecture.md for a walk-through.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <vector>

#include "omta/IR/BuiltinAttributes.h"
#include "omta/IR/BytecodeImplementation.h"
#include "omta/IR/OpConstraints.h"
#include "omta/IR/OpDeclarations.h"

namespace omta {

// A list of fact descriptors.
template <typename... Ts> struct List {};

namespace detail {
// A string as a template argument, so that a declaration can name an operand,
// a result or an operation where it states it.
template <size_t N> struct FixedString {
  char text[N];
  constexpr FixedString(const char (&name)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = name[i];
  }
  constexpr vorn::StringRef view() const { return vorn::StringRef(text, N - 1); }
};

// The texts `Parts` joined into one, at compile time: a declaration's text
// may share a passage with its family's.
template <FixedString... Parts> struct Joined {
  static constexpr auto text = [] {
    std::array<char, (size_t(0) + ... + Parts.view().size())> result{};
    size_t at = 0;
    for (vorn::StringRef part : {Parts.view()...})
      for (char c : part) result[at++] = c;
    return result;
  }();
};
template <FixedString... Parts>
inline constexpr vorn::StringRef kJoined{Joined<Parts...>::text.data(), Joined<Parts...>::text.size()};

enum class ArgKind : uint8_t { Operand, Property };
} // namespace detail

enum class Presence : uint8_t { Required, Optional };

namespace detail {
// The C++ class of the types a constraint accepts: a ClassConstraint's, else
// Type.
template <typename C> struct CppTypeOf { using type = Type; };
template <typename C>
requires requires { typename C::CppType; }
struct CppTypeOf<C> {
  using type = typename C::CppType;
};
} // namespace detail

// How many values an operand or result group holds.
enum class GroupSize : uint8_t { One, Optional, Variadic };

template <GroupSize S, const auto &C, detail::FixedString Name> struct OperandGroup {
  static constexpr detail::ArgKind argKind = detail::ArgKind::Operand;
  static constexpr const TypeConstraint *constraint = &C;
  static constexpr vorn::StringRef name = Name.view();
  static constexpr GroupSize size = S;
  static constexpr bool optional = S == GroupSize::Optional;
};
// Operand groups, in operand order, each with its name: exactly one value,
// zero or one, or any number. With one group that is not exactly one value,
// that group holds the operands the others leave; with several, the
// declaration names the property that holds the groups' sizes
// (`operandSegments`, an IntegerListAttr).
template <const auto &C, detail::FixedString Name> using Operand = OperandGroup<GroupSize::One, C, Name>;
template <const auto &C, detail::FixedString Name> using OptionalOperand = OperandGroup<GroupSize::Optional, C, Name>;
template <const auto &C, detail::FixedString Name> using VariadicOperand = OperandGroup<GroupSize::Variadic, C, Name>;

// Result groups, in result order, each with its name: one value, or any
// number (several variadic groups: `resultSegments`, as for operands). A
// single result of a ClassConstraint reads as that class (`getType()`).
template <GroupSize S, const auto &C, detail::FixedString Name, detail::FixedString SameAs = ""> struct ResultGroup {
  static constexpr const TypeConstraint *constraint = &C;
  static constexpr vorn::StringRef name = Name.view();
  static constexpr GroupSize size = S;
  // The operand whose type this result has, or empty.
  static constexpr vorn::StringRef sameTypeAs = SameAs.view();
  using CppType = typename detail::CppTypeOf<std::remove_cvref_t<decltype(C)>>::type;
};
template <const auto &C, detail::FixedString Name> using Result = ResultGroup<GroupSize::One, C, Name>;
template <const auto &C, detail::FixedString Name> using VariadicResult = ResultGroup<GroupSize::Variadic, C, Name>;
// One result whose type is that of the single operand `Operand`: a result
// constraint "the type of operand X".
template <detail::FixedString Operand, detail::FixedString Name> using SameTypeResult =
    ResultGroup<GroupSize::One, kAnyType, Name, Operand>;

// Whether a region's block must end in a terminator (an operation whose
// declaration says `terminator = true`), or may end in any operation.
enum class Terminator : uint8_t { Required, Optional };

// A region, in region order, with its name: one block (Presence::Required)
// or at most one (Presence::Optional, an `else` that may be left out), what
// ends it, and a description of its block's arguments for the reference
// (their types are the operation's verifier's business).
template <detail::FixedString Name, Terminator Ends, Presence P = Presence::Required, detail::FixedString Args = "">
struct Body {
  static constexpr vorn::StringRef name = Name.view();
  static constexpr Terminator ends = Ends;
  static constexpr bool optional = P == Presence::Optional;
  static constexpr vorn::StringRef arguments = Args.view();
};

// Memory effects on an operand, on the default resource.
template <unsigned OperandIndex> struct ReadsOperand {
  static constexpr bool write = false;
  static constexpr unsigned operand = OperandIndex;
};
template <unsigned OperandIndex> struct WritesOperand {
  static constexpr bool write = true;
  static constexpr unsigned operand = OperandIndex;
};

namespace detail {

template <typename T> struct MemberTraits;
template <typename Record, typename T> struct MemberTraits<T Record::*> {
  using RecordT = Record;
  using Type = T;
};

// The name of the data member `M` as written in the source, read from the
// compiler's spelling of this function (gcc and clang both write
// "M = &Record::name"), so that a field is named exactly once.
template <auto M> constexpr std::string_view memberName() {
  std::string_view text = __PRETTY_FUNCTION__;
  size_t end = text.find_first_of(";]", text.find("M = "));
  size_t start = text.rfind("::", end) + 2;
  return text.substr(start, end - start);
}

// Attribute classes that carry one enumeration value: E getValue() and
// get(context, E).
template <typename AttrT>
concept EnumAttr = requires(AttrT attr, OMTAContext *context) {
  requires std::is_enum_v<decltype(attr.getValue())>;
  { AttrT::get(context, attr.getValue()) } -> std::convertible_to<AttrT>;
};

// How a field's attribute reads as a plain C++ value: unsigned (the low 32
// bits of a 32-bit integer attribute), bool (an i1 flag, true when non-zero),
// an enumeration, a list of integers, or no plain form (the attribute
// itself).
enum class PlainKind : uint8_t { None, U32, Bool, Enum, IntList };

template <typename AttrT, const AttrConstraint &C> constexpr PlainKind plainKindOf() {
  if constexpr (std::is_same_v<AttrT, IntegerAttr>) {
    // Read from the constraint's data: addresses of distinct objects do not
    // compare in constant expressions under the sanitizers.
    if constexpr (C.view == IntegerView::U32) return PlainKind::U32;
    else if constexpr (C.view == IntegerView::Flag) return PlainKind::Bool;
    else return PlainKind::None;
  } else if constexpr (EnumAttr<AttrT>) {
    return PlainKind::Enum;
  } else if constexpr (std::is_same_v<AttrT, IntegerListAttr>) {
    return PlainKind::IntList;
  } else {
    return PlainKind::None;
  }
}

template <typename AttrT, PlainKind K> struct PlainTypeOf { using type = AttrT; };
template <typename AttrT> struct PlainTypeOf<AttrT, PlainKind::U32> { using type = uint32_t; };
template <typename AttrT> struct PlainTypeOf<AttrT, PlainKind::Bool> { using type = bool; };
template <typename AttrT> struct PlainTypeOf<AttrT, PlainKind::Enum> {
  using type = decltype(std::declval<AttrT>().getValue());
};
template <typename AttrT> struct PlainTypeOf<AttrT, PlainKind::IntList> { using type = std::vector<int64_t>; };

// One row of a field table: what the shared algorithms need to know about a
// field without knowing its C++ type. `slot` reaches the field inside a record.
struct FieldInfo {
  vorn::StringRef name;
  const AttrConstraint *constraint;
  bool required;
  DefaultFn makeDefault;
  bool (*isKind)(Attribute);
  Attribute &(*slot)(void *record);
  // The typed read of the field's bytecode reference (required or optional).
  LogicalResult (*read)(DialectBytecodeReader &reader, Attribute &slot);
};

template <typename AttrT> bool isKind(Attribute attr) { return vorn::isa<AttrT>(attr); }

template <auto M> Attribute &slotOf(void *record) {
  return static_cast<typename MemberTraits<decltype(M)>::RecordT *>(record)->*M;
}

template <typename AttrT, bool Required> LogicalResult readField(DialectBytecodeReader &reader, Attribute &slot) {
  AttrT value;
  if (failed(Required ? reader.readAttribute(value) : reader.readOptionalAttribute(value))) return failure();
  slot = value;
  return success();
}

struct OperandGroupInfo {
  const TypeConstraint *constraint;
  GroupSize size;
  vorn::StringRef name;
};

struct ResultGroupInfo {
  const TypeConstraint *constraint;
  GroupSize size;
  vorn::StringRef name;
  int sameTypeAs; // the operand group whose type the result has, or -1
};

struct RegionInfo {
  vorn::StringRef name;
  Terminator ends;
  bool optional;
};

struct EffectInfo {
  bool write;
  unsigned operand;
};

// Everything the shared algorithms read about one operation.
struct OpTable {
  vorn::ArrayRef<FieldInfo> declared;        // declaration order
  vorn::ArrayRef<FieldInfo> fields;          // field (alphabetical) order
  vorn::ArrayRef<vorn::StringRef> names;     // field order: the registered attribute names
  vorn::ArrayRef<OperandGroupInfo> operands; // operand order
  vorn::ArrayRef<ResultGroupInfo> results;   // result order
  vorn::ArrayRef<RegionInfo> regions;        // region order
  vorn::ArrayRef<EffectInfo> effects;
  // The fields (index into `fields`) holding the sizes of the operand and
  // result groups when there are several groups of variable size, else -1.
  int operandSegments = -1;
  int resultSegments = -1;
};

} // namespace detail

// A property field: the record's data member `Member` (whose name is the
// property's name and whose class is the attribute's kind), its attribute
// constraint, whether it is required, and an optional default.
template <auto Member, const AttrConstraint &C, Presence P = Presence::Required, auto Default = nullptr> struct Prop {
  using AttrT = typename detail::MemberTraits<decltype(Member)>::Type;
  static_assert(std::is_base_of_v<Attribute, AttrT> && sizeof(AttrT) == sizeof(Attribute),
                "a property field is one attribute handle");

  static constexpr detail::ArgKind argKind = detail::ArgKind::Property;
  static constexpr auto member = Member;
  static constexpr vorn::StringRef name = detail::memberName<Member>();
  static constexpr bool required = P == Presence::Required;
  // Told by the type of Default (nullptr_t when there is none): a function's
  // address does not compare with null in constant expressions under the
  // sanitizers.
  static constexpr bool defaulted = !std::is_same_v<decltype(Default), std::nullptr_t>;
  static_assert(std::is_convertible_v<decltype(Default), DefaultFn>, "a default is made by a DefaultFn");
  static constexpr detail::PlainKind plainKind = detail::plainKindOf<AttrT, C>();
  using PlainT = typename detail::PlainTypeOf<AttrT, plainKind>::type;

  // What accessors return and setters take: the plain value when the field
  // always holds one (required or defaulted), an optional plain value when it
  // may be absent; an attribute without plain form stands for itself.
  static constexpr bool alwaysSet = required || defaulted;
  using ValueT = std::conditional_t<alwaysSet, PlainT, std::optional<PlainT>>;
  // What the plain-value builder takes: optional fields keep their attribute.
  using BuilderParamT = std::conditional_t<alwaysSet, PlainT, AttrT>;

  static PlainT toPlain(AttrT attr) {
    if constexpr (plainKind == detail::PlainKind::U32) return attr ? static_cast<uint32_t>(attr.getUInt()) : 0u;
    else if constexpr (plainKind == detail::PlainKind::IntList) return attr ? attr.getValues() : PlainT{};
    else if constexpr (plainKind == detail::PlainKind::Bool) return attr && attr.getUInt() != 0;
    else if constexpr (plainKind == detail::PlainKind::Enum)
      // An unset required field (only on unverified IR) reads as value 0.
      return attr ? attr.getValue() : PlainT{};
    else return attr;
  }
  static ValueT toValue(AttrT attr) {
    if constexpr (alwaysSet) return toPlain(attr);
    else if (!attr) return std::nullopt;
    else return toPlain(attr);
  }

  static AttrT fromPlain(OMTAContext *context, PlainT value) {
    if constexpr (plainKind == detail::PlainKind::U32)
      return IntegerAttr::get(IntegerType::get(context, 32), static_cast<int64_t>(value));
    else if constexpr (plainKind == detail::PlainKind::Bool)
      return IntegerAttr::get(IntegerType::get(context, 1), value ? 1 : 0);
    else if constexpr (plainKind == detail::PlainKind::Enum) return AttrT::get(context, value);
    else if constexpr (plainKind == detail::PlainKind::IntList) return IntegerListAttr::get(context, value);
    else return value;
  }
  static AttrT fromValue(OMTAContext *context, ValueT value) {
    if constexpr (alwaysSet) return fromPlain(context, value);
    else return value ? fromPlain(context, *value) : AttrT();
  }
  static AttrT fromBuilderParam(OMTAContext *context, BuilderParamT value) {
    if constexpr (alwaysSet) return fromPlain(context, value);
    else return value;
  }

  static constexpr detail::FieldInfo info{name,
                                          &C,
                                          required,
                                          DefaultFn(Default),
                                          &detail::isKind<AttrT>,
                                          &detail::slotOf<Member>,
                                          &detail::readField<AttrT, required>};
};
template <auto Member, const AttrConstraint &C> using OptionalProp = Prop<Member, C, Presence::Optional>;
template <auto Member, const AttrConstraint &C, DefaultFn Default> using DefaultedProp =
    Prop<Member, C, Presence::Optional, Default>;

namespace detail {

template <typename T> constexpr bool kIsProp = requires { requires T::argKind == ArgKind::Property; };
template <typename T> constexpr bool kIsOperand = requires { requires T::argKind == ArgKind::Operand; };

template <typename... As, typename... Bs> List<As..., Bs...> operator+(List<As...>, List<Bs...>);
template <template <typename> class Keep, typename L> struct Filter;
template <template <typename> class Keep, typename... Ts> struct Filter<Keep, List<Ts...>> {
  using type = decltype((List<>{} + ... + std::conditional_t<Keep<Ts>::value, List<Ts>, List<>>{}));
};
template <typename... Ls> struct ConcatOf { using type = decltype((List<>{} + ... + Ls{})); };
template <typename T> struct IsPropT : std::bool_constant<kIsProp<T>> {};
template <typename T> struct IsOperandT : std::bool_constant<kIsOperand<T>> {};

template <typename L> struct ListTraits;
template <typename... Ts> struct ListTraits<List<Ts...>> {
  static constexpr size_t size = sizeof...(Ts);
  template <size_t I> using At = std::tuple_element_t<I, std::tuple<Ts...>>;
};

template <typename Facts> struct EffectsOf { using type = List<>; };
template <typename Facts>
requires requires { typename Facts::Effects; }
struct EffectsOf<Facts> {
  using type = typename Facts::Effects;
};
template <typename Facts> struct RegionsOf { using type = List<>; };
template <typename Facts>
requires requires { typename Facts::Regions; }
struct RegionsOf<Facts> {
  using type = typename Facts::Regions;
};

// The optional facts, with what an operation that does not state them gets:
// no terminator; speculatable exactly when pure; no segment sizes.
template <typename Facts> constexpr bool isTerminatorOp() {
  if constexpr (requires { Facts::terminator; }) return Facts::terminator;
  else return false;
}
template <typename Facts> constexpr bool isSpeculatable() {
  if constexpr (requires { Facts::speculatable; }) return Facts::speculatable;
  else return Facts::purity == Purity::Pure;
}

template <typename... Ps> constexpr auto fieldInfos(List<Ps...>) {
  return std::array<FieldInfo, sizeof...(Ps)>{Ps::info...};
}
template <typename... Os> constexpr auto operandInfos(List<Os...>) {
  return std::array<OperandGroupInfo, sizeof...(Os)>{OperandGroupInfo{Os::constraint, Os::size, Os::name}...};
}
template <typename... Rs> constexpr auto resultNamesOf(List<Rs...>) {
  return std::array<vorn::StringRef, sizeof...(Rs)>{Rs::name...};
}
template <typename... Rs> constexpr auto regionInfos(List<Rs...>) {
  return std::array<RegionInfo, sizeof...(Rs)>{RegionInfo{Rs::name, Rs::ends, Rs::optional}...};
}
template <typename... Rs> constexpr auto regionArgumentsOf(List<Rs...>) {
  return std::array<vorn::StringRef, sizeof...(Rs)>{Rs::arguments...};
}
template <typename... Es> constexpr auto effectInfos(List<Es...>) {
  return std::array<EffectInfo, sizeof...(Es)>{EffectInfo{Es::write, Es::operand}...};
}
template <size_t N> constexpr size_t countVariable(const std::array<OperandGroupInfo, N> &groups) {
  size_t count = 0;
  for (const OperandGroupInfo &group : groups) count += group.size != GroupSize::One;
  return count;
}

template <auto M, typename P> constexpr bool isMember() {
  if constexpr (std::is_same_v<decltype(M), std::remove_cv_t<decltype(P::member)>>) return M == P::member;
  else return false;
}

template <size_t N> constexpr std::array<FieldInfo, N> sortedByName(std::array<FieldInfo, N> fields) {
  for (size_t i = 1; i < N; ++i)
    for (size_t j = i; j > 0 && fields[j].name < fields[j - 1].name; --j) std::swap(fields[j], fields[j - 1]);
  return fields;
}

// The tables of one operation's facts, computed once at compile time.
//   Facts::name, summary, description, example    what tools show of it
//   Facts::purity       what passes may do with it
//   Facts::speculatable (optional) whether it may run where it would not have
//   Facts::terminator   (optional) whether it ends a block
//   Facts::Syntax       its custom form (OpSyntax.h)
//   Facts::Properties   the record, its members in alphabetical order
//   Facts::Arguments    List of Operand/OptionalOperand/VariadicOperand/Prop
//                       in argument order
//   Facts::Results      List of Result/VariadicResult/SameTypeResult
//   Facts::Regions      (optional) List of Body
//   Facts::Effects      (optional) List of ReadsOperand/WritesOperand
//   Facts::operandSegments, resultSegments (with several groups of variable
//                       size) the IntegerListAttr member holding their sizes
// The fields holding group sizes: properties the builders fill, never their
// parameters.
template <typename Facts> struct SegmentPropsOf {
  static auto make() {
    auto operands = [] {
      if constexpr (requires { Facts::operandSegments; }) return List<Prop<Facts::operandSegments, kIntegerListAttr>>{};
      else return List<>{};
    }();
    auto results = [] {
      if constexpr (requires { Facts::resultSegments; }) return List<Prop<Facts::resultSegments, kIntegerListAttr>>{};
      else return List<>{};
    }();
    return operands + results;
  }
  using type = decltype(make());
};

template <typename Facts> struct FactsTable {
  using Properties = typename Facts::Properties;
  using Arguments = typename Facts::Arguments;
  // In declaration order: the arguments' properties, then the group sizes.
  using Props =
      typename ConcatOf<typename Filter<IsPropT, Arguments>::type, typename SegmentPropsOf<Facts>::type>::type;
  using Operands = typename Filter<IsOperandT, Arguments>::type;
  using Results = typename Facts::Results;
  using Regions = typename RegionsOf<Facts>::type;
  using Effects = typename EffectsOf<Facts>::type;

  static constexpr size_t kNumFields = ListTraits<Props>::size;
  static constexpr size_t kNumOperandGroups = ListTraits<Operands>::size;
  static constexpr size_t kNumResults = ListTraits<Results>::size;
  static constexpr size_t kNumRegions = ListTraits<Regions>::size;

  static constexpr std::array<FieldInfo, kNumFields> declared = fieldInfos(Props{});
  static constexpr std::array<FieldInfo, kNumFields> fields = sortedByName(declared);
  static constexpr std::array<vorn::StringRef, kNumFields> names = [] {
    std::array<vorn::StringRef, kNumFields> result{};
    for (size_t i = 0; i < kNumFields; ++i) result[i] = fields[i].name;
    return result;
  }();
  static constexpr std::array<OperandGroupInfo, kNumOperandGroups> operands = operandInfos(Operands{});
  static constexpr size_t operandGroupOf(vorn::StringRef name) {
    for (size_t i = 0; i < kNumOperandGroups; ++i)
      if (operands[i].name == name) return i;
    return kNumOperandGroups;
  }
  template <typename... Rs> static constexpr auto resultInfos(List<Rs...>) {
    return std::array<ResultGroupInfo, sizeof...(Rs)>{ResultGroupInfo{
        Rs::constraint, Rs::size, Rs::name, Rs::sameTypeAs.empty() ? -1 : int(operandGroupOf(Rs::sameTypeAs))}...};
  }
  static constexpr std::array<ResultGroupInfo, kNumResults> results = resultInfos(Results{});
  static constexpr std::array<RegionInfo, kNumRegions> regions = regionInfos(Regions{});
  static constexpr auto effects = effectInfos(Effects{});

  // The field that holds the sizes of the groups (Facts::operandSegments,
  // Facts::resultSegments), in field order.
  static constexpr int fieldIndexOf(vorn::StringRef name) {
    for (size_t i = 0; i < kNumFields; ++i)
      if (fields[i].name == name) return int(i);
    return -1;
  }
  static constexpr int kOperandSegments = [] {
    if constexpr (requires { Facts::operandSegments; }) return fieldIndexOf(memberName<Facts::operandSegments>());
    else return -1;
  }();
  static constexpr int kResultSegments = [] {
    if constexpr (requires { Facts::resultSegments; }) return fieldIndexOf(memberName<Facts::resultSegments>());
    else return -1;
  }();
  static constexpr OpTable table{declared, fields,           names,          operands, results, regions,
                                 effects,  kOperandSegments, kResultSegments};

  // Several groups of variable size need their sizes stored; one does not.
  static constexpr size_t kNumVariableOperandGroups = countVariable(operands);
  static constexpr size_t kNumVariableResultGroups = [] {
    size_t count = 0;
    for (const ResultGroupInfo &group : results) count += group.size != GroupSize::One;
    return count;
  }();
  static_assert((kNumVariableOperandGroups > 1) == (kOperandSegments >= 0),
                "several operand groups of variable size need `operandSegments`, naming a property of the record "
                "(and only they do)");
  static_assert((kNumVariableResultGroups > 1) == (kResultSegments >= 0),
                "several result groups of variable size need `resultSegments`, naming a property of the record "
                "(and only they do)");
  static constexpr bool kSameTypeNamesAnOperand = [] {
    for (const ResultGroupInfo &group : results)
      if (group.sameTypeAs >= int(kNumOperandGroups) ||
          (group.sameTypeAs >= 0 && operands[group.sameTypeAs].size != GroupSize::One))
        return false;
    return true;
  }();
  static_assert(kSameTypeNamesAnOperand, "a SameTypeResult names an operand group of exactly one value");

  static constexpr bool kNamesAreUnique = [] {
    for (size_t i = 1; i < kNumFields; ++i)
      if (fields[i].name == fields[i - 1].name) return false;
    return true;
  }();
  static_assert(kNamesAreUnique, "two property fields with one name");

  // The record's members must be declared in field order, one handle each, so
  // that the record's layout is the field order and it stays a plain value.
  template <typename... Ps> static constexpr bool laidOutInFieldOrder(List<Ps...>) {
    if constexpr (sizeof...(Ps) < 2) {
      return true;
    } else {
      const Properties record{};
      const Attribute *addresses[] = {static_cast<const Attribute *>(&(record.*(Ps::member)))...};
      const vorn::StringRef names[] = {Ps::name...};
      for (size_t i = 0; i < sizeof...(Ps); ++i)
        for (size_t j = 0; j < sizeof...(Ps); ++j)
          if ((names[i] < names[j]) != (addresses[i] < addresses[j])) return false;
      return true;
    }
  }
  static_assert(laidOutInFieldOrder(Props{}), "declare the record's members in alphabetical order");
  static_assert(sizeof(Properties) == kNumFields * sizeof(Attribute) || kNumFields == 0,
                "the record holds one attribute handle per field and nothing else");
  static_assert(std::is_trivially_copyable_v<Properties> && std::is_trivially_destructible_v<Properties>);

  // The descriptor of the field whose member is M.
  template <auto M, typename... Ps> static constexpr size_t indexOf(List<Ps...>) {
    constexpr bool matches[] = {isMember<M, Ps>()..., false};
    for (size_t i = 0; i < sizeof...(Ps); ++i)
      if (matches[i]) return i;
    return sizeof...(Ps);
  }
  template <auto M> static constexpr size_t kIndexOf = indexOf<M>(Props{});
  template <auto M>
  requires(kIndexOf<M> < kNumFields) using PropOf = typename ListTraits<Props>::template At<kIndexOf<M>>;

  // The result and the region called `name`.
  static constexpr std::array<vorn::StringRef, kNumResults> resultNames = resultNamesOf(Results{});
  static constexpr size_t resultOf(vorn::StringRef name) {
    for (size_t i = 0; i < kNumResults; ++i)
      if (resultNames[i] == name) return i;
    return kNumResults;
  }
  static constexpr size_t regionOf(vorn::StringRef name) {
    for (size_t i = 0; i < kNumRegions; ++i)
      if (regions[i].name == name) return i;
    return kNumRegions;
  }

  //===-- The declaration as tools read it ----------------------------------===//

  static constexpr std::array<OperandDeclaration, kNumOperandGroups> operandDeclarations = [] {
    std::array<OperandDeclaration, kNumOperandGroups> result{};
    for (size_t i = 0; i < kNumOperandGroups; ++i)
      result[i] = {operands[i].name, operands[i].constraint->description, operands[i].size == GroupSize::Optional,
                   operands[i].size == GroupSize::Variadic};
    return result;
  }();
  static constexpr std::array<ResultDeclaration, kNumResults> resultDeclarations = [] {
    std::array<ResultDeclaration, kNumResults> result{};
    for (size_t i = 0; i < kNumResults; ++i)
      result[i] = {resultNames[i], results[i].constraint->description, results[i].size == GroupSize::Variadic,
                   results[i].sameTypeAs < 0 ? vorn::StringRef() : operands[results[i].sameTypeAs].name};
    return result;
  }();
  static constexpr std::array<vorn::StringRef, kNumRegions> regionArguments = regionArgumentsOf(Regions{});
  static constexpr std::array<RegionDeclaration, kNumRegions> regionDeclarations = [] {
    std::array<RegionDeclaration, kNumRegions> result{};
    for (size_t i = 0; i < kNumRegions; ++i)
      result[i] = {regions[i].name, regionArguments[i], regions[i].ends == Terminator::Required, regions[i].optional};
    return result;
  }();
  static constexpr std::array<PropertyDeclaration, kNumFields> propertyDeclarations = [] {
    std::array<PropertyDeclaration, kNumFields> result{};
    for (size_t i = 0; i < kNumFields; ++i)
      result[i] = {declared[i].name, declared[i].constraint->description, declared[i].required,
                   declared[i].makeDefault};
    return result;
  }();
  static constexpr OpDeclaration declaration{Facts::name,
                                             Facts::summary,
                                             Facts::description,
                                             Facts::Syntax::template grammar<Facts>,
                                             Facts::example,
                                             operandDeclarations,
                                             resultDeclarations,
                                             propertyDeclarations,
                                             Facts::purity,
                                             Facts::Syntax::kHasPropertiesDictionary,
                                             regionDeclarations,
                                             isSpeculatable<Facts>(),
                                             isTerminatorOp<Facts>()};

  // Purity and the registered memory effects tell one story: an operation
  // that reads or writes its pointer declares that effect on operand 0, and
  // only such an operation declares effects.
  static constexpr bool kPurityMatchesEffects = [] {
    switch (Facts::purity) {
    case Purity::ReadsPointer: return effects.size() == 1 && !effects[0].write && effects[0].operand == 0;
    case Purity::WritesPointer: return effects.size() == 1 && effects[0].write && effects[0].operand == 0;
    case Purity::Pure:
    case Purity::Pinned:
    case Purity::OfItsRegions:
    case Purity::Unknown: return effects.empty();
    }
    return false;
  }();
  static_assert(kPurityMatchesEffects, "the purity and the memory effects of an operation disagree");
  static_assert(!isSpeculatable<Facts>() || Facts::purity == Purity::Pure, "only a pure operation may be speculatable");
  static_assert(Facts::purity != Purity::OfItsRegions || kNumRegions != 0,
                "an operation as pure as its regions has regions");
};

} // namespace detail

// The descriptors of several lists, in order: for instance the operands a
// family of operations shares, then one member's own arguments.
template <typename... Ls> using Concat = typename detail::ConcatOf<Ls...>::type;

} // namespace omta
