# SPDX-License-Identifier: Apache-2.0
"""Reading, verifying, printing and writing modules, and their diagnostics."""
import subprocess

import pytest

import tazu
from conftest import tool_environment

BAD_STORE = """\
func @f(%p: !vorn.ptr<1>) {
  %v = tazu.blockload %p : (!vorn.ptr<1>) -> vector<16xi8>
  tazu.blockstore %p, %v : (!vorn.ptr<1>, vector<16xi16>)
}
"""


@pytest.mark.parametrize("name", ["tile_copy.omta", "mma.omta", "grid_position.omta", "block_1d.omta"])
def test_text_and_bytecode_round_trip(ctx, example_text, name):
    module = tazu.parse(ctx, example_text(name), filename=name)
    module.verify()
    text = str(module)
    assert text == module.print()
    again = tazu.read_bytecode(ctx, module.to_bytecode())
    assert str(again) == text
    assert tazu.parse(ctx, text).print(generic=True) == module.print(generic=True)


def test_bytecode_reads_back_in_tazu_opt(ctx, example_text, tazu_opt, tmp_path):
    module = tazu.parse(ctx, example_text("tile_copy.omta"))
    path = tmp_path / "k.omtabc"
    path.write_bytes(module.to_bytecode())
    printed = subprocess.run([tazu_opt, str(path)], check=True, env=tool_environment(), capture_output=True, text=True).stdout
    assert printed == str(module)


def test_parse_error_carries_every_diagnostic(ctx):
    with pytest.raises(tazu.DiagnosticError) as info:
        tazu.parse(ctx, BAD_STORE, filename="k.omta")
    (error,) = info.value.diagnostics
    assert (error.severity, error.file, error.line, error.column) == ("error", "k.omta", 3, 23)
    assert error.message == "use of value '%v' expects different type than prior uses: vector<16xi16> vs vector<16xi8>"
    (note,) = error.notes
    assert (note.severity, note.line, note.message) == ("note", 2, "prior use here")
    assert str(info.value).startswith("k.omta:3:23: use of value '%v'")


def test_verifier_error_names_the_operation(ctx):
    module = tazu.parse(ctx, "func @f() {\n  %q = tazu.subgroup_size : i16\n}\n", filename="q.omta")
    with pytest.raises(tazu.DiagnosticError) as info:
        module.verify()
    assert [d.line for d in info.value.diagnostics] == [2]
    assert "'tazu.subgroup_size' op" in info.value.diagnostics[0].message


def test_malformed_bytecode_is_an_error(ctx, example_text):
    data = tazu.parse(ctx, example_text("tile_copy.omta")).to_bytecode()
    for broken in (b"", b"garbage", data[: len(data) // 2], data[:-1] + bytes([data[-1] ^ 1])):
        with pytest.raises(tazu.DiagnosticError):
            tazu.read_bytecode(ctx, broken)


def test_print_flags(ctx, example_text):
    module = tazu.parse(ctx, example_text("tile_copy.omta"), filename="t.omta")
    assert '"builtin.func"' in module.print(generic=True)
    assert 'loc("t.omta":' in module.print(debuginfo=True)


def test_diagnostics_never_reach_standard_error(ctx, capfd):
    with pytest.raises(tazu.DiagnosticError):
        tazu.parse(ctx, BAD_STORE)
    assert capfd.readouterr().err == ""


MISFIT = """\
func @f(%a: vector<8xi16>, %b: vector<8xi32>) {
  %d = tazu.mma %a, %b {shape = <m = 8, n = 16, k = 16>, types = <d = f32, a = f16, b = f16>} : (vector<8xi16>, vector<8xi32>) -> vector<4xf32>
}
"""


def test_lint_warnings_are_returned_and_kept(ctx):
    module = tazu.parse(ctx, MISFIT, filename="m.omta")
    findings = module.lint()
    assert findings and all(f.severity == "warning" and "[tazu-lint:" in f.message for f in findings)
    assert [(d.line, d.message) for d in ctx.diagnostics] == [(f.line, f.message) for f in findings]
    with pytest.raises(tazu.DiagnosticError):
        module.lint(as_errors=True)
    ctx.clear_diagnostics()
    assert ctx.diagnostics == [] or all(d.severity != "warning" for d in ctx.diagnostics)
