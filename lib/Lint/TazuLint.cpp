// SPDX-License-Identifier: Apache-2.0
// The lint checks, one function per code, each answering with the text of a
// finding or nothing.
#include "tazu/TazuLint.h"

#include <functional>
#include <string>

#include "omta/IR/Verifier.h"
#include "tazu/BlockOps2d.h"
#include "tazu/ConversionOps.h"
#include "tazu/MatrixOps.h"
#include "tazu/TileRules.h"

namespace omta::tazu {
namespace {

using Finding = std::optional<std::string>;

// The bits a value holds in registers: tf32 travels in 32 bits.
uint64_t storageBitsOf(Type element) { return element.isTF32() ? 32 : element.getIntOrFloatBitWidth(); }

uint64_t elementCount(Type type) {
  auto vector = vorn::dyn_cast<VectorType>(type);
  return vector ? static_cast<uint64_t>(vector.getNumElements()) : 1;
}

uint64_t bitsOf(Type type) { return elementCount(type) * storageBitsOf(getElementTypeOrSelf(type)); }

uint32_t bitsOf(ElemType type) {
  switch (type) {
  case ElemType::S4:
  case ElemType::U4:
  case ElemType::E2M1: return 4;
  case ElemType::S8:
  case ElemType::U8:
  case ElemType::BF8:
  case ElemType::F8: return 8;
  case ElemType::BF16:
  case ElemType::F16: return 16;
  case ElemType::TF32:
  case ElemType::F32:
  case ElemType::S32: return 32;
  }
  return 0;
}

// A work-item's fragment of a rows x cols matrix of `type` elements, in bits:
// rows * cols * bits / 16 without wrapping for any positive 32-bit rows and
// cols (their product is below 2^62, and the part of it that is a multiple of
// 16 is scaled on its own).
uint64_t fragmentBits(int64_t rows, int64_t cols, ElemType type) {
  const uint64_t elements = uint64_t(rows) * uint64_t(cols);
  return elements / kSubgroupSize * bitsOf(type) + elements % kSubgroupSize * bitsOf(type) / kSubgroupSize;
}

// A work-item's fragment of a rows x cols matrix of `type` elements.
Finding checkFragment(vorn::StringRef operand, Type holder, int64_t rows, int64_t cols, vorn::StringRef dims,
                      ElemType type) {
  const uint64_t expected = fragmentBits(rows, cols, type);
  if (bitsOf(holder) == expected) return std::nullopt;
  return operand.str() + " holds " + std::to_string(bitsOf(holder)) + " bits, but a work-item's fragment of " +
         dims.str() + " = " + std::to_string(rows) + "x" + std::to_string(cols) + " " + stringifyEnum(type).str() +
         " elements is " + std::to_string(expected) + " bits";
}

Finding mmaFragment(Operation *op) {
  auto mma = vorn::dyn_cast<MMAOp>(op);
  if (!mma) return std::nullopt;
  MMAShapeAttr shape = mma.getShape();
  MMATypesAttr types = mma.getTypes();
  const int64_t m = shape.getM(), n = shape.getN(), k = shape.getK();
  // A shape that is not positive has no fragments to compare.
  if (m <= 0 || n <= 0 || k <= 0) return std::nullopt;
  if (Finding f = checkFragment("operand A", mma.getA().getType(), m, k, "m x k", types.getA())) return f;
  if (Finding f = checkFragment("operand B", mma.getB().getType(), k, n, "k x n", types.getB())) return f;
  if (mma.getC() && types.hasC())
    if (Finding f = checkFragment("operand C", mma.getC().getType(), m, n, "m x n", types.getC())) return f;
  return checkFragment("the result", mma.getD().getType(), m, n, "m x n", types.getD());
}

Finding mmaShape(Operation *op) {
  auto mma = vorn::dyn_cast<MMAOp>(op);
  if (!mma) return std::nullopt;
  MMAShapeAttr shape = mma.getShape();
  std::string bad;
  for (auto [name, value] : {std::pair{"m", shape.getM()}, {"n", shape.getN()}, {"k", shape.getK()}})
    if (value <= 0) bad += (bad.empty() ? "" : ", ") + std::string(name) + " = " + std::to_string(value);
  if (bad.empty()) return std::nullopt;
  return "the shape has dimensions that are not positive: " + bad;
}

// Whether a result or accumulator of `format` may hold `element`: f32, f16
// and bf16 as themselves, s32 as a 32-bit integer of any signedness; the
// other formats name no element type of their own to compare with. (A and B
// carry their elements packed into integers.)
bool mayHold(Type element, ElemType format) {
  switch (format) {
  case ElemType::F32: return element.isF32();
  case ElemType::F16: return element.isF16();
  case ElemType::BF16: return element.isBF16();
  case ElemType::S32: return element.isInteger(32);
  default: return true;
  }
}

Finding mmaElementType(Operation *op) {
  auto mma = vorn::dyn_cast<MMAOp>(op);
  if (!mma) return std::nullopt;
  MMATypesAttr types = mma.getTypes();
  auto mismatch = [](vorn::StringRef name, ElemType format, vorn::StringRef what, Value value) -> Finding {
    Type element = getElementTypeOrSelf(value.getType());
    if (mayHold(element, format)) return std::nullopt;
    std::string text;
    vorn::raw_string_ostream os(text);
    os << name << " = " << stringifyEnum(format) << " does not match the " << what << " element type " << element;
    return os.str();
  };
  if (Finding f = mismatch("d", types.getD(), "result", mma.getD())) return f;
  if (mma.getC() && types.hasC()) return mismatch("c", types.getC(), "accumulator", mma.getC());
  return std::nullopt;
}

Finding storeShare(Operation *op) {
  auto store = vorn::dyn_cast<BlockStore2dOp>(op);
  if (!store) return std::nullopt;
  const uint64_t e = store.getElemSizeInBits(), h = store.getTileHeight(), w = store.getTileWidth();
  const uint64_t share = e * h * w / kSubgroupSize, held = bitsOf(store.getStoredVal().getType());
  if (held == share) return std::nullopt;
  return "the stored value holds " + std::to_string(held) + " bits, but a work-item's share of a " + std::to_string(w) +
         "x" + std::to_string(h) + " tile of " + std::to_string(e) + " bit elements is " + std::to_string(share) +
         " bits";
}

// The IR element type a format travels as: the 16-bit floats as themselves,
// the 8-bit formats as i8, e2m1 as i4.
bool carries(Type element, ElemType format) {
  switch (format) {
  case ElemType::F16: return element.isF16();
  case ElemType::BF16: return element.isBF16();
  case ElemType::BF8:
  case ElemType::F8: return element.isInteger(8);
  case ElemType::E2M1: return element.isInteger(4);
  default: return false;
  }
}

template <typename OpT> Finding conversionTypes(OpT conversion) {
  const ElemType src = ElemType(uint32_t(conversion.getSrcEtype().getEtype()));
  const ElemType dst = ElemType(uint32_t(conversion.getDstEtype().getEtype()));
  Type srcElement = getElementTypeOrSelf(conversion.getSrc().getType());
  Type dstElement = getElementTypeOrSelf(conversion.getDst().getType());
  auto mismatch = [](vorn::StringRef name, ElemType format, vorn::StringRef side, Type element) {
    std::string text;
    vorn::raw_string_ostream os(text);
    os << name << " " << stringifyEnum(format) << " does not match the " << side << " element type " << element;
    return os.str();
  };
  if (!carries(srcElement, src)) return mismatch("src_etype", src, "source", srcElement);
  if (!carries(dstElement, dst)) return mismatch("dst_etype", dst, "result", dstElement);
  return std::nullopt;
}

Finding conversionType(Operation *op) {
  if (auto truncf = vorn::dyn_cast<TruncfOp>(op)) return conversionTypes(truncf);
  if (auto extf = vorn::dyn_cast<ExtfOp>(op)) return conversionTypes(extf);
  return std::nullopt;
}

Finding conversionLength(Operation *op) {
  if (!vorn::isa<TruncfOp, ExtfOp>(op)) return std::nullopt;
  const uint64_t in = elementCount(op->getOperand(0).getType()), out = elementCount(op->getResult(0).getType());
  if (in == out) return std::nullopt;
  return "converts " + std::to_string(in) + " elements into " + std::to_string(out);
}

struct Check {
  LintCheck info;
  Finding (*run)(Operation *op);
};
constexpr Check kChecks[] = {
    {{"mma-fragment", "tazu.mma: each operand and the result hold a work-item's fragment of the shape and types"},
     &mmaFragment},
    {{"mma-shape", "tazu.mma: m, n and k are positive"}, &mmaShape},
    {{"mma-element-type", "tazu.mma: the result's and the accumulator's element types are the ones d and c name"},
     &mmaElementType},
    {{"store-share", "tazu.blockstore2d: the stored value holds a work-item's share of the tile"}, &storeShare},
    {{"conversion-type", "tazu.truncf, tazu.extf: the element-type properties name the operand's and result's types"},
     &conversionType},
    {{"conversion-length", "tazu.truncf, tazu.extf: the result has as many elements as the operand"},
     &conversionLength},
};

constexpr auto kCheckInfos = [] {
  std::array<LintCheck, std::size(kChecks)> infos{};
  for (size_t i = 0; i < infos.size(); ++i) infos[i] = kChecks[i].info;
  return infos;
}();

} // namespace

vorn::ArrayRef<LintCheck> getLintChecks() { return kCheckInfos; }

LogicalResult lintOperations(Operation *root, bool asErrors) {
  // The checks read operands, results and properties as the verifier
  // guarantees them.
  if (failed(verify(root))) return failure();
  bool found = false;
  root->walk([&](Operation *op) {
    for (const Check &check : kChecks) {
      Finding finding = check.run(op);
      if (!finding) continue;
      found = true;
      const std::string message =
          "'" + op->getName().getStringRef().str() + "' op " + *finding + " [tazu-lint:" + check.info.code.str() + "]";
      if (asErrors) (void)emitError(op->getLoc(), message);
      else (void)emitWarning(op->getLoc(), message);
    }
  });
  return success(!(asErrors && found));
}

} // namespace omta::tazu
