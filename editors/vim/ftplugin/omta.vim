" SPDX-License-Identifier: Apache-2.0
" Comments are `//` to the end of the line; there are no block comments.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal commentstring=//\ %s
setlocal comments=://
setlocal formatoptions-=t formatoptions+=croql
" Value, symbol and attribute names hold dots, `$` and `-`.
setlocal iskeyword+=.,$,-

let b:undo_ftplugin = 'setlocal commentstring< comments< formatoptions< iskeyword<'
