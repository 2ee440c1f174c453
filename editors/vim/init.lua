-- SPDX-License-Identifier: Apache-2.0
-- tazu-lsp in Neovim's built-in client: copy into your init.lua, or load it
-- from there with `dofile("/path/to/editors/vim/init.lua")`. It works from
-- Neovim 0.7 on (it uses vim.lsp.start_client, which 0.7 has, not
-- vim.lsp.start, which came in 0.8). One server serves every .omta buffer.
-- Set vim.g.tazu_lsp_path first to run another program than `tazu-lsp` on
-- PATH; it is started directly, never through a shell.

-- The filetype, for a set-up without editors/vim on 'runtimepath' (where
-- ftdetect/omta.vim does the same).
vim.cmd([[autocmd BufRead,BufNewFile *.omta setfiletype omta]])

local tazu_client = nil

local function attach_tazu(args)
  local client = tazu_client and vim.lsp.get_client_by_id(tazu_client)
  if not client or client.is_stopped() then
    tazu_client = vim.lsp.start_client({
      name = "tazu-lsp",
      cmd = { vim.g.tazu_lsp_path or "tazu-lsp" },
      root_dir = vim.fn.getcwd(),
      -- Diagnostics are published as you type; other requests through the
      -- usual vim.lsp.buf functions (hover, definition, references, rename,
      -- code_action, document_highlight, signature_help, workspace_symbol).
    })
  end
  if tazu_client then
    vim.lsp.buf_attach_client(args.buf, tazu_client)
  end
end

vim.api.nvim_create_autocmd("FileType", { pattern = "omta", callback = attach_tazu })
