// SPDX-License-Identifier: Apache-2.0
// The features beyond navigation, each in a session through the protocol
// library editors use: quick fixes and renames applied as an editor applies
// them (and the result verified again), highlights, folding, semantic tokens
// with their deltas, signature help and workspace symbols.
const test = require("node:test");
const assert = require("node:assert");
const protocol = require("vscode-languageserver-protocol");
const { startServer } = require("../testing/server");

const uri = "file:///kernel.omta";
const kernel =
  "builtin.func @k(%p: !vorn.ptr<1>, %w: i32) {\n" +
  "  %v = tazu.blockload %p : (!vorn.ptr<1>) -> vector<16xi8>\n" +
  "  tazu.blockstore %p, %v : (!vorn.ptr<1>, vector<16xi8>)\n" +
  "  tazu.blockprefetch2d %p, %w, %w, %w, %w, %w <{elem_size_in_bits = 8 : i32, tile_height = 8 : i32, " +
  "tile_width = 128 : i32, v_blocks = 1 : i32}> : (!vorn.ptr<1>, i32, i32, i32, i32, i32)\n" +
  "}\n";

// A server with one document open; `edit` changes its whole text and gives
// the diagnostics of the new version.
async function open(text) {
  const { connection, waitForDiagnostics, exited } = startServer();
  const diagnosticsOf = (docUri, version) =>
    waitForDiagnostics((p) => p.uri === docUri && p.version === version).then((p) => p.diagnostics);
  const init = await connection.sendRequest(protocol.InitializeRequest.type, {
    processId: process.pid,
    rootUri: null,
    capabilities: {},
  });
  connection.sendNotification(protocol.InitializedNotification.type, {});
  let version = 1;
  const openDocument = (docUri, docText) => {
    connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
      textDocument: { uri: docUri, languageId: "omta", version: 1, text: docText },
    });
    return diagnosticsOf(docUri, 1);
  };
  const session = {
    connection,
    capabilities: init.capabilities,
    text,
    diagnostics: await openDocument(uri, text),
    openDocument,
    at: (line, character, extra = {}) => ({ textDocument: { uri }, position: { line, character }, ...extra }),
    async edit(newText) {
      session.text = newText;
      connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
        textDocument: { uri, version: ++version },
        contentChanges: [{ text: newText }],
      });
      return diagnosticsOf(uri, version);
    },
    async stop() {
      await connection.sendRequest(protocol.ShutdownRequest.type);
      connection.sendNotification(protocol.ExitNotification.type);
      assert.strictEqual(await exited, 0);
      connection.dispose();
    },
  };
  return session;
}

// `edits` applied to `text` as an editor does: positions are of the text
// before any of them, in UTF-16 code units (as JavaScript strings count).
function applyEdits(text, edits) {
  const lines = text.split("\n");
  const offset = ({ line, character }) =>
    lines.slice(0, line).reduce((sum, l) => sum + l.length + 1, 0) + character;
  return [...edits]
    .sort((a, b) => offset(b.range.start) - offset(a.range.start))
    .reduce((t, e) => t.slice(0, offset(e.range.start)) + e.newText + t.slice(offset(e.range.end)), text);
}

test("the quick fix of a 2D block error makes the kernel verify", async () => {
  const s = await open(kernel);
  assert.deepStrictEqual(s.capabilities.codeActionProvider, { codeActionKinds: ["quickfix"] });
  assert.strictEqual(s.diagnostics.length, 1);
  assert.match(s.diagnostics[0].message, /'tazu.blockprefetch2d' op tile_width for 8 bit elements/);
  const actions = await s.connection.sendRequest(protocol.CodeActionRequest.type, {
    textDocument: { uri },
    range: s.diagnostics[0].range,
    context: { diagnostics: s.diagnostics },
  });
  assert.strictEqual(actions.length, 1);
  assert.strictEqual(actions[0].kind, "quickfix");
  assert.deepStrictEqual(actions[0].diagnostics, s.diagnostics);
  assert.match(actions[0].title, /^Change to the nearest legal configuration: tile_width = 32 : i32$/);
  assert.deepStrictEqual(await s.edit(applyEdits(s.text, actions[0].edit.changes[uri])), []);
  await s.stop();
});

test("the quick fix of a misspelt operation takes the nearest name", async () => {
  const s = await open(kernel.replace("tazu.blockstore", "tazu.blockstor"));
  const [error] = s.diagnostics.filter((d) => d.message.includes("tazu.blockstor'"));
  const actions = await s.connection.sendRequest(protocol.CodeActionRequest.type, {
    textDocument: { uri },
    range: error.range,
    context: { diagnostics: [error] },
  });
  assert.strictEqual(actions[0].title, "Change to 'tazu.blockstore'");
  const fixed = applyEdits(s.text, actions[0].edit.changes[uri]);
  assert.strictEqual(fixed, kernel);
  await s.stop();
});

test("rename of a block argument, refused where it cannot be", async () => {
  const s = await open(kernel);
  const prepared = await s.connection.sendRequest(protocol.PrepareRenameRequest.type, s.at(2, 19));
  assert.deepStrictEqual(prepared, {
    range: { start: { line: 2, character: 18 }, end: { line: 2, character: 20 } },
    placeholder: "%p",
  });
  assert.strictEqual(await s.connection.sendRequest(protocol.PrepareRenameRequest.type, s.at(1, 10)), null);
  const renamed = await s.connection.sendRequest(protocol.RenameRequest.type, s.at(2, 19, { newName: "%src" }));
  const text = applyEdits(s.text, renamed.changes[uri]);
  assert.strictEqual(text, kernel.replaceAll("%p", "%src"));
  await assert.rejects(s.connection.sendRequest(protocol.RenameRequest.type, s.at(2, 19, { newName: "%w" })), {
    code: -32803,
    message: "'%w' is already the name of a value in this function",
  });
  await s.stop();
});

test("document highlight and folding ranges", async () => {
  const s = await open(kernel + "// -----\nbuiltin.func @two() {\n}\n");
  const highlights = await s.connection.sendRequest(protocol.DocumentHighlightRequest.type, s.at(1, 3));
  assert.deepStrictEqual(
    highlights.map((h) => [h.range.start.line, h.range.start.character, h.kind]),
    [
      [1, 2, protocol.DocumentHighlightKind.Write],
      [2, 22, protocol.DocumentHighlightKind.Read],
    ]
  );
  const folds = await s.connection.sendRequest(protocol.FoldingRangeRequest.type, { textDocument: { uri } });
  assert.deepStrictEqual(folds, [
    { startLine: 0, endLine: 4, kind: "region" },
    { startLine: 0, endLine: 3 },
    { startLine: 5, endLine: 7, kind: "region" },
  ]);
  await s.stop();
});

test("semantic tokens: a delta applied gives what a full request gives", async () => {
  const s = await open(kernel);
  const legend = s.capabilities.semanticTokensProvider.legend;
  const first = await s.connection.sendRequest(protocol.SemanticTokensRequest.type, { textDocument: { uri } });
  // The first tokens: `builtin.func` an operation, `@k` a symbol, `%p` a
  // block argument where it is defined.
  const decoded = [];
  for (let i = 0; i < 15; i += 5)
    decoded.push([first.data[i + 2], legend.tokenTypes[first.data[i + 3]], first.data[i + 4]]);
  assert.deepStrictEqual(decoded, [
    [12, "macro", 0],
    [2, "function", 0],
    [2, "parameter", 1],
  ]);
  await s.edit(s.text.replaceAll("%v", "%value"));
  const delta = await s.connection.sendRequest(protocol.SemanticTokensDeltaRequest.type, {
    textDocument: { uri },
    previousResultId: first.resultId,
  });
  assert.ok(delta.edits.length > 0);
  let data = first.data;
  for (const edit of delta.edits)
    data = [...data.slice(0, edit.start), ...(edit.data || []), ...data.slice(edit.start + edit.deleteCount)];
  const full = await s.connection.sendRequest(protocol.SemanticTokensRequest.type, { textDocument: { uri } });
  assert.deepStrictEqual(data, full.data);
  await s.stop();
});

test("signature help names the operand at the cursor", async () => {
  const s = await open(kernel);
  const help = await s.connection.sendRequest(protocol.SignatureHelpRequest.type, s.at(3, 31));
  assert.strictEqual(help.activeParameter, 2);
  const signature = help.signatures[0];
  assert.strictEqual(signature.label, "tazu.blockprefetch2d %ptr, %base_width, %base_height, %base_pitch, %x, %y");
  const [from, to] = signature.parameters[2].label;
  assert.strictEqual(signature.label.slice(from, to), "%base_height");
  assert.strictEqual(signature.parameters[2].documentation.value, "`base_height`: 32-bit signless integer");
  assert.strictEqual(await s.connection.sendRequest(protocol.SignatureHelpRequest.type, s.at(3, 60)), null);
  await s.stop();
});

test("workspace symbols over every open document", async () => {
  const s = await open(kernel);
  await s.openDocument("file:///other.omta", "builtin.func @kernel_other() {\n}\n");
  const symbols = await s.connection.sendRequest(protocol.WorkspaceSymbolRequest.type, { query: "k" });
  assert.deepStrictEqual(
    symbols.map((symbol) => [symbol.name, symbol.location.uri]),
    [
      ["@k", uri],
      ["@kernel_other", "file:///other.omta"],
    ]
  );
  assert.deepStrictEqual(await s.connection.sendRequest(protocol.WorkspaceSymbolRequest.type, { query: "zz" }), []);
  await s.stop();
});
