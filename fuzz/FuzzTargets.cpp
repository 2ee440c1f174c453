// SPDX-License-Identifier: Apache-2.0
// The fuzzed properties. The IR targets share one context with every dialect
// loaded, made once per process and reset to its pristine state after each
// input (making a context and loading the dialects was most of the cost of a
// small input), so that a run depends on its input alone and a saved input
// reproduces its fault; the round trips of one input share it. The context
// runs on the calling thread alone: a fuzzer is one process per core.
//
// Beyond "no crash", each target checks the promises a pipeline relies on:
// a failed read reports an error and a successful one reports none, and IR
// that was read survives printing and bytecode unchanged.
#include "FuzzTargets.h"

#include "omta/Bytecode/Bytecode.h"
#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "vorn/Hashing.h"
#include "vorn/raw_ostream.h"

#include "tazu/TazuDialect.h"

#include "Server.h"
#include "Transport.h"

namespace omta::tazu::fuzz {

// A context with every dialect loaded that keeps count of the errors
// reported in it instead of printing them.
class Session {
public:
  Session()
      : handler(&context, [this](Diagnostic &diag) {
          if (diag.getSeverity() == DiagnosticSeverity::Error && errors++ == 0) firstError = diag.str();
          return success();
        }) {
    context.getOrLoadDialect<BuiltinDialect>();
    context.getOrLoadDialect<VORN::VORNDialect>();
    context.getOrLoadDialect<TazuDialect>();
    // Unknown operations in generic form are part of what the readers and
    // the printer must carry through unchanged.
    context.allowUnregisteredDialects();
    context.setThreadCount(1);
    context.markPristine();
    pristineTypes = context.getTypeUniquer().size();
    pristineAttributes = context.getAttributeUniquer().size();
  }

  OMTAContext *get() { return &context; }

  // Errors since the last call.
  unsigned takeErrors() {
    unsigned n = errors;
    errors = 0;
    return n;
  }
  const std::string &getFirstError() const { return firstError; }

  // Back to the state the session was made in, once the input's IR is gone.
  // The uniquers' sizes are checked as well, so that a reset that kept what
  // an input made is a fault of the input that shows it.
  Fault reset() {
    context.resetToPristine();
    errors = 0;
    firstError.clear();
    const size_t types = context.getTypeUniquer().size(), attributes = context.getAttributeUniquer().size();
    if (types == pristineTypes && attributes == pristineAttributes) return std::nullopt;
    return "resetting the context kept " + std::to_string(types - pristineTypes) + " types and " +
           std::to_string(attributes - pristineAttributes) + " attributes of the input";
  }

private:
  OMTAContext context;
  unsigned errors = 0;
  std::string firstError;
  ScopedDiagnosticHandler handler;
  size_t pristineTypes = 0, pristineAttributes = 0;
};

namespace {

Fault fault(std::string_view what, std::string_view detail = {}) {
  std::string message(what);
  if (!detail.empty()) message.append(": ").append(detail);
  return message;
}

// Long texts are cut in the middle so that a report stays readable.
std::string excerpt(std::string_view text) {
  constexpr size_t kKeep = 1500;
  if (text.size() <= 2 * kKeep) return std::string(text);
  return std::string(text.substr(0, kKeep)) + "\n[... " + std::to_string(text.size() - 2 * kKeep) + " bytes ...]\n" +
         std::string(text.substr(text.size() - kKeep));
}

Fault mismatch(std::string_view what, std::string_view before, std::string_view after) {
  return fault(what, "\n--- before\n" + excerpt(before) + "\n--- after\n" + excerpt(after));
}

enum class Form { Custom, GenericWithLocations };

// What the printer refuses to print (IR nested deeper than text reads) is
// this prefix and its error, so that two refusals compare equal.
constexpr std::string_view kRefused = "<<refused>> ";

std::string print(Session &session, Operation *op, Form form, bool verified) {
  OpPrintingFlags flags;
  flags.assumeVerified(verified);
  if (form == Form::GenericWithLocations) flags.printGenericForm().enableDebugInfo();
  std::string text;
  vorn::raw_string_ostream os(text);
  const bool printed = succeeded(op->printChecked(os, flags));
  const unsigned errors = session.takeErrors();
  if (printed && !errors) return text;
  if (printed) return std::string(kRefused) + "printing succeeded but reported an error: " + session.getFirstError();
  if (!errors) return std::string(kRefused) + "printing failed without reporting an error";
  if (!text.empty()) return std::string(kRefused) + "printing failed after writing text: " + session.getFirstError();
  return std::string(kRefused) + session.getFirstError();
}

bool isRefusal(std::string_view text) { return text.starts_with(kRefused); }

// A read either gives IR and no error, or no IR and at least one error.
Fault checkReadOutcome(Session &session, bool read, std::string_view reader) {
  unsigned errors = session.takeErrors();
  if (!read && errors == 0) return fault(std::string(reader) + " failed without reporting an error");
  if (read && errors) return fault(std::string(reader) + " succeeded but reported an error", session.getFirstError());
  return std::nullopt;
}

// What the writer wrote, the reader reads, without an error.
Fault checkWrittenRead(Session &session, bool read) {
  unsigned errors = session.takeErrors();
  if (!read) return fault("written bytecode does not read back", session.getFirstError());
  if (errors) return fault("reading written bytecode reported an error", session.getFirstError());
  return std::nullopt;
}

// Writes bytecode; sets `written` when it did. Verified IR must always be
// written; IR the verifier refuses may be refused by the writer too (the
// format has no slot for, say, a missing required property), with an error.
Fault write(Session &session, Operation *op, bool verified, std::string &bytes, bool &written) {
  vorn::raw_string_ostream os(bytes);
  written = succeeded(writeBytecode(op, os));
  unsigned errors = session.takeErrors();
  if (written && errors) return fault("writing bytecode succeeded but reported an error", session.getFirstError());
  if (!written && !errors) return fault("writing bytecode failed without reporting an error");
  if (!written && verified) return fault("writing bytecode of verified IR fails", session.getFirstError());
  return std::nullopt;
}

// A bytecode round trip keeps the verifier's verdict.
Fault checkSameVerdict(Session &session, Operation *op, bool verified) {
  const bool now = succeeded(verify(op));
  (void)session.takeErrors();
  if (now == verified) return std::nullopt;
  return fault(verified ? "IR that verified no longer verifies after a bytecode round trip"
                        : "IR that failed to verify verifies after a bytecode round trip");
}

enum class Origin { Text, Bytecode };

// Verified IR printed in either form must read back, verify and print the
// same: the printer writes nothing the parser cannot take, and the parser
// drops nothing the printer wrote. One refusal of the printer is no fault:
// text bounds the nesting of regions, attributes and types together,
// bytecode each on its own, and the generic form wraps types in one more
// level (the operation's function type); so IR from bytecode, or text in the
// generic form, may nest deeper than text reads, and the printer then writes
// nothing. Text in its own form prints at its own depth.
Fault checkTextRoundTrip(Session &session, Operation *op, Origin origin) {
  const std::string custom = print(session, op, Form::Custom, true);
  const std::string generic = print(session, op, Form::GenericWithLocations, true);
  for (const std::string *text : {&custom, &generic}) {
    const bool mayBeTooDeep = origin == Origin::Bytecode || text == &generic;
    if (isRefusal(*text)) {
      // The printer refuses, with nothing written, what the parser would.
      if (mayBeTooDeep && text->substr(kRefused.size()).starts_with("cannot print as text: nesting too deep"))
        return std::nullopt;
      return fault("verified IR does not print", *text);
    }
    (void)session.takeErrors();
    OwningOpRef<ModuleOp> again = parseSourceString(*text, session.get(), "<printed>");
    if (!again) return fault("the printed form of verified IR does not parse: " + session.getFirstError(), *text);
    if (failed(verify(again->getOperation())))
      return fault("the printed form of verified IR does not verify: " + session.getFirstError(), *text);
    if (Fault f = checkReadOutcome(session, true, "parsing the printed form")) return f;
    if (std::string printed = print(session, again->getOperation(), Form::Custom, true); printed != custom)
      return mismatch("a printed form reads back to IR that prints differently", custom, printed);
    if (text == &generic)
      if (std::string printed = print(session, again->getOperation(), Form::GenericWithLocations, true);
          printed != generic)
        return mismatch("the generic form with locations does not read back the same", generic, printed);
  }
  return std::nullopt;
}

//===-- Targets ---------------------------------------------------------------===//

// Text: whatever parses and verifies survives printing in both forms; what
// does not verify still prints (the printer must not trust unverified IR).
Fault runText(Session &session, std::string_view input) {
  OwningOpRef<ModuleOp> module =
      parseSourceString(vorn::StringRef(input.data(), input.size()), session.get(), "<fuzz>");
  if (Fault f = checkReadOutcome(session, static_cast<bool>(module), "parsing")) return f;
  if (!module) return std::nullopt;
  if (failed(verify(module->getOperation()))) {
    if (!session.takeErrors()) return fault("verification failed without reporting an error");
    (void)print(session, module->getOperation(), Form::Custom, false);
    (void)print(session, module->getOperation(), Form::GenericWithLocations, false);
    return std::nullopt;
  }
  if (session.takeErrors()) return fault("verification succeeded but reported an error", session.getFirstError());
  return checkTextRoundTrip(session, module->getOperation(), Origin::Text);
}

// A changed byte of a file with a checksum would stop at the checksum; it is
// made right first, so that mutations reach the reader's other checks. The
// checksum is eight bytes of xxh3-64: after a one-byte version 2, or at the
// end of the file from version 3 on.
std::string withChecksumMadeRight(std::string_view input) {
  constexpr size_t kVersionEnd = 5 + 1;
  std::string bytes(input);
  if (bytes.size() < kVersionEnd + 8 || !isBytecode(bytes) || bytes[5] < 2 || (bytes[5] & 0x80)) return bytes;
  const bool trailing = bytes[5] >= 3;
  const size_t contentsAt = trailing ? kVersionEnd : kVersionEnd + 8;
  const size_t checksumAt = trailing ? bytes.size() - 8 : kVersionEnd;
  uint64_t hash = vorn::xxh3_64bits(bytes.data() + contentsAt, bytes.size() - 8 - kVersionEnd);
  for (unsigned i = 0; i < 8; ++i) bytes[checksumAt + i] = static_cast<char>((hash >> (8 * i)) & 0xFF);
  return bytes;
}

// Bytecode: whatever reads is written back to the same bytes and the same
// IR; when it verifies, its text survives too.
Fault runBytecode(Session &session, std::string_view original) {
  const std::string input = withChecksumMadeRight(original);
  OwningOpRef<ModuleOp> module = readBytecode(vorn::StringRef(input.data(), input.size()), session.get());
  if (Fault f = checkReadOutcome(session, static_cast<bool>(module), "reading bytecode")) return f;
  if (!module) return std::nullopt;
  const std::string ir = print(session, module->getOperation(), Form::GenericWithLocations, false);
  const bool verified = succeeded(verify(module->getOperation()));
  (void)session.takeErrors();
  // What the reader accepted, the writer must take back, verified or not.
  std::string bytes;
  bool written = false;
  if (Fault f = write(session, module->getOperation(), true, bytes, written)) return f;

  OwningOpRef<ModuleOp> again = readBytecode(bytes, session.get());
  if (Fault f = checkWrittenRead(session, static_cast<bool>(again))) return f;
  if (std::string reread = print(session, again->getOperation(), Form::GenericWithLocations, false); reread != ir)
    return mismatch("bytecode written from read bytecode holds different IR", ir, reread);
  std::string rewritten;
  if (Fault f = write(session, again->getOperation(), true, rewritten, written)) return f;
  if (rewritten != bytes) return fault("writing the same IR twice gives different bytecode");
  if (Fault f = checkSameVerdict(session, again->getOperation(), verified)) return f;
  return verified ? checkTextRoundTrip(session, module->getOperation(), Origin::Bytecode) : std::nullopt;
}

// Text to bytecode to text: whatever parses prints the same after a trip
// through bytecode, in the generic form with locations and, once verified,
// in the custom form.
Fault runTextBytecodeText(Session &session, std::string_view input) {
  OwningOpRef<ModuleOp> module =
      parseSourceString(vorn::StringRef(input.data(), input.size()), session.get(), "<fuzz>");
  if (!module) return std::nullopt; // the text target checks failed parses
  const bool verified = succeeded(verify(module->getOperation()));
  (void)session.takeErrors();
  const std::string generic = print(session, module->getOperation(), Form::GenericWithLocations, verified);
  const std::string custom = verified ? print(session, module->getOperation(), Form::Custom, true) : std::string();
  std::string bytes;
  bool written = false;
  if (Fault f = write(session, module->getOperation(), verified, bytes, written)) return f;
  if (!written) return std::nullopt;

  OwningOpRef<ModuleOp> again = readBytecode(bytes, session.get());
  if (Fault f = checkWrittenRead(session, static_cast<bool>(again))) return f;
  if (Fault f = checkSameVerdict(session, again->getOperation(), verified)) return f;
  if (std::string printed = print(session, again->getOperation(), Form::GenericWithLocations, verified);
      printed != generic)
    return mismatch("text through bytecode prints differently (generic form, locations)", generic, printed);
  if (verified)
    if (std::string printed = print(session, again->getOperation(), Form::Custom, true); printed != custom)
      return mismatch("text through bytecode prints differently", custom, printed);
  return std::nullopt;
}

// Bytes as a stream of protocol messages to the language server: it answers
// every request with a well-formed response, survives anything, and stops
// only when told to.
Fault runLsp(Session &, std::string_view input) {
  Fault fault;
  lsp::LanguageServer server([&](const nlohmann::json &message) {
    if (!fault && (!message.is_object() || message.value("jsonrpc", "") != "2.0"))
      fault = "the server sent something that is not JSON-RPC: " + message.dump();
  });
  lsp::MessageReader reader;
  reader.feed(input);
  server.handleAvailable(reader);
  return fault;
}

constexpr Target kTargets[] = {
    {"text", "parse; verified IR prints, parses and prints the same, in both forms", runText},
    {"bytecode", "read bytes; what reads writes back the same bytes and IR", runBytecode},
    {"text-bytecode-text", "parsed IR prints the same after a bytecode round trip", runTextBytecodeText},
    {"lsp", "protocol messages to the language server get well-formed answers", runLsp},
};

} // namespace

vorn::ArrayRef<Target> getTargets() { return kTargets; }

Runner::Runner() : session(std::make_unique<Session>()) {}
Runner::~Runner() = default;

Fault Runner::run(const Target &target, std::string_view input) {
  Fault fault = target.run(*session, input);
  Fault reset = session->reset();
  return fault ? fault : reset;
}

const Target *findTarget(std::string_view name) {
  for (const Target &target : kTargets)
    if (target.name == name) return &target;
  return nullptr;
}

std::optional<std::string> textToBytecode(std::string_view text) {
  Session session;
  OwningOpRef<ModuleOp> module = parseSourceString(vorn::StringRef(text.data(), text.size()), session.get(), "<seed>");
  if (!module) return std::nullopt;
  std::string bytes;
  bool written = false;
  if (write(session, module->getOperation(), false, bytes, written) || !written) return std::nullopt;
  return bytes;
}

std::string registeredOperationNames() {
  Session session;
  std::string names;
  for (vorn::StringRef name : session.get()->getRegisteredOperationNames())
    names.append(name.data(), name.size()).push_back('\n');
  return names;
}

} // namespace omta::tazu::fuzz
