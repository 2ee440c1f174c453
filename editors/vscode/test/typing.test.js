// SPDX-License-Identifier: Apache-2.0
// The server while someone types: with an unfinished line in each kind of
// place, hover, definition, references, symbols and completion still answer
// everywhere else; property names complete after a value in angle
// brackets; the symbols are the functions, each to its closing brace.
const test = require("node:test");
const assert = require("node:assert");
const { spawn } = require("node:child_process");
const rpc = require("vscode-jsonrpc/node");
const protocol = require("vscode-languageserver-protocol");

const server = process.env.TAZU_LSP || "tazu-lsp";
const uri = "file:///typing.omta";
const kernel =
  "builtin.func @first(%p: !vorn.ptr<1>) {\n" +
  "  %v = tazu.blockload %p : (!vorn.ptr<1>) -> vector<16xi8>\n" +
  "  tazu.blockstore %p, %v : (!vorn.ptr<1>, vector<16xi8>)\n" +
  "}\n" +
  "builtin.func @second(%q: !vorn.ptr<1>) {\n" +
  "  %w = tazu.blockload %q : (!vorn.ptr<1>) -> vector<16xi8>\n" +
  "  tazu.blockstore %q, %w : (!vorn.ptr<1>, vector<16xi8>)\n" +
  "}\n";

async function start() {
  const child = spawn(server, [], { stdio: ["pipe", "pipe", "inherit"] });
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(child.stdout),
    new rpc.StreamMessageWriter(child.stdin)
  );
  const published = [];
  const waiters = [];
  connection.onNotification(protocol.PublishDiagnosticsNotification.type, (params) => {
    published.push(params);
    for (const wake of waiters.splice(0)) wake();
  });
  connection.listen();
  const diagnosticsOf = (version) =>
    new Promise((resolve) => {
      const check = () => {
        const found = published.find((p) => p.version === version);
        found ? resolve(found.diagnostics) : waiters.push(check);
      };
      check();
    });
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  await connection.sendRequest(protocol.InitializeRequest.type, { processId: process.pid, rootUri: null, capabilities: {} });
  const at = (line, character) => ({ textDocument: { uri }, position: { line, character } });
  return {
    connection,
    diagnosticsOf,
    at,
    stop: async () => {
      await connection.sendRequest(protocol.ShutdownRequest.type);
      connection.sendNotification(protocol.ExitNotification.type);
      assert.strictEqual(await exited, 0);
      connection.dispose();
    },
  };
}

// Typing `line` as a new line before line `before`, one keystroke a change;
// the diagnostics of the last keystroke.
async function typeLine(session, line, before, version) {
  for (let i = 0; i < line.length; ++i) {
    session.connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
      textDocument: { uri, version: version + i },
      contentChanges: [
        {
          range: { start: { line: before, character: i }, end: { line: before, character: i } },
          text: i === 0 ? line[0] + "\n" : line[i],
        },
      ],
    });
  }
  return session.diagnosticsOf(version + line.length - 1);
}

// Typing `lines` one after another from line `before` on.
async function type(session, lines, before) {
  let version = 2, diagnostics;
  for (const [i, line] of lines.entries()) {
    diagnostics = await typeLine(session, line, before + i, version);
    version += line.length;
  }
  return diagnostics;
}

const places = [
  ["an operation name", ["  %n = tazu."], 2],
  ["an operand list", ["  %n = tazu.blockload %p, "], 2],
  ["properties", ["  tazu.memfence <{scope = #tazu.mem_scope<device>, "], 2],
  ["a type", ["  %n = tazu.blockload %p : (!vorn.ptr<1>) -> "], 2],
  ["after // -----", ["// -----", "  %n = tazu."], 4],
];

for (const [place, lines, before] of places) {
  test(`an unfinished line in ${place} leaves the rest answering`, async () => {
    const session = await start();
    const { connection, at } = session;
    connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
      textDocument: { uri, languageId: "omta", version: 1, text: kernel },
    });
    assert.deepStrictEqual(await session.diagnosticsOf(1), []);
    const diagnostics = await type(session, lines, before);
    assert.ok(diagnostics.length >= 1);
    // The lines after the typed ones moved down.
    const shift = lines.length;
    const second = 4 + shift; // @second's first line
    for (const [l, c] of [
      [before <= 2 ? 2 + shift : 2, 4], // tazu.blockstore in @first
      [second + 2, 4], // tazu.blockstore in @second
    ]) {
      const hover = await connection.sendRequest(protocol.HoverRequest.type, at(l, c));
      assert.match(hover.contents.value, /^\*\*tazu\.blockstore\*\*/, `hover at ${l}:${c}`);
    }
    const definition = await connection.sendRequest(protocol.DefinitionRequest.type, at(second + 2, 22));
    assert.deepStrictEqual(definition.range.start, { line: second + 1, character: 2 });
    const references = await connection.sendRequest(protocol.ReferencesRequest.type, {
      ...at(second + 1, 3),
      context: { includeDeclaration: true },
    });
    assert.strictEqual(references.length, 2);
    const symbols = await connection.sendRequest(protocol.DocumentSymbolRequest.type, { textDocument: { uri } });
    const names = symbols.flatMap((module) => module.children.map((s) => s.name));
    assert.deepStrictEqual(names, ["@first", "@second"]);
    // Completion on a new line below the unfinished one.
    connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
      textDocument: { uri, version: 100 },
      contentChanges: [
        { range: { start: { line: second + 2, character: 0 }, end: { line: second + 2, character: 0 } }, text: "  tazu.bl\n" },
      ],
    });
    await session.diagnosticsOf(100);
    const items = await connection.sendRequest(protocol.CompletionRequest.type, at(second + 2, 9));
    assert.ok(items.some((item) => item.label === "tazu.blockload2d"));
    await session.stop();
  });
}

test("property names complete after a value in angle brackets", async () => {
  const session = await start();
  const { connection, at } = session;
  const fenceLine = "  tazu.memfence <{scope = #tazu.mem_scope<device>, ";
  const prefetchLine =
    "  tazu.blockprefetch2d %p, %w, %w, %w, %w, %w <{cache_control = #tazu.load_cache_control<L1c_L2c_L3c>, ";
  const text = "builtin.func @k(%p: !vorn.ptr<1>, %w: i32) {\n" + fenceLine + "\n" + prefetchLine + "\n}\n";
  connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: "omta", version: 1, text },
  });
  await session.diagnosticsOf(1);
  const fence = await connection.sendRequest(protocol.CompletionRequest.type, at(1, fenceLine.length));
  assert.ok(fence.some((item) => item.label === "addrspace"));
  assert.ok(!fence.some((item) => item.label === "scope"));
  const prefetch = await connection.sendRequest(protocol.CompletionRequest.type, at(2, prefetchLine.length));
  const labels = prefetch.map((item) => item.label);
  assert.ok(labels.includes("tile_width"));
  assert.ok(!labels.includes("cache_control"));
  await session.stop();
});

test("document symbols: the functions, from their first line to their closing brace, selected at @name", async () => {
  const session = await start();
  const { connection } = session;
  connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: "omta", version: 1, text: "builtin.module {\n" + kernel + "}\n" },
  });
  await session.diagnosticsOf(1);
  const [module] = await connection.sendRequest(protocol.DocumentSymbolRequest.type, { textDocument: { uri } });
  assert.strictEqual(module.name, "builtin.module");
  assert.deepStrictEqual(module.range.end, { line: 9, character: 1 });
  const [first, second] = module.children;
  assert.deepStrictEqual(
    [first.name, first.range, first.selectionRange, first.children],
    [
      "@first",
      { start: { line: 1, character: 0 }, end: { line: 4, character: 1 } },
      { start: { line: 1, character: 13 }, end: { line: 1, character: 19 } },
      [],
    ]
  );
  assert.strictEqual(second.name, "@second");
  await session.stop();
});
