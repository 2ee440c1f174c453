// SPDX-License-Identifier: Apache-2.0
#include "Workload.h"

#include <algorithm>
#include <string>

#include "omta/Dialect/VORN/VORNDialect.h"
#include "tazu/TazuDialect.h"
#include "tazu/TazuOps.h"

namespace omta::tazu::bench {
namespace {

using NoRange = VORN::ConstantRangeAttr;

// splitmix64: tiny and the same everywhere, so a seed names one module on
// every machine (std:: distributions differ between standard libraries).
class Random {
public:
  explicit Random(uint64_t seed) : state(seed) {}
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
  unsigned between(unsigned lo, unsigned hi) { return lo + below(hi - lo + 1); }
  bool percent(unsigned p) { return below(100) < p; }
  template <typename T, size_t N> T pick(const T (&items)[N]) { return items[below(N)]; }

private:
  uint64_t state;
};

// What a tile computes in: f16 inputs, 8-bit float inputs widened in
// registers (and an 8-bit output), or block-scaled 4-bit inputs.
enum class TileKind : uint8_t { F16, Fp8, Mx };

// A row-major surface: base pointer, then width, height and pitch (in bytes).
struct Surface {
  Value ptr, width, height, pitch;
};

// The prologue's values the tiles of a kernel use.
struct KernelValues {
  Surface a, b, c, d;
  Value scales, stats;
  Value zero, groupX, groupY, subgroup;
};

// Upper bounds of what each piece emits, so that the module stops at
// exactly the requested count: a piece is started only when it fits.
constexpr size_t kPrologueOps = 25;      // 15 queries, 10 constants at most
constexpr size_t kKernelEpilogueOps = 4; // 1D load and store, cache prefetch, fence
constexpr size_t kTileFixedOps = 5;      // tile origin, accumulator load, narrowing, store
constexpr size_t kStepOps = 8;           // next k, two prefetches, four loads or widenings, the mma
constexpr size_t tileBound(unsigned steps) { return kTileFixedOps + steps * kStepOps; }

class WorkloadBuilder {
public:
  WorkloadBuilder(OMTAContext &context, const WorkloadOptions &options)
      : context(&context), options(options), random(options.seed), builder(&context),
        file(StringAttr::get(&context, "gemm_kernels.cpp")), i8(builder.getI8Type()), i32(builder.getI32Type()),
        i64(builder.getI64Type()), f16(builder.getF16Type()), f32(builder.getF32Type()),
        global(VORN::VORNPointerType::get(&context, 1)), generic(VORN::VORNPointerType::get(&context, 4)) {}

  OwningOpRef<ModuleOp> build() {
    size_t numOps = std::max(options.numOps, kMinWorkloadOps);
    OwningOpRef<ModuleOp> module = ModuleOp::create(nextLoc());
    left = numOps - 1;
    Block *body = module.get().getBody();
    if (options.shape == WorkloadShape::OneFunction) {
      KernelValues values = beginKernel(body, 0);
      while (left >= tileBound(1) + kKernelEpilogueOps) tile(values, stepsThatFit(random.between(2, 8)));
      endKernel(values);
    } else {
      unsigned index = 0;
      do {
        KernelValues values = beginKernel(body, index++);
        for (unsigned tiles = random.between(1, 2); tiles && left >= tileBound(1) + kKernelEpilogueOps; --tiles)
          tile(values, stepsThatFit(random.between(2, 6)));
        endKernel(values);
      } while (left >= 1 + kPrologueOps + tileBound(1) + kKernelEpilogueOps);
    }
    // The remainder (fewer operations than a kernel) as constants at the end
    // of the last function.
    while (left) make<ConstantOp>(i32, static_cast<int64_t>(left));
    return module;
  }

private:
  // Every operation is made here: counted, and located on its own line of
  // the synthetic source, as a front end locates what it lowers.
  template <typename OpT, typename... Args> OpT make(Args &&...args) {
    --left;
    return OpT::create(builder, nextLoc(), std::forward<Args>(args)...);
  }
  Location nextLoc() { return FileLineColLoc::get(file, ++line, 3); }

  unsigned stepsThatFit(unsigned wanted) {
    while (wanted > 1 && left < tileBound(wanted) + kKernelEpilogueOps) --wanted;
    return wanted;
  }

  Value constant(int64_t value) { return make<ConstantOp>(i32, value).getOperation()->getResult(0); }
  Type vectorOf(int64_t length, Type element) const { return VectorType::get({length}, element); }

  // Address space 1 for the matrices, 4 (generic) for the per-kernel scale
  // table; the last three parameters are the problem size.
  KernelValues beginKernel(Block *moduleBody, unsigned index) {
    builder.setInsertionPointToEnd(moduleBody);
    vorn::SmallVector<Type, 9> inputs = {global, global, global, global, generic, global, i32, i32, i32};
    std::string name = "gemm_tile_" + std::to_string(index);
    FuncOp func = make<FuncOp>(vorn::StringRef(name), builder.getFunctionType(inputs, {}));
    Operation *funcOp = func.getOperation();
    funcOp->setDiscardableAttr("tazu.kernel", builder.getUnitAttr());
    funcOp->setDiscardableAttr("workgroup_size",
                               builder.getArrayAttr({builder.getI32IntegerAttr(128), builder.getI32IntegerAttr(1),
                                                     builder.getI32IntegerAttr(1)}));
    Block *body = func.getBody();
    builder.setInsertionPointToEnd(body);

    KernelValues v;
    // The ids and sizes, as a kernel's prologue reads them; the front end
    // knows some of their ranges and says so.
    auto range = [&](unsigned width, int64_t lo, int64_t hi) {
      return VORN::ConstantRangeAttr::get(context, width, lo, hi);
    };
    auto result = [](auto op) { return op.getOperation()->getResult(0); };
    Type zType = random.percent(20) ? i64 : i32;
    (void)make<LaneIdOp>(i32, range(32, 0, 16));
    v.subgroup = result(make<SubgroupIdOp>(i32, range(32, 0, 8)));
    (void)make<SubgroupSizeOp>(i32, range(32, 16, 17));
    (void)make<WorkitemIdXOp>(i32, range(32, 0, 128));
    (void)make<WorkitemIdYOp>(i32, NoRange());
    (void)make<WorkitemIdZOp>(zType, NoRange());
    (void)make<WorkgroupDimXOp>(i32, range(32, 1, 1025));
    (void)make<WorkgroupDimYOp>(i32, NoRange());
    (void)make<WorkgroupDimZOp>(zType, NoRange());
    v.groupX = result(make<WorkgroupIdXOp>(i32, NoRange()));
    v.groupY = result(make<WorkgroupIdYOp>(i32, NoRange()));
    (void)make<WorkgroupIdZOp>(zType, NoRange());
    (void)make<GridDimXOp>(i32, NoRange());
    (void)make<GridDimYOp>(i32, NoRange());
    (void)make<GridDimZOp>(zType, range(zType == i64 ? 64 : 32, 1, 65536));

    // Surfaces: widths and pitches in bytes, a pitch padded past the width
    // now and then. Some kernels take the problem size from their arguments
    // instead, as a kernel compiled for any size does.
    unsigned rows = 64u << random.below(5), depth = 32u << random.below(4), cols = 64u << random.below(5);
    bool runtimeSizes = random.percent(25);
    auto surface = [&](Value ptr, unsigned widthBytes, unsigned height, Value runtimeHeight) {
      Value width = constant(widthBytes);
      Value pitch = constant(random.percent(30) ? widthBytes + 64 : widthBytes);
      return Surface{ptr, width, runtimeSizes ? runtimeHeight : constant(height), pitch};
    };
    v.zero = constant(0);
    v.a = surface(body->getArgument(0), depth * 2, rows, body->getArgument(6));
    v.b = surface(body->getArgument(1), cols * 2, depth, body->getArgument(8));
    v.c = surface(body->getArgument(2), cols * 4, rows, body->getArgument(6));
    v.d = Surface{body->getArgument(3), v.c.width, v.c.height, v.c.pitch};
    v.scales = body->getArgument(4);
    v.stats = body->getArgument(5);
    return v;
  }

  void endKernel(const KernelValues &v) {
    // Per-sub-group bookkeeping: read the kernel's flags word, publish the
    // sub-group's id once its tiles are stored, and warm the next kernel's
    // scale table.
    (void)make<BlockLoadOp>(i32, v.stats, LoadCacheControlAttr::get(context, LoadCacheControl::L1UC_L2UC_L3UC));
    (void)make<MemfenceOp>(MemScopeAttr::get(context, random.percent(70) ? MemScope::WORKGROUP : MemScope::DEVICE),
                           random.percent(50) ? AddrSpaceAttr::get(context, AddrSpace::GLOBAL) : AddrSpaceAttr());
    (void)make<BlockStoreOp>(v.stats, v.subgroup,
                             random.percent(50) ? StoreCacheControlAttr::get(context, StoreCacheControl::L1UC_L2WB_L3WB)
                                                : StoreCacheControlAttr());
    (void)make<PrefetchOp>(v.scales, LoadCacheControlAttr::get(context, LoadCacheControl::L1C_L2C_L3C));
  }

  void tile(const KernelValues &v, unsigned steps);

  OMTAContext *context;
  WorkloadOptions options;
  Random random;
  OpBuilder builder;
  StringAttr file;
  Type i8, i32, i64, f16, f32, global, generic;
  size_t left = 0;
  unsigned line = 0;
};

// The cache policies a lowering picks from: streamed operands bypass L1,
// reused ones are cached everywhere, and some loads leave the choice to the
// hardware (no property).
LoadCacheControlAttr loadPolicy(OMTAContext *context, Random &random) {
  static constexpr LoadCacheControl kPolicies[] = {LoadCacheControl::L1UC_L2C_L3C, LoadCacheControl::L1C_L2C_L3C,
                                                   LoadCacheControl::L1UC_L2UC_L3C};
  if (random.percent(40)) return LoadCacheControlAttr();
  return LoadCacheControlAttr::get(context, random.pick(kPolicies));
}

void WorkloadBuilder::tile(const KernelValues &v, unsigned steps) {
  const unsigned roll = random.below(100);
  const TileKind kind = roll < 55 ? TileKind::F16 : roll < 80 ? TileKind::Fp8 : TileKind::Mx;
  auto result = [](auto op) { return op.getOperation()->getResult(0); };
  // A tile of the 2D load: elem bits, width, height, v_blocks, transpose, pack.
  auto load2d = [&](const Surface &s, Value x, Value y, Type type, uint32_t elemBits, uint32_t width, uint32_t height,
                    bool transpose, bool pack) {
    return result(make<BlockLoad2dOp>(type, s.ptr, s.width, s.height, s.pitch, x, y, elemBits, width, height,
                                      uint32_t{1}, transpose, pack, loadPolicy(context, random)));
  };
  auto prefetch2d = [&](const Surface &s, Value x, Value y, uint32_t elemBits, uint32_t width, uint32_t height,
                        unsigned stage) {
    uint32_t blocks = elemBits == 16 && random.percent(20) ? 2 : 1;
    BlockPrefetch2dOp op =
        make<BlockPrefetch2dOp>(s.ptr, s.width, s.height, s.pitch, x, y, elemBits, width, height, blocks,
                                LoadCacheControlAttr::get(context, LoadCacheControl::L1UC_L2C_L3C));
    if (random.percent(50))
      op.getOperation()->setDiscardableAttr("pipeline_stage", builder.getI32IntegerAttr(static_cast<int32_t>(stage)));
  };

  // The tile's origin: from the work-group ids, or fixed by the lowering.
  Value x = random.percent(50) ? v.groupX : constant(16 * random.below(8));
  Value y = random.percent(50) ? v.groupY : constant(8 * random.below(8));

  // Plain and scaled tiles may start from C; the 8-bit tiles start from zero.
  Value acc;
  if (kind != TileKind::Fp8 && random.percent(50)) acc = load2d(v.c, x, y, vectorOf(8, f32), 32, 16, 8, false, false);

  const bool transposedB = random.percent(30);
  const ElemType narrow = random.percent(50) ? ElemType::F8 : ElemType::BF8;
  Value k = v.zero;
  for (unsigned step = 0; step < steps; ++step) {
    // Prefetch the next step's tiles while this one computes.
    Value nextK;
    if (step + 1 < steps) {
      nextK = constant(static_cast<int64_t>(step + 1) * (kind == TileKind::F16 ? 16 : 32));
      unsigned aBits = kind == TileKind::F16 ? 16 : kind == TileKind::Fp8 ? 8 : 32;
      prefetch2d(v.a, nextK, y, aBits, aBits == 32 ? 8 : aBits == 16 ? 16 : 32, 8, step + 1);
      prefetch2d(v.b, x, nextK, aBits, aBits == 8 ? 32 : 16, 8, step + 1);
    }
    Type resultType = vectorOf(8, kind == TileKind::Fp8 ? f16 : f32);
    switch (kind) {
    case TileKind::F16: {
      Value a = load2d(v.a, k, y, vectorOf(8, builder.getI16Type()), 16, 16, 8, false, false);
      // B either packed in pairs of rows or, stored transposed, loaded
      // transposed as 32-bit pairs.
      Value b = transposedB ? load2d(v.b, x, k, vectorOf(8, i32), 32, 8, 16, true, false)
                            : load2d(v.b, x, k, vectorOf(8, i32), 16, 16, 16, false, true);
      acc = result(make<MMAOp>(
          resultType, a, b, acc, MMAShapeAttr::get(context, 8, 16, 16),
          MMATypesAttr::get(context, ElemType::F32, ElemType::F16, ElemType::F16, acc ? ElemType::F32 : ElemType{})));
      break;
    }
    case TileKind::Fp8: {
      auto widen = [&](Value narrowValue, int64_t length) {
        return result(make<ExtfOp>(vectorOf(length, f16), narrowValue,
                                   ExtfSrcElemTypeAttr::get(context, static_cast<ExtfSrcElemTypes>(narrow)),
                                   ExtfDstElemTypeAttr::get(context, ExtfDstElemTypes::F16)));
      };
      Value a = widen(load2d(v.a, k, y, vectorOf(16, i8), 8, 32, 8, false, false), 16);
      Value b = widen(load2d(v.b, x, k, vectorOf(32, i8), 8, 32, 16, false, false), 32);
      acc = result(make<MMAOp>(
          resultType, a, b, acc, MMAShapeAttr::get(context, 8, 16, 32),
          MMATypesAttr::get(context, ElemType::F16, ElemType::F16, ElemType::F16, acc ? ElemType::F16 : ElemType{})));
      break;
    }
    case TileKind::Mx: {
      Value a = load2d(v.a, k, y, vectorOf(4, i32), 32, 8, 8, false, false);
      Value b = load2d(v.b, x, k, vectorOf(8, i32), 32, 16, 8, false, false);
      Value scaleA = result(make<BlockLoadOp>(i8, v.scales, LoadCacheControlAttr()));
      Value scaleB = result(make<BlockLoadOp>(i8, v.scales, LoadCacheControlAttr()));
      acc = result(make<MMAMxOp>(
          resultType, a, b, scaleA, scaleB, acc, MMAShapeAttr::get(context, 8, 16, 64),
          MMATypesAttr::get(context, ElemType::F32, ElemType::E2M1, ElemType::E2M1, acc ? ElemType::F32 : ElemType{})));
      break;
    }
    }
    k = nextK;
  }

  // Store the tile; 8-bit tiles are narrowed to their output format first.
  StoreCacheControlAttr policy = random.percent(50)
                                     ? StoreCacheControlAttr::get(context, StoreCacheControl::L1UC_L2WB_L3WB)
                                     : StoreCacheControlAttr();
  if (kind == TileKind::Fp8) {
    Value out =
        result(make<TruncfOp>(vectorOf(8, i8), acc, TruncfSrcElemTypeAttr::get(context, TruncfSrcElemTypes::F16),
                              TruncfDstElemTypeAttr::get(context, static_cast<TruncfDstElemTypes>(narrow))));
    (void)make<BlockStore2dOp>(v.d.ptr, v.d.width, v.d.height, v.d.pitch, x, y, uint32_t{8}, uint32_t{16}, uint32_t{8},
                               out, policy);
  } else {
    (void)make<BlockStore2dOp>(v.d.ptr, v.d.width, v.d.height, v.d.pitch, x, y, uint32_t{32}, uint32_t{16}, uint32_t{8},
                               acc, policy);
  }
}

} // namespace

void loadWorkloadDialects(OMTAContext &context) {
  context.getOrLoadDialect<BuiltinDialect>();
  context.getOrLoadDialect<VORN::VORNDialect>();
  context.getOrLoadDialect<TazuDialect>();
}

OwningOpRef<ModuleOp> buildWorkload(OMTAContext &context, const WorkloadOptions &options) {
  loadWorkloadDialects(context);
  return WorkloadBuilder(context, options).build();
}

size_t countOperations(Operation *op) {
  size_t count = 0;
  op->walk([&](Operation *) { ++count; });
  return count;
}

} // namespace omta::tazu::bench
