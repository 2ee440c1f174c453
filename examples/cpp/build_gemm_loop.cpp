// SPDX-License-Identifier: Apache-2.0
// Builds the K loop of examples/gemm.omta with the C++ builders: a loop over
// K in steps of 16 carrying the accumulator, whose body loads a tile of A and
// a packed tile of B and multiplies them, and an if that skips the
// epilogue's store for a tile outside N. ForOp and IfOp take a callback that
// builds the body and returns what it yields.
//
//   build-gemm-loop    prints the verified function
#include <cstdio>

#include "omta/IR/Builders.h"
#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/Verifier.h"
#include "tazu/TazuDialect.h"
#include "tazu/TazuOps.h"
#include "vorn/raw_ostream.h"

using namespace omta;
using namespace omta::tazu;

int main() {
  OMTAContext context;
  context.getOrLoadDialect<BuiltinDialect>();
  context.getOrLoadDialect<TazuDialect>();
  Location loc = FileLineColLoc::get(&context, "gemm_loop", 1, 1);
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);

  // gemm_loop(A, B, C, M, N, K): the surfaces are row-major f16.
  Type i32 = builder.getI32Type();
  Type global = VORN::VORNPointerType::get(&context, 1);
  OpBuilder top = OpBuilder::atBlockEnd(module->getBody());
  FuncOp func =
      FuncOp::create(top, loc, "gemm_loop", builder.getFunctionType({global, global, global, i32, i32, i32}, {}));
  Block *body = func.getBody();
  Value a = body->getArgument(0), b = body->getArgument(1), c = body->getArgument(2);
  Value m = body->getArgument(3), n = body->getArgument(4), k = body->getArgument(5);

  ImplicitLocOpBuilder ib(loc, builder);
  ib.setInsertionPointToEnd(body);
  auto constant = [&](int64_t value) { return ConstantOp::create(ib, i32, value).getResult(); };
  Value c0 = constant(0), c2 = constant(2), c8 = constant(8), c16 = constant(16);
  Value row =
      MulIOp::create(ib, WorkgroupIdYOp::create(ib, i32, VORN::ConstantRangeAttr()).getResult(), c8).getResult();
  Value col =
      MulIOp::create(ib, WorkgroupIdXOp::create(ib, i32, VORN::ConstantRangeAttr()).getResult(), c16).getResult();
  Value aWidth = MulIOp::create(ib, k, c2).getResult();
  Value bWidth = MulIOp::create(ib, n, c2).getResult();
  Value zero = ConstantOp::create(ib, FloatAttr::get(builder.getF32Type(), 0.0), builder.getF32Type()).getResult();
  VectorType accType = VectorType::get({8}, builder.getF32Type());
  Value init = SplatOp::create(ib, zero, accType).getResult();

  // for %kk = 0 to K step 16 carry(%acc = init): one mma a step.
  ForOp loop = ForOp::create(
      ib, c0, k, c16, ValueRange{init}, [&](OpBuilder &lb, Location l, vorn::ArrayRef<BlockArgument> args) {
        Value kk = args[0], acc = args[1];
        auto at = BlockLoad2dOp::create(lb, l, VectorType::get({8}, lb.getI16Type()), a, aWidth, m, aWidth, kk, row,
                                        16u, 16u, 8u, 1u, false, false, LoadCacheControlAttr());
        auto bt = BlockLoad2dOp::create(lb, l, VectorType::get({8}, i32), b, bWidth, k, bWidth, col, kk, 16u, 16u, 16u,
                                        1u, false, true, LoadCacheControlAttr());
        auto shape = MMAShapeAttr::get(&context, 8, 16, 16);
        auto types = MMATypesAttr::get(&context, ElemType::F32, ElemType::F16, ElemType::F16, ElemType::F32);
        auto d = MMAOp::create(lb, l, accType, at.getRes(), bt.getRes(), acc, shape, types);
        return vorn::SmallVector<Value, 4>{d.getD()};
      });

  // if (col < N): the epilogue's store of the tile, here without scaling.
  Value inside = CmpIOp::create(ib, fold::CmpIPredicate::slt, col, n).getResult();
  IfOp::create(ib, TypeRange(), inside, [&](OpBuilder &tb, Location l, vorn::ArrayRef<BlockArgument>) {
    Value half = FPTruncOp::create(tb, l, loop.getResults()[0], VectorType::get({8}, tb.getF16Type())).getResult();
    Value bits = BitcastOp::create(tb, l, half, VectorType::get({8}, tb.getI16Type())).getResult();
    Value cWidth = MulIOp::create(tb, l, n, c2).getResult();
    BlockStore2dOp::create(tb, l, c, cWidth, m, cWidth, col, row, 16u, 16u, 8u, bits, StoreCacheControlAttr());
    return vorn::SmallVector<Value, 4>{};
  });

  // The getters read the loop back.
  vorn::outs() << "// carried: " << loop.getRegionCarriedArgs().size() << ", induction variable of type "
               << loop.getInductionVar().getType() << "\n";
  if (failed(verify(module->getOperation()))) return 1;
  module.get().getOperation()->print(vorn::outs());
  vorn::outs() << "\n";
  return 0;
}
