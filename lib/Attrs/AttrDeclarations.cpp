// SPDX-License-Identifier: Apache-2.0
#include "tazu/AttrDeclarations.h"

#include <algorithm>

#include "tazu/TazuAttrs.h"
#include "tazu/TazuEnums.h"
#include "tazu/TazuTargetAttr.h"

namespace omta::tazu {

namespace {

// A cache-control keyword names one policy per cache level, as
// "L1uc_L2c_L3c": level, then the policy's abbreviation.
std::string describeCachePolicy(vorn::StringRef keyword) {
  // This test has to come before the loop. Cut at its underscore, `Use_Default` would give a first
  // piece `Use`, which does not start with `L`, and the result would be an empty description.
  if (keyword == "Use_Default") return "no policy of its own: the default cache policy applies";
  std::string text;
  vorn::StringRef rest = keyword;
  // Each turn cuts one level off the front of `rest`: "L1uc_L2c_L3c" gives "L1uc" and leaves
  // "L2c_L3c". The number of levels is not fixed, and an empty keyword yields empty text.
  while (!rest.empty()) {
    size_t underscore = rest.find('_');
    // For the last level `underscore` is npos, and the cut then takes everything that is left.
    vorn::StringRef level = rest.take_front(underscore);
    // The npos case must be handled apart: npos + 1 wraps to 0, so dropping that many characters
    // would leave `rest` unchanged and the loop would never end.
    rest = underscore == vorn::StringRef::npos ? vorn::StringRef() : rest.drop_front(underscore + 1);
    // A level needs at least three characters: the `L`, one character for the level and a policy.
    // That middle character is copied to the text without a check that it is a digit. A malformed
    // level discards the text gathered so far, so a keyword is described completely or not at all.
    if (level.size() < 3 || level.front() != 'L') return "";
    vorn::StringRef policy = level.drop_front(2);
    // The comparisons are on the whole abbreviation, so "c" does not catch "uc" and the order of
    // the tests does not matter. A new policy needs an entry here, or keywords that use it lose
    // their description.
    vorn::StringRef words = policy == "uc"   ? "uncached"
                            : policy == "c"  ? "cached"
                            : policy == "s"  ? "streaming"
                            : policy == "wb" ? "write-back"
                            : policy == "wt" ? "write-through"
                                             : "";
    if (words.empty()) return "";
    if (!text.empty()) text += ", ";
    // "L1uc_L2wb_L3wb" becomes "L1 uncached, L2 write-back, L3 write-back".
    text += level.take_front(2).str() + " " + words.str();
  }
  return text;
}

// Walks the keyword table of `E` in table order and pairs each case with its number and with what
// `describe` says of its keyword. A keyword that `describe` does not know is still listed, with an
// empty description, so a missing text shows up in the output and not as an error.
template <typename E> std::vector<EnumCaseDeclaration> casesOf(std::string (*describe)(vorn::StringRef)) {
  std::vector<EnumCaseDeclaration> cases;
  for (const auto &c : EnumTable<E>::cases)
    cases.push_back({c.keyword, static_cast<uint32_t>(c.value), describe(c.keyword)});
  return cases;
}

// Takes `ir` out before the per-level reading, which would reject it as too short and return
// nothing. Other keywords go on to describeCachePolicy, which the store's enumeration uses
// directly.
std::string describeLoadCache(vorn::StringRef keyword) {
  if (keyword == "ir") return "a setting of its own whose name spells no per-level policy; loads and prefetches only";
  return describeCachePolicy(keyword);
}

// What each keyword of a table of keywords says, in words.
struct KeywordText {
  // Both are views that own nothing; the tables below fill them from string literals, which live
  // as long as the program.
  vorn::StringRef keyword, text;
};

// The table's length is deduced from the array, so rows can be added without touching a count. The
// search is linear and the first match wins; an unknown keyword gives an empty string.
template <size_t N> std::string textOf(const KeywordText (&table)[N], vorn::StringRef keyword) {
  for (const KeywordText &entry : table)
    if (entry.keyword == keyword) return entry.text.str();
  return "";
}

// Rows are matched by keyword, not by position, so their order is free. A scope added to the
// enumeration needs a row here to get a description.
std::string describeScope(vorn::StringRef keyword) {
  static constexpr KeywordText kScopes[] = {
      {"lane", "one work-item"},
      {"subgroup", "the work-items of one sub-group (16)"},
      {"workgroup", "the work-items of one work-group"},
      {"cluster", "the work-groups of one cluster"},
      {"device", "every work-item of the device"},
      {"system", "the device and everything else that shares its memory (the whole system)"},
  };
  return textOf(kScopes, keyword);
}

// The address space numbers in these texts are prose. The number listed with each case comes from
// the enumeration's own table through casesOf, so a renumbering has to be made in both places.
std::string describeAddressSpace(vorn::StringRef keyword) {
  static constexpr KeywordText kSpaces[] = {
      {"private", "memory of one work-item (address space 0 of `!vorn.ptr`)"},
      {"global", "global memory (address space 1)"},
      {"constant", "constant memory (address space 2)"},
      {"shared", "memory shared by a work-group (address space 3)"},
      {"generic", "generic addresses, which may point into any of the others (address space 4)"},
  };
  return textOf(kSpaces, keyword);
}

// One table serves ElemType and the four source and destination subsets of the conversions, so a
// keyword reads the same wherever it is listed. A keyword added to one of these enumerations needs
// a row here.
std::string describeElementType(vorn::StringRef keyword) {
  static constexpr KeywordText kLayouts[] = {
      {"bf16", "bfloat16: 16 bits, 1 sign, 8 exponent and 7 mantissa bits"},
      {"f16", "half precision: 16 bits, 1 sign, 5 exponent and 10 mantissa bits"},
      {"s8", "signed 8-bit integer"},
      {"u8", "unsigned 8-bit integer"},
      {"s4", "signed 4-bit integer"},
      {"u4", "unsigned 4-bit integer"},
      {"tf32", "tensor float: 19 bits, 1 sign, 8 exponent and 10 mantissa bits, held in 32"},
      {"f32", "single precision: 32 bits, 1 sign, 8 exponent and 23 mantissa bits"},
      {"s32", "signed 32-bit integer"},
      {"e2m1", "4-bit float: 1 sign, 2 exponent and 1 mantissa bit"},
      {"bf8", "8-bit float: 1 sign, 5 exponent and 2 mantissa bits (E5M2)"},
      {"f8", "8-bit float: 1 sign, 4 exponent and 3 mantissa bits (E4M3)"},
  };
  return textOf(kLayouts, keyword);
}

// Shared by the enumeration's declaration and by the attribute that holds it, so that the two
// summaries stay the same.
constexpr vorn::StringRef kLoadCacheSummary =
    "The cache policy of a load or prefetch at each of the L1, L2 and L3 caches.";
constexpr vorn::StringRef kStoreCacheSummary = "The cache policy of a store at each of the L1, L2 and L3 caches.";

// The first string of each entry is the key lookupEnumDeclaration searches for, and the attribute
// declarations below refer to enumerations by the same spelling. Nothing ties the two at compile
// time, so a renamed entry must be renamed there too.
std::vector<EnumDeclaration> makeEnumDeclarations() {
  return {
      {"AddrSpace", "An address space.", casesOf<AddrSpace>(describeAddressSpace)},
      {"MemScope", "The work-items over which a memory fence orders memory.", casesOf<MemScope>(describeScope)},
      {"LoadCacheControl", kLoadCacheSummary, casesOf<LoadCacheControl>(describeLoadCache)},
      {"StoreCacheControl", kStoreCacheSummary, casesOf<StoreCacheControl>(describeCachePolicy)},
      {"ElemType", "The element type of a matrix operand or result.", casesOf<ElemType>(describeElementType)},
      {"TruncfSrcElemTypes", "The source element types of `tazu.truncf`.",
       casesOf<TruncfSrcElemTypes>(describeElementType)},
      {"TruncfDstElemTypes", "The destination element types of `tazu.truncf`.",
       casesOf<TruncfDstElemTypes>(describeElementType)},
      {"ExtfSrcElemTypes", "The source element types of `tazu.extf`.", casesOf<ExtfSrcElemTypes>(describeElementType)},
      {"ExtfDstElemTypes", "The destination element types of `tazu.extf`.",
       casesOf<ExtfDstElemTypes>(describeElementType)},
  };
}

// The four attributes that hold one keyword of an enumeration.
AttrDeclaration keywordAttr(vorn::StringRef name, vorn::StringRef className, vorn::StringRef summary,
                            vorn::StringRef example, vorn::StringRef enumeration) {
  // The initializer is positional, so its order must follow the fields of AttrDeclaration.
  // `enumeration` goes in twice: as the type of the single parameter `value` and, at the end, as
  // the enumeration the whole attribute refers to.
  return {name,
          className,
          summary,
          "Holds one keyword of the enumeration; the keyword may also be written as a quoted string. Operations "
          "show the stripped form, the body `<keyword>` alone.",
          "'<' keyword '>'",
          example,
          {{"value", enumeration, "", "the keyword"}},
          enumeration};
}

// The four element-type attributes of the narrow-float conversions.
AttrDeclaration elementTypeAttr(vorn::StringRef name, vorn::StringRef className, vorn::StringRef field,
                                vorn::StringRef summary, vorn::StringRef example, vorn::StringRef enumeration) {
  // `field` is the whole grammar of the body, such as "'src_etype' '=' keyword", not just a name.
  // It is passed separately because the body keyword can differ from the attribute's name:
  // `tazu.ext_src_etype` is also written with `src_etype`.
  return {name,
          className,
          summary,
          "Holds one element type of the conversion's side; written without angle brackets, as the field name, `=` "
          "and the keyword (or a quoted string).",
          field,
          example,
          {{"etype", enumeration, "", "the element type"}},
          enumeration};
}

// Eight entries come from the two helpers above; the shape, the types and the target are written
// out because they have several parameters. A parameter's third string is its default, left empty
// where the parameter must be given. The grammar and examples are plain text that nothing here
// checks against the parsers, so a change to an attribute's syntax has to be repeated in its
// entry.
std::vector<AttrDeclaration> makeAttrDeclarations() {
  std::vector<AttrDeclaration> attrs = {
      keywordAttr("tazu.load_cache_control", "LoadCacheControlAttr", kLoadCacheSummary,
                  "#tazu.load_cache_control<L1uc_L2c_L3c>", "LoadCacheControl"),
      keywordAttr("tazu.store_cache_control", "StoreCacheControlAttr", kStoreCacheSummary,
                  "#tazu.store_cache_control<L1uc_L2wb_L3wb>", "StoreCacheControl"),
      keywordAttr("tazu.mem_scope", "MemScopeAttr", "The scope of a memory fence.", "#tazu.mem_scope<workgroup>",
                  "MemScope"),
      keywordAttr("tazu.addr_space", "AddrSpaceAttr", "The address space a memory fence applies to.",
                  "#tazu.addr_space<global>", "AddrSpace"),
      {"tazu.mma_shape",
       "MMAShapeAttr",
       "The shape m x n x k of a matrix multiply-accumulate.",
       "The result is m x n, the A operand m x k and the B operand k x n. The attribute itself limits none of the "
       "three; the operations that hold it check the shapes they support.",
       "'<' 'm' '=' integer ',' 'n' '=' integer ',' 'k' '=' integer '>'   (the entries in any order)",
       "#tazu.mma_shape<m = 8, n = 16, k = 16>",
       {{"m", "signed 32-bit integer", "", "rows of the result and of A"},
        {"n", "signed 32-bit integer", "", "columns of the result and of B"},
        {"k", "signed 32-bit integer", "", "columns of A and rows of B"}},
       ""},
      {"tazu.mma_types",
       "MMATypesAttr",
       "The element types of a matrix multiply-accumulate: result d, operands a and b, accumulator c.",
       "Each entry is an element type keyword; `c` may be left out (it is then absent, and printed as such). The "
       "attribute accepts any element type in any entry; the operations check the combinations they support.",
       "'<' 'd' '=' etype ',' 'a' '=' etype ',' 'b' '=' etype [',' 'c' '=' etype] '>'   (the entries in any order)",
       "#tazu.mma_types<d = f32, a = f16, b = f16, c = f32>",
       {{"d", "ElemType", "", "the result's element type"},
        {"a", "ElemType", "", "A's element type"},
        {"b", "ElemType", "", "B's element type"},
        {"c", "ElemType", "absent", "the accumulator's element type"}},
       "ElemType"},
      elementTypeAttr("tazu.src_etype", "TruncfSrcElemTypeAttr", "'src_etype' '=' keyword",
                      "The source element type of `tazu.truncf`.", "#tazu.src_etype src_etype = f16",
                      "TruncfSrcElemTypes"),
      elementTypeAttr("tazu.dst_etype", "TruncfDstElemTypeAttr", "'dst_etype' '=' keyword",
                      "The destination element type of `tazu.truncf`.", "#tazu.dst_etype dst_etype = e2m1",
                      "TruncfDstElemTypes"),
      elementTypeAttr("tazu.ext_src_etype", "ExtfSrcElemTypeAttr", "'src_etype' '=' keyword",
                      "The source element type of `tazu.extf`.", "#tazu.ext_src_etype src_etype = f8",
                      "ExtfSrcElemTypes"),
      elementTypeAttr("tazu.ext_dst_etype", "ExtfDstElemTypeAttr", "'dst_etype' '=' keyword",
                      "The destination element type of `tazu.extf`.", "#tazu.ext_dst_etype dst_etype = f16",
                      "ExtfDstElemTypes"),
      {"tazu.target",
       "TazuTargetAttr",
       "A compilation target: optimization level, triple, chip, compiler flags and files to link.",
       "Every parameter is optional and takes its default when absent; the printer leaves out the parameters that "
       "equal their defaults, and prints `#tazu.target` alone when all do. The verifier of the attribute (run by "
       "`tazu-opt --verify-targets`) checks that `O` is 0 to 3, that triple and chip are not empty and that every "
       "string of linkFiles is a path, not empty, of a file that exists (other elements are not checked). The "
       "attribute carries the GPU target-attribute interface, "
       "which a code generator attaches.",
       "['<' (entry (',' entry)*)? '>']   entry: 'O' '=' integer | 'triple' '=' string | 'chip' '=' string | "
       "'flags' '=' dictionary | 'linkFiles' '=' array   (each name at most once, in any order)",
       "#tazu.target<O = 3, chip = \"qtx2\", linkFiles = [\"lib.bc\"]>",
       {{"O", "signed 32-bit integer", "2", "optimization level, 0 to 3"},
        {"triple", "string", "\"spirv64-unknown-unknown\"", "target triple"},
        {"chip", "string", "\"qtx\"", "target chip"},
        {"flags", "dictionary", "absent", "compiler flags, passed on uninterpreted"},
        {"linkFiles", "array of strings", "absent", "paths of files to link"}},
       ""},
  };
  return attrs;
}

} // namespace

// The list is built on the first call and kept; C++ makes that initialization happen once even
// when threads race. The vector is const and does not grow, so pointers to its elements stay valid
// after a lookup.
const std::vector<EnumDeclaration> &getEnumDeclarations() {
  static const std::vector<EnumDeclaration> declarations = makeEnumDeclarations();
  return declarations;
}

// Built once on first use in the same way, which keeps the pointers returned by
// lookupAttrDeclaration valid.
const std::vector<AttrDeclaration> &getAttrDeclarations() {
  static const std::vector<AttrDeclaration> declarations = makeAttrDeclarations();
  return declarations;
}

// The name is the full one with its dialect prefix: "tazu.mma_shape" is found, "mma_shape" is not.
// The result points into the static list, so the caller must not free it, and is null for an
// unknown name.
const AttrDeclaration *lookupAttrDeclaration(vorn::StringRef name) {
  for (const AttrDeclaration &attr : getAttrDeclarations())
    if (attr.name == name) return &attr;
  return nullptr;
}

// Enumerations are listed without a prefix, so the name to pass is "MemScope", spelled exactly;
// the string in an attribute's enumeration entry can be passed as it stands. An unknown name gives
// null.
const EnumDeclaration *lookupEnumDeclaration(vorn::StringRef name) {
  for (const EnumDeclaration &e : getEnumDeclarations())
    if (e.name == name) return &e;
  return nullptr;
}

} // namespace omta::tazu
