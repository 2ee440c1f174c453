// SPDX-License-Identifier: Apache-2.0
// The language features beside diagnostics, hover, navigation and
// completion, each announced by its capability: code actions, rename,
// document highlight, folding ranges, semantic tokens, signature help and
// workspace symbols. They read the documents' analysis; their one state is
// the semantic tokens last sent for each document, which a delta is taken
// against.
#pragma once

namespace omta::lsp {

class LanguageServer;

// Adds the features' requests and capabilities to `server`.
void registerFeatures(LanguageServer &server);

} // namespace omta::lsp
