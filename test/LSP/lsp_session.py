# SPDX-License-Identifier: Apache-2.0
"""Drives tazu-lsp through a scripted session, as an editor would, and prints
every message the server sends (one JSON object a line, keys sorted) for
FileCheck. The script is the `// SESSION:` lines of the test file, and the
document it opens is the test file itself, so positions are its own lines and
columns (both 1-based in the script).

Commands:
  initialize [utf-8]      initialize (offering utf-8 positions) and initialized
  open                    didOpen of this file; waits for its diagnostics
  replace OLD NEW         didChange with OLD replaced by NEW in the text (\\s is a blank)
  close                   didClose; waits for the emptied diagnostics
  hover|definition|references|complete LINE COL
  symbols                 documentSymbol
  tokens [delta]          semanticTokens/full (or its delta against the last
                          answer, applied), then each token decoded as
                          "token LINE:COL TEXT TYPE [MODIFIERS]" (1-based)
  request METHOD JSON     any request
  at METHOD LINE COL [JSON]  a request at a position of this document, its
                          parameters JSON added ("textDocument" alone with LINE 0)
  send N JSON             a message as written; then reads N replies
  raw N TEXT              bytes as written (Python escapes); then reads N replies
  shutdown | exit         the end of a session; the exit status is printed
"""
import json
import subprocess
import sys

server, path = sys.argv[1], sys.argv[2]
text = open(path, encoding="utf-8").read()
uri = "file:///test.omta"
proc = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
next_id = 0
legend = None
tokens = {"resultId": None, "data": []}


def write(data):
    proc.stdin.write(data)
    proc.stdin.flush()


def send(message):
    body = json.dumps(message).encode("utf-8")
    write(b"Content-Length: %d\r\n\r\n" % len(body) + body)


def read_message():
    length = None
    while True:
        line = proc.stdout.readline()
        if not line:
            return None
        line = line.strip()
        if not line:
            break
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    body = proc.stdout.read(length)
    message = json.loads(body)
    print(json.dumps(message, sort_keys=True))
    return message


def wait(predicate):
    while True:
        message = read_message()
        if message is None or predicate(message):
            return message


def request(method, params):
    global next_id
    next_id += 1
    send({"jsonrpc": "2.0", "id": next_id, "method": method, "params": params})
    return wait(lambda m: m.get("id") == next_id)


def position(line, col):
    return {"textDocument": {"uri": uri}, "position": {"line": int(line) - 1, "character": int(col) - 1}}


def diagnostics():
    wait(lambda m: m.get("method") == "textDocument/publishDiagnostics")


for line in text.splitlines():
    if not line.startswith("// SESSION:"):
        continue
    words = line[len("// SESSION:"):].split(None, 2)
    command, args = words[0], words[1:]
    print("# " + " ".join(words))
    sys.stdout.flush()
    if command == "initialize":
        caps = {"general": {"positionEncodings": ["utf-8", "utf-16"]}} if args else {}
        reply = request("initialize", {"processId": None, "rootUri": None, "capabilities": caps})
        legend = reply["result"]["capabilities"].get("semanticTokensProvider", {}).get("legend")
        send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    elif command == "open":
        send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
              "params": {"textDocument": {"uri": uri, "languageId": "omta", "version": 1, "text": text}}})
        diagnostics()
    elif command == "replace":
        old, new = line[len("// SESSION:"):].split()[1:3]
        text = text.replace(old.replace("\\s", " "), new.replace("\\s", " "), 1)
        send({"jsonrpc": "2.0", "method": "textDocument/didChange",
              "params": {"textDocument": {"uri": uri, "version": 2}, "contentChanges": [{"text": text}]}})
        diagnostics()
    elif command == "close":
        send({"jsonrpc": "2.0", "method": "textDocument/didClose", "params": {"textDocument": {"uri": uri}}})
        diagnostics()
    elif command in ("hover", "definition", "references", "complete"):
        method = {"complete": "completion"}.get(command, command)
        params = position(*args[:2])
        if command == "references":
            params["context"] = {"includeDeclaration": True}
        request("textDocument/" + method, params)
    elif command == "symbols":
        request("textDocument/documentSymbol", {"textDocument": {"uri": uri}})
    elif command == "at":
        method, line_no, col = line[len("// SESSION:"):].split(None, 4)[1:4]
        extra = line[len("// SESSION:"):].split(None, 4)[4:]
        params = position(line_no, col) if int(line_no) > 0 else {"textDocument": {"uri": uri}}
        params.update(json.loads(extra[0]) if extra else {})
        request(method, params)
    elif command == "tokens":
        params = {"textDocument": {"uri": uri}}
        if args and args[0] == "delta":
            params["previousResultId"] = tokens["resultId"]
            result = request("textDocument/semanticTokens/full/delta", params)["result"]
        else:
            result = request("textDocument/semanticTokens/full", params)["result"]
        data = tokens["data"]
        for edit in sorted(result.get("edits", []), key=lambda e: e["start"], reverse=True):
            data = data[:edit["start"]] + edit.get("data", []) + data[edit["start"] + edit["deleteCount"]:]
        tokens = {"resultId": result.get("resultId"), "data": result.get("data", data)}
        lines, line_no, col = text.split("\n"), 0, 0
        data = tokens["data"]
        for i in range(0, len(data), 5):
            line_no += data[i]
            col = data[i + 1] if data[i] else col + data[i + 1]
            piece = lines[line_no].encode("utf-16-le")[2 * col:2 * (col + data[i + 2])].decode("utf-16-le")
            mods = [m for b, m in enumerate(legend["tokenModifiers"]) if data[i + 4] >> b & 1]
            print("token %d:%d %s %s%s" % (line_no + 1, col + 1, piece, legend["tokenTypes"][data[i + 3]],
                                           "".join(" " + m for m in mods)))
    elif command == "request":
        request(args[0], json.loads(args[1]) if len(args) > 1 else {})
    elif command in ("send", "raw"):
        count, payload = int(args[0]), args[1]
        if command == "send":
            body = payload.encode("utf-8")
            write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        else:
            write(payload.encode("utf-8").decode("unicode_escape").encode("latin-1"))
        for _ in range(count):
            read_message()
    elif command == "shutdown":
        request("shutdown", None)
    elif command == "exit":
        send({"jsonrpc": "2.0", "method": "exit"})
    sys.stdout.flush()

proc.stdin.close()
print("exit status %d" % proc.wait())
