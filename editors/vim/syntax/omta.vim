" SPDX-License-Identifier: Apache-2.0
" Tazu's textual IR: the same kinds of token as the VS Code grammar
" (editors/vscode/syntaxes/omta.tmLanguage.json) tells apart.
if exists('b:current_syntax')
  finish
endif

syntax case match

" Operation names: `dialect.op` in the custom form, a string in the generic.
syntax match omtaOperation /\<[a-z_][A-Za-z0-9_]*\.[A-Za-z0-9_.$]\+\>/
syntax match omtaOperation /\<func\>/
" Values, block labels, symbols.
syntax match omtaValue /%[A-Za-z0-9_$.-]\+\(#\d\+\|:\d\+\)\?/
syntax match omtaLabel /\^[A-Za-z0-9_$.-]\+/
syntax match omtaSymbol /@[A-Za-z_][A-Za-z0-9_$.-]*/
syntax match omtaSymbol /@"[^"]*"/
" Types: dialect types and aliases, then the builtin ones.
syntax match omtaDialectType /![A-Za-z_][A-Za-z0-9_$.]*/
syntax match omtaType /\<\(s\|u\)\?i\d\+\>/
syntax keyword omtaType f16 bf16 f32 f64 tf32 index none vector
" Attributes and aliases: `#dialect.mnemonic`, `#alias`.
syntax match omtaAttribute /#[A-Za-z_][A-Za-z0-9_$.]*/
" Literals.
syntax keyword omtaConstant true false unit
syntax match omtaNumber /\<-\?\d\+\(\.\d*\)\?\([eE][+-]\?\d\+\)\?\>/
syntax match omtaNumber /\<0x\x\+\>/
syntax region omtaString start=/"/ skip=/\\\\\|\\"/ end=/"/ oneline contains=omtaEscape
syntax match omtaEscape /\\\(["\\nt]\|\x\x\)/ contained
" Keywords of the syntax.
syntax keyword omtaKeyword attributes range loc dense
syntax match omtaComment "//.*$" contains=omtaSeparator,@Spell
syntax match omtaSeparator "^\s*// -----" contained

highlight default link omtaOperation Statement
highlight default link omtaValue Identifier
highlight default link omtaLabel Label
highlight default link omtaSymbol Function
highlight default link omtaDialectType Type
highlight default link omtaType Type
highlight default link omtaAttribute PreProc
highlight default link omtaConstant Boolean
highlight default link omtaNumber Number
highlight default link omtaString String
highlight default link omtaEscape SpecialChar
highlight default link omtaKeyword Keyword
highlight default link omtaComment Comment
highlight default link omtaSeparator Special

let b:current_syntax = 'omta'
