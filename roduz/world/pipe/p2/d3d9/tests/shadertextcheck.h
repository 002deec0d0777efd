// A static check of generated vertex shader texts, for tests. Wine's
// assembler accepts reads of undeclared inputs and of temporaries never
// written, and real devices do not; this walks the text line by line and
// reports:
// - an empty operand;
// - a read of an input register (v#) without its dcl_ line;
// - a read of a temporary (r#) or address (a0) component not written before;
// - a constant register at or beyond the device's count;
// - an instruction reading two different constant or two different input
//   registers (vs_1_1 cannot);
// - a text that never writes oPos.
#ifndef SHADERTEXTCHECK_H
#define SHADERTEXTCHECK_H

#include <string>
#include <vector>

namespace rzvstest {

std::vector<std::string> CheckShaderText(const std::string &text, int maxConstants);

// Keys for sweeps: every combination of morphing, bone weights 0-4, prelit
// colours, normals, normalising, fog types 0-3 and effect modes 0-12, with
// light counts, texture sets, the material-colour bit and D3DCOLOR indices
// cycling through lists that include 0, 1, 4, 5 and 15 lights of each kind
// and 0 to 8 texture sets.
std::vector<unsigned> SweepKeys();

// The text's lines without their line feeds.
std::vector<std::string> TextLines(const std::string &text);

}  // namespace rzvstest

#endif
