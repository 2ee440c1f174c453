// SPDX-License-Identifier: Apache-2.0
// The TextMate grammar tokenises a Tazu kernel with the scopes an editor
// colours by: each kind of token of the IR gets its own scope.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const oniguruma = require("vscode-oniguruma");
const textmate = require("vscode-textmate");

async function loadGrammar() {
  const wasm = fs.readFileSync(path.join(path.dirname(require.resolve("vscode-oniguruma")), "onig.wasm"));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async () =>
      textmate.parseRawGrammar(
        fs.readFileSync(path.join(__dirname, "..", "syntaxes", "omta.tmLanguage.json"), "utf8"),
        "omta.tmLanguage.json"
      ),
  });
  return registry.loadGrammar("source.omta");
}

// Every token of the file with the innermost scope it got.
function tokenize(grammar, text) {
  const tokens = [];
  let stack = textmate.INITIAL;
  for (const line of text.split("\n")) {
    const result = grammar.tokenizeLine(line, stack);
    for (const token of result.tokens)
      tokens.push({ text: line.slice(token.startIndex, token.endIndex), scope: token.scopes[token.scopes.length - 1] });
    stack = result.ruleStack;
  }
  return tokens;
}

test("each kind of token of an example kernel has its scope", async () => {
  const grammar = await loadGrammar();
  const file = path.join(__dirname, "..", "..", "..", "examples", "tile_coordinates.omta");
  const tokens = tokenize(grammar, fs.readFileSync(file, "utf8"));
  const scopeOf = (text) => {
    const token = tokens.find((t) => t.text === text);
    assert.ok(token, `no token ${text}`);
    return token.scope;
  };
  assert.strictEqual(scopeOf("tazu.group_id.x"), "keyword.other.operation.omta");
  assert.strictEqual(scopeOf("builtin.muli"), "keyword.other.operation.omta");
  assert.strictEqual(scopeOf("%tile"), "variable.other.value.omta");
  assert.strictEqual(scopeOf("@copy_tile"), "entity.name.function.symbol.omta");
  assert.strictEqual(scopeOf("!vorn.ptr"), "entity.name.type.dialect.omta");
  assert.strictEqual(scopeOf("i32"), "storage.type.omta");
  assert.strictEqual(scopeOf("4096"), "constant.numeric.omta");
  assert.ok(tokens.some((t) => t.scope === "comment.line.double-slash.omta" && t.text.startsWith("// Where")));
});

test("attributes, strings, blocks and escapes", async () => {
  const grammar = await loadGrammar();
  const tokens = tokenize(
    grammar,
    '"tazu.mma"() {note = "a\\"b", c = #tazu.mem_scope<workgroup>} : () -> ()\n^bb0:\n%x#1 = builtin.constant true : i1'
  );
  const scopes = (text) => tokens.filter((t) => t.text === text).map((t) => t.scope);
  assert.ok(scopes("#tazu.mem_scope").includes("entity.name.tag.attribute.omta"));
  assert.ok(scopes('\\"').includes("constant.character.escape.omta"));
  assert.ok(scopes("^bb0").includes("entity.name.label.block.omta"));
  assert.ok(scopes("%x#1").includes("variable.other.value.omta"));
  assert.ok(scopes("true").includes("constant.language.omta"));
});
