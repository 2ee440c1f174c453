// SPDX-License-Identifier: Apache-2.0
// Writes the reference documentation (docs/reference/) from the operations'
// declarations: a page per operation (Tazu's in ops/, each declared host
// operation in the folder of its dialect), one for the attributes, one for
// the enumerations, one for the host's dialects and the IR syntax, and an
// index.
// Each operation's verifier messages come with the smallest test case that
// gives them: the generator runs every case of the test corpus through the
// parser and the verifier and keeps, per message, the first case that
// produced it, so every message listed is known to be real.
//
//   tazu-reference OUT_DIR TEST_DIR
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/Diagnostics.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "omta/Parser/SourceMgr.h"
#include "tazu/AttrDeclarations.h"
#include "tazu/OpDeclarations.h"
#include "tazu/TazuDialect.h"

#include "ReferencePages.h"

namespace fs = std::filesystem;
using namespace omta;
using namespace omta::tazu;
using namespace omta::reference;

namespace {

// The page of an operation, relative to the index: "tazu.group_id.x" ->
// "ops/group_id.x.md"; a host operation's is in its dialect's folder,
// "builtin.for" -> "builtin/for.md".
std::string pageOf(vorn::StringRef opName) {
  size_t dot = opName.find('.');
  vorn::StringRef dialect = opName.substr(0, dot);
  return (dialect == "tazu" ? std::string("ops") : str(dialect)) + "/" + str(opName.drop_front(dot + 1)) + ".md";
}

// The declared operations of the host's dialects, in name order.
std::vector<const OpDeclaration *> hostDeclarations() {
  OMTAContext context;
  context.getOrLoadDialect<TazuDialect>();
  std::vector<const OpDeclaration *> declarations;
  for (const OpDeclaration *op : omta::getOpDeclarations(&context))
    if (!lookupOpDeclaration(op->name)) declarations.push_back(op);
  return declarations;
}

std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// The parts of a test file split at "// -----" lines.
std::vector<std::string> splitParts(const std::string &text) {
  std::vector<std::string> parts(1);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("// -----", 0) == 0) {
      parts.emplace_back();
      continue;
    }
    parts.back() += line + "\n";
  }
  return parts;
}

// A case is used as an example when its file checks diagnostics with no other
// flag, and it reads on its own: no RUN or CHECK lines, nothing unregistered.
std::string exampleOf(const std::string &part) {
  std::string example;
  std::istringstream lines(part);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("RUN:") != std::string::npos || line.find("CHECK") != std::string::npos) continue;
    example += line + "\n";
  }
  while (!example.empty() && example.front() == '\n') example.erase(0, 1);
  while (example.size() > 1 && example[example.size() - 2] == '\n') example.pop_back();
  return example;
}

// The inputs of a test file: the file itself, or the files it holds for
// split-file (`//--- name` lines), each with whether a RUN line checks its
// diagnostics with no flag beyond --split-input-file.
std::vector<std::string> checkedInputs(const std::string &text) {
  std::vector<std::string> runs;
  std::istringstream lines(text);
  std::vector<std::pair<std::string, std::string>> sections; // name, text
  for (std::string line; std::getline(lines, line);) {
    if (line.find("RUN:") != std::string::npos) runs.push_back(line);
    if (line.rfind("//--- ", 0) == 0) {
      sections.emplace_back(line.substr(6), "");
      continue;
    }
    if (!sections.empty()) sections.back().second += line + "\n";
  }
  if (sections.empty()) sections.emplace_back("", text);
  std::vector<std::string> inputs;
  for (const auto &[name, body] : sections) {
    std::string reference = name.empty() ? "%s" : "%t/" + name;
    bool checked = std::any_of(runs.begin(), runs.end(), [&](const std::string &run) {
      if (run.find("--verify-diagnostics") == std::string::npos || run.find(reference) == std::string::npos)
        return false;
      for (const char *other :
           {"--allow-unregistered-dialect", "--verify-targets", "--no-verify", "--explain", "--lint", "-o -"})
        if (run.find(other) != std::string::npos) return false;
      return true;
    });
    if (checked) inputs.push_back(body);
  }
  return inputs;
}

// Runs each case of the corpus and collects, per operation, the messages its
// verifier gave, in the order the corpus first gives them.
std::map<std::string, std::vector<Message>> collectMessages(const fs::path &testDir) {
  std::vector<fs::path> files;
  for (const auto &entry : fs::recursive_directory_iterator(testDir))
    if (entry.is_regular_file() && entry.path().extension() == ".omta") files.push_back(entry.path());
  std::sort(files.begin(), files.end());

  std::map<std::string, std::vector<Message>> messages;
  for (const fs::path &file : files) {
    for (const std::string &input : checkedInputs(readFile(file)))
      for (const std::string &part : splitParts(input)) {
        if (part.find("expected-error") == std::string::npos || part.find("\"test.") != std::string::npos) continue;
        std::string example = exampleOf(part);
        OMTAContext context;
        context.getOrLoadDialect<TazuDialect>();
        std::vector<std::pair<Location, std::string>> errors;
        ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
          if (diag.getSeverity() == DiagnosticSeverity::Error) errors.emplace_back(diag.getLocation(), diag.str());
          return success();
        });
        SourceMgr mgr;
        unsigned id = mgr.addBuffer(example, "example.omta");
        OwningOpRef<ModuleOp> module = parseSourceBuffer(mgr, id, &context);
        if (!module || !errors.empty()) continue; // a parse error, not the verifier's
        (void)verify(module->getOperation());
        // Each error belongs to the declared operation at its location.
        std::vector<std::pair<Location, std::string>> ops;
        module->getOperation()->walk([&](Operation *op) {
          if (op->getName().getDeclaration()) ops.emplace_back(op->getLoc(), str(op->getName().getStringRef()));
        });
        for (const auto &error : errors) {
          // Named, not bound: clang 14 does not let lambdas capture bindings.
          const Location &loc = error.first;
          const std::string &text = error.second;
          auto it = std::find_if(ops.begin(), ops.end(), [&](const auto &entry) { return entry.first == loc; });
          if (it == ops.end()) continue;
          std::vector<Message> &list = messages[it->second];
          bool known = std::any_of(list.begin(), list.end(), [&](const Message &m) { return m.text == text; });
          if (!known) list.push_back({text, example});
        }
      }
  }
  return messages;
}

void writeEnumerations(std::ostream &os) {
  os << "# Enumerations\n\nEach enumeration is a table of keywords and values; the attributes that hold one "
        "(see [attributes](attributes.md)) print the keyword. `stringify<Name>` and `symbolize<Name>` convert "
        "between the two.\n";
  for (const EnumDeclaration &e : getEnumDeclarations()) {
    os << "\n## " << code(e.name) << "\n\n" << str(e.summary) << "\n\n";
    std::vector<std::vector<std::string>> rows;
    for (const EnumCaseDeclaration &c : e.cases) rows.push_back({code(c.keyword), std::to_string(c.value), c.meaning});
    writeTable(os, {"Keyword", "Value", "Selects"}, rows);
  }
}

void writeAttributes(std::ostream &os) {
  os << "# Attributes\n\nThe Tazu attributes, written `#tazu.<mnemonic>` followed by their body. Operations show "
        "most of them stripped, the body alone.\n";
  for (const AttrDeclaration &attr : getAttrDeclarations()) {
    os << "\n## " << code("#" + str(attr.name)) << " (" << code(attr.className) << ")\n\n"
       << str(attr.summary) << " " << str(attr.description) << "\n\n";
    os << "Body: `" << str(attr.syntax) << "`. Example: `" << str(attr.example) << "`.\n\n";
    std::vector<std::vector<std::string>> rows;
    for (const AttrParameterDeclaration &p : attr.parameters) {
      std::string type = str(p.type);
      if (lookupEnumDeclaration(p.type)) type = "[" + code(p.type) + "](enumerations.md#" + str(p.type) + ")";
      rows.push_back({code(p.name), type, p.fallback.empty() ? "required" : str(p.fallback), str(p.meaning)});
    }
    writeTable(os, {"Parameter", "Type", "When absent", "Meaning"}, rows);
  }
}

constexpr const char *kHostPage = R"(# The host's dialects and the IR syntax

Tazu runs in a small IR framework of its own. Its two dialects give the
module structure, integer arithmetic and the pointer type that Tazu's
operations use.

## `builtin`

| Operation | What it is |
|---|---|
| `builtin.module` | The top-level container: one region with one block of operations. A file whose top level is not one module is read into an implicit one. |
| `builtin.func` | A function: `builtin.func @name(%arg: type, ...) { ... }`, one block whose arguments are the parameters; no terminator. |
| `builtin.constant` | An integer constant: `%c = builtin.constant 64 : i32`. |
| `builtin.addi`, `builtin.muli` | Integer addition and multiplication of two operands of one type: `%s = builtin.addi %a, %b : i32`. |
| `builtin.unrealized_cast` | A placeholder a conversion puts where a value's type and the type its users expect do not agree yet: `%1 = builtin.unrealized_cast %0 : i64 to i32`, one operand and one result of any types. It means nothing on its own; the conversion removes it once the two sides agree (docs/passes.md, Writing a conversion). |

Operations of the `builtin` dialect may be written without the `builtin.`
prefix. Types: integers `i1` to `i64` (also `si32`, `ui16`), `index`, `f16`,
`bf16`, `f32`, `tf32`, `f64`, vectors `vector<8xf16>` (a scalable dimension in
brackets, `vector<[4]xi8>`) and function types `(i32, f16) -> vector<8xi8>`.
Attributes: integers `16 : i32` (`16` alone is an `i64`), `true` and `false`
(`i1`), strings `"text"`, arrays `[a, b]`, dictionaries `{name = value, flag}`
and locations `loc("file.omta":3:7)`.

## `vorn`

| Name | What it is |
|---|---|
| `!vorn.ptr<N>` | A pointer into address space `N` (`!vorn.ptr` is address space 0). |
| `#vorn.constant_range<i32, lo, hi>` | The values `lo` up to but not including `hi` of an integer type; the grid queries carry one as their `range`. |

## IR syntax

```text
file        := (alias-def | operation)*
alias-def   := '#' name '=' attribute | '!' name '=' type
operation   := (value-list '=')? (custom-form | generic-form) location?
value-list  := '%' name (':' count)? (',' '%' name)*
generic-form:= '"' dialect '.' op '"' '(' operands ')' ('<' properties '>')? ('(' regions ')')?
               attr-dict? ':' function-type
location    := 'loc' '(' '"' file '"' ':' line ':' column ')'
```

A value is `%name`; `%x:2 = ...` names two results, used as `%x#0` and
`%x#1`; `@name` is a symbol. A value may be used before the line that defines
it; the verifier decides whether the use is valid. Comments start with `//`;
a line `// -----` separates the parts of a split input file. An operation
read from text is located at its first token.
)";

void writeIndex(std::ostream &os, const std::map<std::string, std::vector<Message>> &messages) {
  os << "# Tazu reference\n\nGenerated from the dialect's declarations by `tazu-reference`; do not edit by "
        "hand (`scripts/update-reference.sh` writes it again).\n\n";
  os << "- [Attributes](attributes.md) and [enumerations](enumerations.md)\n"
        "- [The host's dialects and the IR syntax](host.md)\n\n## Operations\n\n";
  auto rowsOf = [&](const std::vector<const OpDeclaration *> &ops) {
    std::vector<std::vector<std::string>> rows;
    for (const OpDeclaration *op : ops) {
      auto it = messages.find(str(op->name));
      size_t count = it == messages.end() ? 0 : it->second.size();
      rows.push_back({"[" + code(op->name) + "](" + pageOf(op->name) + ")",
                      op->className.empty() ? "" : code(op->className), str(op->summary),
                      str(stringifyPurity(op->purity)), std::to_string(count)});
    }
    return rows;
  };
  std::vector<const OpDeclaration *> tazuOps;
  for (const OpDeclaration &op : getOpDeclarations()) tazuOps.push_back(&op);
  writeTable(os, {"Operation", "C++ class", "Summary", "For passes", "Messages"}, rowsOf(tazuOps));
  std::vector<const OpDeclaration *> hostOps = hostDeclarations();
  if (hostOps.empty()) return;
  os << "## Host operations\n\n";
  writeTable(os, {"Operation", "C++ class", "Summary", "For passes", "Messages"}, rowsOf(hostOps));
}

bool writePage(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::cerr << "tazu-reference: cannot write " << path.string() << "\n";
  return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: tazu-reference OUT_DIR TEST_DIR\n";
    return 2;
  }
  const fs::path out = argv[1], tests = argv[2];
  if (!fs::is_directory(tests)) {
    std::cerr << "tazu-reference: " << tests.string() << " is not a directory\n";
    return 1;
  }
  std::map<std::string, std::vector<Message>> messages = collectMessages(tests);
  bool ok = true;
  std::ostringstream index, attrs, enums;
  writeIndex(index, messages);
  ok &= writePage(out / "README.md", index.str());
  writeAttributes(attrs);
  ok &= writePage(out / "attributes.md", attrs.str());
  writeEnumerations(enums);
  ok &= writePage(out / "enumerations.md", enums.str());
  ok &= writePage(out / "host.md", kHostPage);
  std::vector<const OpDeclaration *> ops;
  for (const OpDeclaration &op : getOpDeclarations()) ops.push_back(&op);
  for (const OpDeclaration *op : hostDeclarations()) ops.push_back(op);
  for (const OpDeclaration *op : ops) {
    std::ostringstream page;
    auto it = messages.find(str(op->name));
    writeOperationPage(page, *op, it == messages.end() ? std::vector<Message>{} : it->second);
    ok &= writePage(out / pageOf(op->name), page.str());
  }
  return ok ? 0 : 1;
}
