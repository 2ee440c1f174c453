// SPDX-License-Identifier: Apache-2.0
// The Python interpreter as a program of the thread-sanitizer build: the
// sanitizer's runtime is linked into this executable (Debian's python3 is not
// instrumented, and the runtime cannot be preloaded into it), so the
// extension module's instrumented code finds the runtime here. Takes the
// arguments python3 takes.
#include <Python.h>

int main(int argc, char **argv) { return Py_BytesMain(argc, argv); }
