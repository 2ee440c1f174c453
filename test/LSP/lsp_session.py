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
  request METHOD JSON     any request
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
    wait(lambda m: m.get("id") == next_id)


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
        request("initialize", {"processId": None, "rootUri": None, "capabilities": caps})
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
