" SPDX-License-Identifier: Apache-2.0
" Tazu's textual IR.
autocmd BufRead,BufNewFile *.omta setfiletype omta
