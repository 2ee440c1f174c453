// SPDX-License-Identifier: Apache-2.0
// Builds the tile-copy kernel of the tutorial with the C++ API: a function
// whose body prefetches, loads and stores one 8 x 16 tile of f16. It shows the
// typed builders, the accessors and setters, a properties record, the
// enumeration string functions, the verifier's answer to a mistake, and a trip
// through bytecode.
//
//   build-tile-copy OUT.omtabc    writes the kernel as bytecode to OUT.omtabc
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "omta/Bytecode/Bytecode.h"
#include "omta/IR/Builders.h"
#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/Verifier.h"
#include "tazu/TazuDialect.h"
#include "tazu/TazuOps.h"
#include "vorn/raw_ostream.h"

using namespace omta;
using namespace omta::tazu;

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: build-tile-copy OUT.omtabc\n");
    return 2;
  }
  OMTAContext context;
  context.getOrLoadDialect<BuiltinDialect>();
  context.getOrLoadDialect<TazuDialect>();
  Location loc = FileLineColLoc::get(&context, "tile_copy", 1, 1);

  // The kernel's signature: source and destination surfaces, then the tile.
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  Type i32 = builder.getI32Type();
  Type global = VORN::VORNPointerType::get(&context, 1);
  OpBuilder top = OpBuilder::atBlockEnd(module->getBody());
  FuncOp func = FuncOp::create(top, loc, "copy_tile", builder.getFunctionType({global, global, i32, i32}, {}));
  Block *body = func.getBody();
  Value src = body->getArgument(0), dst = body->getArgument(1);
  Value x = body->getArgument(2), y = body->getArgument(3);

  // The surface: 512 rows of 1024 f16, 2048 bytes a row.
  ImplicitLocOpBuilder b(loc, builder);
  b.setInsertionPointToEnd(body);
  Value width = ConstantOp::create(b, i32, 2048).getResult();
  Value height = ConstantOp::create(b, i32, 512).getResult();
  Value pitch = width;

  // Enumeration keywords and values convert both ways.
  std::optional<LoadCacheControl> streaming = symbolizeLoadCacheControl("L1uc_L2c_L3c");
  if (!streaming) return 1;
  vorn::outs() << "load cache control: " << stringifyLoadCacheControl(*streaming) << "\n";

  // Builders take the properties as plain values: element size, tile width,
  // height, blocks, transpose and pack_register; the cache control stays an
  // attribute, null for none.
  LoadCacheControlAttr readOnce = LoadCacheControlAttr::get(&context, *streaming);
  BlockPrefetch2dOp::create(b, src, width, height, pitch, x, y, 16u, 16u, 8u, 1u, readOnce);
  VectorType share = VectorType::get({8}, b.getI16Type());
  BlockLoad2dOp load =
      BlockLoad2dOp::create(b, share, src, width, height, pitch, x, y, 16u, 16u, 8u, 1u, false, false, readOnce);

  // Or as a properties record, one field per property.
  BlockStore2dOp::Properties store;
  store.elem_size_in_bits = b.getI32IntegerAttr(16);
  store.tile_width = b.getI32IntegerAttr(16);
  store.tile_height = b.getI32IntegerAttr(8);
  store.cache_control = StoreCacheControlAttr::get(&context, StoreCacheControl::L1UC_L2WB_L3WB);
  BlockStore2dOp::create(b, TypeRange(), ValueRange({dst, width, height, pitch, x, y, load.getRes()}), store);

  // Typed accessors read the properties back.
  vorn::outs() << "tile " << load.getTileWidth() << " x " << load.getTileHeight() << " of " << load.getElemSizeInBits()
               << "-bit elements\n";
  if (failed(verify(module->getOperation()))) return 1;

  // A mistake, and the verifier's answer: a tile twice as wide needs twice the
  // share per work-item that the result type holds.
  load.setTileWidth(32);
  ScopedDiagnosticHandler report(&context, [](Diagnostic &diag) {
    vorn::outs() << "verifier: " << diag.str() << "\n";
    return success();
  });
  if (succeeded(verify(module->getOperation()))) return 1;
  load.setTileWidth(16);
  if (failed(verify(module->getOperation()))) return 1;

  // Bytecode out, and back in: the same IR.
  std::string bytes;
  vorn::raw_string_ostream os(bytes);
  if (failed(writeBytecode(module->getOperation(), os))) return 1;
  os.flush();
  std::ofstream(argv[1], std::ios::binary) << bytes;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  OwningOpRef<ModuleOp> reread = readBytecode(contents.str(), &context, argv[1]);
  if (!reread) return 1;
  reread->getOperation()->print(vorn::outs());
  vorn::outs() << "\n";
  vorn::outs().flush();
  return 0;
}
