-- SPDX-License-Identifier: Apache-2.0
-- Neovim's own client on tazu-lsp, headless: the editors/vim files give the
-- filetype, comments and colours, init.lua starts the server; the checks
-- then ask it as a user's mappings would and apply what it answers. Run by
-- run_neovim.py: `nvim --headless -u neovim.lua -c "lua Check()" kernel.omta`,
-- with TAZU_LSP the server and TAZU_RESULTS the file each check's line goes
-- to ("ok NAME" or "FAIL NAME: why").
local here = vim.fn.fnamemodify(debug.getinfo(1, "S").source:sub(2), ":p:h")
local editors_vim = vim.fn.fnamemodify(here, ":h")
vim.opt.runtimepath:prepend(editors_vim)
vim.opt.swapfile = false
vim.g.tazu_lsp_path = os.getenv("TAZU_LSP")
vim.cmd("filetype plugin on")
vim.cmd("syntax on")
dofile(editors_vim .. "/init.lua")

local results = {}
local function check(name, ok, why)
  table.insert(results, (ok and "ok " .. name) or ("FAIL " .. name .. ": " .. tostring(why)))
end

-- One request to the buffer's server, waited for.
local function ask(method, params)
  local answers = vim.lsp.buf_request_sync(0, method, params, 5000) or {}
  for _, answer in pairs(answers) do
    return answer.result, answer.error
  end
end

local function diagnostics_settle(count)
  return vim.wait(5000, function()
    return #vim.diagnostic.get(0) == count
  end, 20)
end

function Check()
  check("filetype", vim.bo.filetype == "omta", vim.bo.filetype)
  check("commentstring", vim.bo.commentstring == "// %s", vim.bo.commentstring)
  local syntax = vim.fn.synIDattr(vim.fn.synID(3, 8, 1), "name")
  check("syntax", syntax == "omtaOperation", syntax)

  check("diagnostics", diagnostics_settle(1), #vim.diagnostic.get(0))
  local diagnostic = vim.diagnostic.get(0)[1] or { message = "", lnum = 0, col = 0 }
  check("message", diagnostic.message:find("tile_width for 8 bit elements", 1, true), diagnostic.message)

  local hover = ask("textDocument/hover", { textDocument = { uri = vim.uri_from_bufnr(0) }, position = { line = 2, character = 10 } })
  check("hover", hover and hover.contents.value:find("tazu.blockload", 1, true), vim.inspect(hover))

  -- The quick fix, applied, leaves nothing to report.
  local actions = ask("textDocument/codeAction", {
    textDocument = { uri = vim.uri_from_bufnr(0) },
    range = { start = { line = diagnostic.lnum, character = diagnostic.col }, ["end"] = { line = diagnostic.lnum, character = diagnostic.col } },
    context = { diagnostics = vim.lsp.diagnostic.get_line_diagnostics(0, diagnostic.lnum) },
  })
  check("code action", actions and #actions == 1, vim.inspect(actions))
  if actions and actions[1] then
    vim.lsp.util.apply_workspace_edit(actions[1].edit, "utf-16")
    check("fixed", diagnostics_settle(0), vim.inspect(vim.diagnostic.get(0)))
  end

  -- A rename of the block argument %p, applied.
  local edit = ask("textDocument/rename", {
    textDocument = { uri = vim.uri_from_bufnr(0) },
    position = { line = 3, character = 19 },
    newName = "%src",
  })
  if edit then
    vim.lsp.util.apply_workspace_edit(edit, "utf-16")
  end
  local line = vim.api.nvim_buf_get_lines(0, 3, 4, false)[1]
  check("rename", line == "  tazu.blockstore %src, %v : (!vorn.ptr<1>, vector<16xi8>)", line)

  vim.fn.writefile(results, os.getenv("TAZU_RESULTS"))
  vim.cmd("qa!")
end
