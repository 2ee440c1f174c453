// SPDX-License-Identifier: Apache-2.0
// A session with tazu-lsp as an editor runs one, through the protocol
// library editors use: initialize, open a document with an error, fix it,
// ask for hover, definition and completion, and shut down.
const test = require("node:test");
const assert = require("node:assert");
const protocol = require("vscode-languageserver-protocol");
const { startServer } = require("../testing/server");

const uri = "file:///kernel.omta";
const broken =
  "builtin.func @k(%p: !vorn.ptr<1>) {\n" +
  "  %v = tazu.blockload %p : (!vorn.ptr<1>) -> vector<16xi8>\n" +
  "  tazu.blockstore %p, %v : (!vorn.ptr<1>, vector<16xi16>)\n" +
  "}\n";
const fixed = broken.replace("vector<16xi16>", "vector<16xi8>");

function start() {
  const { connection, published, waitForDiagnostics, exited } = startServer();
  const nextDiagnostics = () => waitForDiagnostics(() => true, published.length);
  return { connection, nextDiagnostics, exited };
}

test("an editing session", async () => {
  const { connection, nextDiagnostics, exited } = start();
  const init = await connection.sendRequest(protocol.InitializeRequest.type, {
    processId: process.pid,
    rootUri: null,
    capabilities: { general: { positionEncodings: ["utf-16"] } },
  });
  assert.strictEqual(init.capabilities.positionEncoding, "utf-16");
  assert.strictEqual(init.capabilities.hoverProvider, true);
  connection.sendNotification(protocol.InitializedNotification.type, {});

  let published = nextDiagnostics();
  connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: "omta", version: 1, text: broken },
  });
  let diags = (await published).diagnostics;
  assert.strictEqual(diags.length, 1);
  assert.match(diags[0].message, /expects different type than prior uses/);
  assert.deepStrictEqual(diags[0].range.start, { line: 2, character: 22 });
  assert.strictEqual(diags[0].relatedInformation[0].message, "prior use here");

  published = nextDiagnostics();
  connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 2 },
    contentChanges: [{ text: fixed }],
  });
  assert.deepStrictEqual((await published).diagnostics, []);

  const hover = await connection.sendRequest(protocol.HoverRequest.type, {
    textDocument: { uri },
    position: { line: 1, character: 10 },
  });
  assert.match(hover.contents.value, /tazu\.blockload/);
  const definition = await connection.sendRequest(protocol.DefinitionRequest.type, {
    textDocument: { uri },
    position: { line: 2, character: 23 },
  });
  assert.deepStrictEqual(definition.range.start, { line: 1, character: 2 });
  const completion = await connection.sendRequest(protocol.CompletionRequest.type, {
    textDocument: { uri },
    position: { line: 1, character: 16 },
  });
  assert.ok(completion.some((item) => item.label === "tazu.blockload2d"));

  await connection.sendRequest(protocol.ShutdownRequest.type);
  connection.sendNotification(protocol.ExitNotification.type);
  assert.strictEqual(await exited, 0);
  connection.dispose();
});
