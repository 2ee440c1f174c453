// SPDX-License-Identifier: Apache-2.0
// tazu-lsp as the editor tests start it: a child process spoken to through
// the protocol library editors use, the diagnostics it publishes collected.
// TAZU_LSP names the program (default: tazu-lsp on PATH).
const { spawn } = require("node:child_process");
const rpc = require("vscode-jsonrpc/node");
const protocol = require("vscode-languageserver-protocol");

function startServer() {
  const child = spawn(process.env.TAZU_LSP || "tazu-lsp", [], { stdio: ["pipe", "pipe", "inherit"] });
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
  // The first publication from the `from`-th on that `accepts`.
  const waitForDiagnostics = (accepts, from = 0) =>
    new Promise((resolve) => {
      const check = () => {
        const found = published.slice(from).find(accepts);
        found ? resolve(found) : waiters.push(check);
      };
      check();
    });
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  return { connection, published, waitForDiagnostics, exited };
}

module.exports = { startServer };
