// SPDX-License-Identifier: Apache-2.0
// The verifiers of the 2D block operations. Each reads its fields into a tile
// configuration and reports the first rule of the tile-rule table it breaks
// (TileRules.h), so that the rules, their order and their messages are stated
// once. On request (TazuDialect::setExplainVerifierErrors) the error is
// followed by notes: the legal values for the element size and mode at hand,
// the other rules broken, and the nearest legal configuration.
#include "tazu/BlockOps2d.h"
#include "tazu/TazuDialect.h"
#include "tazu/TileRules.h"

namespace omta::tazu {
namespace {

vorn::StringRef modeName(TileMode mode) {
  switch (mode) {
  case TileMode::Plain: return "plain";
  case TileMode::Transpose: return "transpose";
  case TileMode::PackRegister: return "pack_register";
  case TileMode::TransposeAndPack: return "transpose and pack_register";
  }
  return "";
}

// "1, 2, 4, 8", with runs of three or more consecutive values as "4 to 64".
std::string listValues(const std::vector<uint32_t> &values) {
  std::string text;
  for (size_t i = 0; i < values.size();) {
    size_t end = i;
    while (end + 1 < values.size() && values[end + 1] == values[end] + 1) ++end;
    if (!text.empty()) text += ", ";
    text += std::to_string(values[i]);
    if (end >= i + 2) text += " to " + std::to_string(values[end]);
    else if (end == i + 1) text += ", " + std::to_string(values[end]);
    i = end + 1;
  }
  return text;
}

// The element sizes with some legal configuration in `mode`.
std::vector<uint32_t> sizesWithLegalConfigs(TileOp op, TileMode mode) {
  std::vector<uint32_t> sizes;
  for (const TileConfig &config : getLegalTileConfigs(op))
    if (config.getMode() == mode && (sizes.empty() || sizes.back() != config.elemSizeInBits))
      sizes.push_back(config.elemSizeInBits);
  return sizes;
}

void attachExplanation(InFlightDiagnostic &diag, const TileConfig &config,
                       const std::vector<TileViolation> &violations) {
  const TileMode mode = config.getMode();
  const std::string elements = std::to_string(config.elemSizeInBits) + " bit elements";
  const std::string inMode = config.op == TileOp::Load ? " in " + modeName(mode).str() + " mode" : std::string();
  TileLegalValues legal = getTileLegalValues(config.op, mode, config.elemSizeInBits);
  if (legal.empty()) {
    std::vector<uint32_t> sizes = sizesWithLegalConfigs(config.op, mode);
    Diagnostic &note = diag.attachNote();
    note << "no configuration with " << elements << " is legal" << inMode;
    if (!sizes.empty()) note << "; element sizes with one: " << listValues(sizes);
  } else {
    Diagnostic &note = diag.attachNote();
    note << "legal for " << elements << inMode << ": tile_width " << listValues(legal.widths) << "; tile_height "
         << listValues(legal.heights);
    if (config.op != TileOp::Store) note << "; v_blocks " << listValues(legal.vBlocks);
    if (legal.maxRowWidth < uint64_t(legal.widths.back()) * legal.vBlocks.back())
      note << "; tile_width * v_blocks at most " << legal.maxRowWidth;
    if (legal.resultElementBits) note << "; result element of " << legal.resultElementBits << " bits";
  }
  for (size_t i = 1; i < violations.size(); ++i) diag.attachNote() << "also broken: " << violations[i].message;

  TileConfig nearest = getNearestLegalTileConfig(config);
  if (nearest == config) return; // only the surface constants are at fault
  Diagnostic &note = diag.attachNote();
  note << "nearest legal configuration: " << formatTileConfig(nearest);
}

// Reports the first rule `config` breaks as an error of `op`.
LogicalResult verifyTileConfig(Operation *op, const TileConfig &config) {
  std::vector<TileViolation> violations = checkTileConfig(config, /*firstOnly=*/true);
  if (violations.empty()) return success();
  InFlightDiagnostic diag = op->emitOpError(violations.front().message);
  auto *dialect = op->getContext()->getLoadedDialect<TazuDialect>();
  if (dialect && dialect->explainsVerifierErrors()) attachExplanation(diag, config, checkTileConfig(config));
  return diag;
}

// The value of an operand defined by an integer constant (operands that are
// absent, on unverified IR, are not constants).
std::optional<int64_t> constantOperand(Operation *op, unsigned index) {
  if (index >= op->getNumOperands() || !op->getOperand(index)) return std::nullopt;
  return getConstantIntValue(op->getOperand(index));
}

template <typename OpT> TileConfig configOf(OpT op, TileOp kind) {
  TileConfig config;
  config.op = kind;
  config.elemSizeInBits = op.getElemSizeInBits();
  config.tileWidth = op.getTileWidth();
  config.tileHeight = op.getTileHeight();
  if constexpr (requires { op.getVBlocks(); }) config.vBlocks = op.getVBlocks();
  config.baseWidth = constantOperand(op.getOperation(), 1);
  config.basePitch = constantOperand(op.getOperation(), 3);
  return config;
}

} // namespace

std::optional<TileConfig> getTileConfig(Operation *op) {
  if (auto load = vorn::dyn_cast<BlockLoad2dOp>(op)) {
    TileConfig config = configOf(load, TileOp::Load);
    config.transpose = load.getTranspose();
    config.packRegister = load.getPackRegister();
    Type resultType = op->getNumResults() == 1 ? op->getResult(0).getType() : Type();
    Type resultElemType = resultType ? getElementTypeOrSelf(resultType) : Type();
    if (resultElemType && resultElemType.isIntOrFloat()) {
      auto vector = vorn::dyn_cast<VectorType>(resultType);
      config.result = TileConfig::Result{resultElemType.getIntOrFloatBitWidth(),
                                         vector ? static_cast<uint64_t>(vector.getNumElements()) : 1};
    }
    return config;
  }
  if (auto store = vorn::dyn_cast<BlockStore2dOp>(op)) return configOf(store, TileOp::Store);
  if (auto prefetch = vorn::dyn_cast<BlockPrefetch2dOp>(op)) return configOf(prefetch, TileOp::Prefetch);
  return std::nullopt;
}

LogicalResult BlockLoad2dOp::verify() {
  TileConfig config = *getTileConfig(getOperation());
  if (!config.result) return emitOpError("expecting result element type to be int or float");
  return verifyTileConfig(getOperation(), config);
}

LogicalResult BlockStore2dOp::verify() { return verifyTileConfig(getOperation(), *getTileConfig(getOperation())); }

LogicalResult BlockPrefetch2dOp::verify() { return verifyTileConfig(getOperation(), *getTileConfig(getOperation())); }

} // namespace omta::tazu
