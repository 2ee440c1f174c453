// SPDX-License-Identifier: Apache-2.0
// lowering-opt: tazu-opt with a dialect of its own, demo, and the pass that
// lowers it to Tazu. demo.matmul is one sub-group's step of a GEMM on an
// 8x16 tile, written on the values a user has in mind, half floats:
//
//   %d = demo.matmul %a, %b, %c : vector<8xf16>, vector<16xf16>, vector<8xf32> -> vector<8xf32>
//
// (A's 8x16 tile is eight f16 per work-item, B's 16x16 tile sixteen, C and D
// eight f32). Tazu's matrix engine takes the same data in its registers'
// form: A as eight i16, B packed in pairs as eight i32. --lower-demo is a
// full conversion: the type converter says how the vectors are carried, the
// function signatures follow, and demo.matmul becomes tazu.mma.
#include "omta/IR/BuiltinDialect.h"
#include "omta/Pass/PassRegistry.h"
#include "omta/Transforms/DialectConversion.h"
#include "omta/Transforms/Passes.h"
#include "tazu/MatrixOps.h"
#include "tazu/TazuAttrs.h"
#include "tazu/TazuOptMain.h"
#include "tazu/TazuPasses.h"

namespace {

using namespace omta;

class MatmulOp : public Op<MatmulOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
                           OpTrait::NOperands<3>::Impl> {
public:
  using Op::Op;
  static constexpr vorn::StringRef getOperationName() { return "demo.matmul"; }
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }

  Value getA() { return getOperation()->getOperand(0); }
  Value getB() { return getOperation()->getOperand(1); }
  Value getC() { return getOperation()->getOperand(2); }

  LogicalResult verify() {
    OpBuilder builder(getContext());
    Type expected[] = {VectorType::get({8}, builder.getF16Type()), VectorType::get({16}, builder.getF16Type()),
                       VectorType::get({8}, builder.getF32Type())};
    for (unsigned i = 0; i < 3; ++i)
      if (getOperation()->getOperand(i).getType() != expected[i])
        return emitOpError() << "operand #" << i << " must be " << expected[i] << ", but got "
                             << getOperation()->getOperand(i).getType();
    if (getOperation()->getResult(0).getType() != expected[2])
      return emitOpError() << "result must be " << expected[2] << ", but got "
                           << getOperation()->getResult(0).getType();
    return success();
  }

  // a, b, c attr-dict : type, type, type -> type
  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    vorn::SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
    vorn::SmallVector<Type, 4> types;
    Type result;
    SMLoc loc = parser.getCurrentLocation();
    if (parser.parseOperandList(operands) || parser.parseOptionalAttrDict(state.attributes) ||
        parser.parseColonTypeList(types) || parser.parseArrow() || parser.parseType(result) ||
        parser.resolveOperands(operands, vorn::ArrayRef<Type>(types), loc, state.operands))
      return failure();
    state.addTypes(result);
    return success();
  }
  void print(OpAsmPrinter &printer) {
    Operation *op = getOperation();
    printer << " ";
    printer.printOperands(op->getOperands());
    printer.printOptionalAttrDict(op->getAttrDictionary().getValue());
    printer << " : " << getA().getType() << ", " << getB().getType() << ", " << getC().getType() << " -> "
            << op->getResult(0).getType();
  }
};

class DemoDialect : public Dialect {
public:
  explicit DemoDialect(OMTAContext *context) : Dialect(getDialectNamespace(), context, TypeID::get<DemoDialect>()) {
    addOperations<MatmulOp>();
  }
  static constexpr vorn::StringRef getDialectNamespace() { return "demo"; }
};

// How the half-float vectors are carried in Tazu's registers.
void addRegisterTypes(TypeConverter &converter) {
  converter.addConversion([](Type type) -> std::optional<Type> {
    auto vector = vorn::dyn_cast<VectorType>(type);
    if (!vector || vector.getRank() != 1 || !vector.getElementType().isF16()) return std::nullopt;
    OpBuilder builder(type.getContext());
    switch (vector.getShape()[0]) {
    case 8: return VectorType::get({8}, builder.getI16Type());  // A: one f16 in each i16
    case 16: return VectorType::get({8}, builder.getI32Type()); // B: two f16 in each i32
    default: return Type();                                     // no register form
    }
  });
}

// demo.matmul -> tazu.mma, an 8x16x16 step in f16 with an f32 accumulator.
class LowerMatmul final : public OpConversionPattern<MatmulOp> {
public:
  using OpConversionPattern::OpConversionPattern;

  LogicalResult matchAndRewrite(MatmulOp op, ValueRange operands, ConversionPatternRewriter &rewriter) const override {
    OMTAContext *context = op.getContext();
    auto mma = tazu::MMAOp::create(rewriter, op.getLoc(), op.getOperation()->getResult(0).getType(), operands[0],
                                   operands[1], operands[2], tazu::MMAShapeAttr::get(context, 8, 16, 16),
                                   tazu::MMATypesAttr::get(context, tazu::ElemType::F32, tazu::ElemType::F16,
                                                           tazu::ElemType::F16, tazu::ElemType::F32));
    return rewriter.replaceOp(op.getOperation(), mma.getOperation());
  }
};

class LowerDemoPass final : public PassWrapper<LowerDemoPass, OperationPass<ModuleOp>> {
public:
  vorn::StringRef getArgument() const override { return "lower-demo"; }
  vorn::StringRef getDescription() const override { return "lower the demo dialect to Tazu"; }

  void runOnOperation() override {
    OMTAContext *context = &getContext();
    TypeConverter converter;
    addRegisterTypes(converter);
    ConversionTarget target;
    target.addIllegalDialect("demo");
    target.addLegalDialect("tazu");
    target.addLegalDialect("builtin");
    target.addDynamicallyLegalOp<FuncOp>(
        [&](FuncOp func) { return converter.isSignatureLegal(func.getFunctionType()); });
    RewritePatternSet patterns(context);
    populateFunctionSignatureConversion(patterns, converter);
    patterns.add<LowerMatmul>(converter, context);
    if (failed(applyFullConversion(getOperation(), target, FrozenRewritePatternSet(std::move(patterns)))))
      signalPassFailure();
  }
};

} // namespace

int main(int argc, char **argv) {
  PassRegistry registry;
  registerHostPasses(registry);
  tazu::registerTazuPasses(registry);
  registry.registerPass<LowerDemoPass>();

  tazu::TazuOptConfig config;
  config.toolName = "lowering-opt";
  config.setUpContext = [](OMTAContext &context) { context.getOrLoadDialect<DemoDialect>(); };
  return tazu::tazuOptMain(argc, argv, registry, config);
}
