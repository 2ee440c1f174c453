// SPDX-License-Identifier: Apache-2.0
// The protocol as editors other than Visual Studio Code speak it: headers
// whose lines end in a bare newline, batches, incremental changes with
// versioned diagnostics, and cancelled requests.
const test = require("node:test");
const assert = require("node:assert");
const { spawn } = require("node:child_process");
const rpc = require("vscode-jsonrpc/node");
const protocol = require("vscode-languageserver-protocol");
const { startServer } = require("../testing/server");

const server = process.env.TAZU_LSP || "tazu-lsp";
const uri = "file:///kernel.omta";

// A server over the protocol library, its diagnostics collected.
function start() {
  const { connection, waitForDiagnostics, exited } = startServer();
  // The first diagnostics for `version`.
  const diagnosticsOf = (version) => waitForDiagnostics((p) => p.version === version);
  const initialize = () =>
    connection.sendRequest(protocol.InitializeRequest.type, { processId: process.pid, rootUri: null, capabilities: {} });
  const stop = async () => {
    await connection.sendRequest(protocol.ShutdownRequest.type);
    connection.sendNotification(protocol.ExitNotification.type);
    assert.strictEqual(await exited, 0);
    connection.dispose();
  };
  return { connection, diagnosticsOf, initialize, stop };
}

// A server spoken to in raw bytes; replies are parsed as they come.
function startRaw() {
  const child = spawn(server, [], { stdio: ["pipe", "pipe", "inherit"] });
  let buffer = Buffer.alloc(0);
  const replies = [];
  const waiters = [];
  child.stdout.on("data", (data) => {
    buffer = Buffer.concat([buffer, data]);
    while (true) {
      const end = buffer.indexOf("\r\n\r\n");
      if (end < 0) return;
      const length = Number(/Content-Length: (\d+)/i.exec(buffer.subarray(0, end).toString())[1]);
      if (buffer.length < end + 4 + length) return;
      replies.push(JSON.parse(buffer.subarray(end + 4, end + 4 + length).toString()));
      buffer = buffer.subarray(end + 4 + length);
      for (const wake of waiters.splice(0)) wake();
    }
  });
  const reply = (n) =>
    new Promise((resolve) => {
      const check = () => (replies.length >= n ? resolve(replies.slice(0, n)) : waiters.push(check));
      check();
    });
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  return { write: (bytes) => child.stdin.write(bytes), reply, exited };
}

const frame = (body, lineEnd) => `Content-Length: ${Buffer.byteLength(body)}${lineEnd}${lineEnd}${body}`;
const message = (object, lineEnd) => frame(JSON.stringify(object), lineEnd);

test("headers ending in a bare newline, then in CRLF, frame every message", async () => {
  const raw = startRaw();
  raw.write(message({ jsonrpc: "2.0", id: 1, method: "initialize", params: { capabilities: {} } }, "\n"));
  raw.write(message({ jsonrpc: "2.0", id: 2, method: "shutdown" }, "\r\n"));
  raw.write(message({ jsonrpc: "2.0", method: "exit" }, "\n"));
  const [init, shutdown] = await raw.reply(2);
  assert.strictEqual(init.id, 1);
  assert.strictEqual(init.result.serverInfo.name, "tazu-lsp");
  assert.deepStrictEqual(shutdown, { jsonrpc: "2.0", id: 2, result: null });
  assert.strictEqual(await raw.exited, 0);
});

test("a batch nested in a batch is an invalid request, however deep", async () => {
  const raw = startRaw();
  const depth = 100000;
  raw.write(frame("[".repeat(depth) + "]".repeat(depth), "\r\n"));
  raw.write(message({ jsonrpc: "2.0", id: 1, method: "initialize", params: { capabilities: {} } }, "\r\n"));
  const [nested, init] = await raw.reply(2);
  assert.deepStrictEqual(nested.error, { code: -32600, message: "a batch inside a batch" });
  assert.strictEqual(init.id, 1);
  raw.write(message({ jsonrpc: "2.0", method: "exit" }, "\r\n"));
  assert.strictEqual(await raw.exited, 1);
});

test("incremental changes, versioned diagnostics and a did-you-mean", async () => {
  const { connection, diagnosticsOf, initialize, stop } = start();
  const init = await initialize();
  assert.strictEqual(init.capabilities.textDocumentSync.change, protocol.TextDocumentSyncKind.Incremental);
  const text = "builtin.func @k(%p: !vorn.ptr<1>) {\n  %v = tazu.blockload %p : (!vorn.ptr<1>) -> vector<16xi8>\n}\n";
  connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: "omta", version: 1, text },
  });
  assert.deepStrictEqual((await diagnosticsOf(1)).diagnostics, []);
  // "blockload" becomes "blockloda".
  connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 2 },
    contentChanges: [{ range: { start: { line: 1, character: 16 }, end: { line: 1, character: 21 } }, text: "kloda" }],
  });
  const [diag] = (await diagnosticsOf(2)).diagnostics;
  assert.strictEqual(diag.message, "custom op 'tazu.blockloda' is unknown");
  assert.deepStrictEqual(diag.range.start, { line: 1, character: 7 });
  assert.strictEqual(diag.relatedInformation[0].message, "did you mean 'tazu.blockload'?");
  // Undone, and a line added above: positions follow.
  connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 3 },
    contentChanges: [
      { range: { start: { line: 1, character: 16 }, end: { line: 1, character: 21 } }, text: "kload" },
      { range: { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } }, text: "// a kernel\n" },
    ],
  });
  assert.deepStrictEqual((await diagnosticsOf(3)).diagnostics, []);
  const hover = await connection.sendRequest(protocol.HoverRequest.type, {
    textDocument: { uri },
    position: { line: 2, character: 10 },
  });
  assert.match(hover.contents.value, /tazu\.blockload/);
  await stop();
});

test("a cancelled request answers with the cancellation error and frees the queue", async () => {
  const { connection, diagnosticsOf, initialize, stop } = start();
  await initialize();
  // A document that takes a while to analyse keeps the requests queued.
  let text = "";
  for (let i = 0; i < 200000; ++i) text += `%c${i} = builtin.constant ${i} : i32\n`;
  connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: "omta", version: 1, text },
  });
  const source = new rpc.CancellationTokenSource();
  const cancelled = connection.sendRequest(
    protocol.DocumentSymbolRequest.type,
    { textDocument: { uri } },
    source.token
  );
  source.cancel();
  await assert.rejects(cancelled, (error) => error.code === protocol.LSPErrorCodes.RequestCancelled);
  const hover = await connection.sendRequest(protocol.HoverRequest.type, {
    textDocument: { uri },
    position: { line: 7, character: 7 },
  });
  assert.match(hover.contents.value, /builtin\.constant/);
  await diagnosticsOf(1);
  await stop();
});
