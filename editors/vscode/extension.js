// SPDX-License-Identifier: Apache-2.0
// Starts tazu-lsp for .omta files. The server program comes from the
// `tazu.server.path` setting; it is started directly, without a shell, so a
// setting cannot run anything but that one program.
const vscode = require("vscode");
const { LanguageClient, TransportKind } = require("vscode-languageclient/node");

let client;

function activate(context) {
  const command = vscode.workspace.getConfiguration("tazu").get("server.path", "tazu-lsp");
  const server = { command, transport: TransportKind.stdio };
  client = new LanguageClient(
    "tazu",
    "Tazu IR",
    { run: server, debug: server },
    { documentSelector: [{ scheme: "file", language: "omta" }, { scheme: "untitled", language: "omta" }] }
  );
  context.subscriptions.push(client);
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
