// SPDX-License-Identifier: Apache-2.0
// The program of a layer's link check: all of the layer is linked in, so this
// links only when the layer needs nothing above it.
int main() { return 0; }
